# A development build trusts one throwaway certificate for the service host. It is made here, on the
# developer's machine, the first time the build is configured; no certificate or key is kept in the tree.
if(KESTRUNE_DEV_TLS_CERT AND NOT EXISTS "${KESTRUNE_DEV_TLS_CERT}")
  find_program(OPENSSL_PROGRAM openssl REQUIRED)
  get_filename_component(_cert_dir "${KESTRUNE_DEV_TLS_CERT}" DIRECTORY)
  file(MAKE_DIRECTORY "${_cert_dir}")
  execute_process(
    COMMAND "${OPENSSL_PROGRAM}" req -x509 -newkey rsa:2048 -nodes -days 825
            -subj "/CN=${KESTRUNE_SERVICE_HOST}"
            -addext "subjectAltName=DNS:${KESTRUNE_SERVICE_HOST},DNS:www.${KESTRUNE_SERVICE_HOST}"
            -keyout "${_cert_dir}/key.pem" -out "${KESTRUNE_DEV_TLS_CERT}"
    RESULT_VARIABLE _cert_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT _cert_result EQUAL 0)
    message(FATAL_ERROR "could not create the development certificate ${KESTRUNE_DEV_TLS_CERT}")
  endif()
  file(CHMOD "${_cert_dir}/key.pem" PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
