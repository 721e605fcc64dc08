# Installing the desktop application (cmake --install) and its Debian package (cpack -G DEB).
#
#   <prefix>/bin/kestrune
#   <prefix>/share/applications/<application id>.desktop     links of the scheme "kestrune" open the program
#   <prefix>/share/icons/hicolor/<size>/apps/<application id>.png, scalable/apps/<application id>.svg
#   <prefix>/share/metainfo/<application id>.metainfo.xml    AppStream
include(GNUInstallDirs)

include(${CMAKE_SOURCE_DIR}/cmake/ApplicationId.cmake)

set(_linux ${CMAKE_SOURCE_DIR}/packaging/linux)
set(_made ${CMAKE_BINARY_DIR}/packaging/linux)
configure_file(${_linux}/kestrune.desktop.in ${_made}/${KESTRUNE_APPLICATION_ID}.desktop @ONLY)
configure_file(${_linux}/kestrune.metainfo.xml.in ${_made}/${KESTRUNE_APPLICATION_ID}.metainfo.xml @ONLY)

install(TARGETS kestrune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_made}/${KESTRUNE_APPLICATION_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_made}/${KESTRUNE_APPLICATION_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(_size 16 24 32 48 64 128 256 512)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${_size}x${_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
          RENAME ${KESTRUNE_APPLICATION_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/kestrune.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KESTRUNE_APPLICATION_ID}.svg)

# The Debian package: its library dependencies come from dpkg-shlibdeps on the installed executable.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VENDOR Farrowdeck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "KESTRUNE by Farrowdeck: save and drag samples into your music software")
# One string (separate strings would be joined with ";"); continuation lines of a Debian description stay short.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "KESTRUNE desktop shows the KESTRUNE sample catalogue in its own window:\n"
       "saved samples land in a library folder of your choice, samples can be\n"
       "dragged out of the window as files, and sign-in links from the browser\n"
       "(kestrune://) reach the running program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Farrowdeck <desktop@${KESTRUNE_SERVICE_HOST}>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${KESTRUNE_SERVICE_HOST}/kestrune")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The icons go into the hicolor theme's folders.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
