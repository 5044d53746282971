# The Debian package: `cpack -G DEB` in the build folder makes tarnelo_<version>_amd64.deb with
# everything `cmake --install` installs, its dependencies worked out by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME tarnelo)
set(CPACK_PACKAGE_VENDOR "Tarnelo")
set(CPACK_PACKAGE_CONTACT "Tarnelo developers <tarnelo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Webcam viewer and frame-access library for Linux")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tarnelo shows a camera live, with a cross-hair and a mirror, and saves its picture.\n\
The library under it gives programs every frame, raw or as a 24-bit bitmap; tarnelo-grab\n\
writes frames to files from scripts, without a display.")
set(CPACK_GENERATOR DEB)
include(CPack)
