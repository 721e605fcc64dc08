# The executable's resources as icoutils list them: the manifest (type 24, id 1), the icon group 32512 with
# six 32-bit images of 16 to 256 pixels, and the version record in language 1033.
# Run as: cmake -DEXECUTABLE=<kestrune.exe> -DWORK=<folder> -P check_resources.cmake
find_program(WRESTOOL wrestool REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
execute_process(COMMAND "${WRESTOOL}" -l "${EXECUTABLE}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wrestool could not read ${EXECUTABLE}")
endif()
foreach(expected "--type=14 --name=32512" "--type=16 --name=1 --language=1033" "--type=24 --name=1")
  string(FIND "${listing}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "no resource ${expected} in:\n${listing}")
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${WRESTOOL}" -x --type=14 --name=32512 -o "${WORK}/group.ico" "${EXECUTABLE}"
                RESULT_VARIABLE status)
execute_process(COMMAND "${ICOTOOL}" -l "${WORK}/group.ico" OUTPUT_VARIABLE icons RESULT_VARIABLE status)
foreach(size 16 24 32 48 64 256)
  if(NOT icons MATCHES "--width=${size} --height=${size} --bit-depth=32")
    message(FATAL_ERROR "icon 32512 has no 32-bit ${size} pixel image:\n${icons}")
  endif()
endforeach()

execute_process(COMMAND "${WRESTOOL}" -x --raw --type=16 "${EXECUTABLE}" OUTPUT_VARIABLE version)
string(REGEX REPLACE "[^A-Za-z0-9. ]" "" version_text "${version}")
foreach(expected "CompanyNameFarrowdeck" "FileDescriptionKESTRUNE" "FileVersion0.1.0" "ProductNameKESTRUNE"
                 "ProductVersion0.1.0" "040904B0")
  string(FIND "${version_text}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the version record lacks ${expected}")
  endif()
endforeach()
message(STATUS "manifest, icon group 32512 and version record present")
