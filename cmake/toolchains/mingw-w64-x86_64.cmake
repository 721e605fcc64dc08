# Cross-building the Windows executable (x86-64) on Debian with mingw-w64. The -posix compilers carry the
# threads, mutexes and futures of the standard library; everything is linked statically, so the executable
# needs no compiler or thread runtime beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)

# Libraries and headers come from the mingw-w64 tree only; programs run at build time are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 for mingw-w64 defines std::type_info::operator== both inline (C++23 makes it constexpr) and in
# libstdc++.a, and the linker then sees two definitions of it; they are the same function, so the linker may
# take either (fixed in later GCC releases).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")

# Test programs and other programs built here run under wine, in a prefix of their own inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run;${CMAKE_BINARY_DIR}/wine")
