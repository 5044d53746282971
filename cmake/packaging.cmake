# SPDX-License-Identifier: LGPL-2.1-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# The Debian packages, made by `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr (where GNUInstallDirs picks the multiarch library folder and the
# programs carry no run path); each install component becomes one package:
#   library      libtarnelo0.1   the shared library alone, named after its SONAME
#   development  libtarnelo-dev  headers, the .so link, the CMake package and tarnelo.pc
#   viewer       tarnelo         the viewer, its man page, desktop entry, metadata and icons
#   grabber      tarnelo-grab    the grabber and its man page
# Dependencies on other packages are worked out by dpkg-shlibdeps; between these packages they
# name the exact version.
set(TARNELO_PACKAGE_MAINTAINER "Tarnelo developers <maintainers@tarnelo.invalid>"
  CACHE STRING "The Maintainer field of the Debian packages and their changelog's signature")
option(TARNELO_PACKAGE_DEBUG_SYMBOLS
  "Also make -dbgsym packages of the programs' and the library's debug symbols" OFF)

if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  # Here cpack says how the packages are made, instead of CPack's own complaint that it has no
  # project name. The settings before the error are there only so that CPack's one line after
  # it is "Cannot initialize the generator", not a complaint of a missing setting.
  file(WRITE ${PROJECT_BINARY_DIR}/CPackConfig.cmake
    "# Written by cmake/packaging.cmake: this build is not configured for /usr.\n"
    "set(CPACK_PACKAGE_NAME tarnelo)\n"
    "set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})\n"
    "set(CPACK_GENERATOR DEB)\n"
    "set(CPACK_INSTALL_CMAKE_PROJECTS \"\")\n"
    "message(FATAL_ERROR \"The Debian packages are made from a build configured with \"\n"
    "  \"-DCMAKE_INSTALL_PREFIX=/usr; this build installs into ${CMAKE_INSTALL_PREFIX}. \"\n"
    "  \"README.md (Debian packages) shows the configuration.\")\n")
  return()
endif()

set(library_package libtarnelo${TARNELO_SOVERSION})
set(doc_packages library ${library_package} development libtarnelo-dev viewer tarnelo
  grabber tarnelo-grab)

# Each package's copyright file and changelog, where Debian keeps them.
execute_process(COMMAND date -u -R -d "${TARNELO_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE tarnelo_changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
configure_file(packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
while(doc_packages)
  list(POP_FRONT doc_packages component package)
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${package})
  install(FILES packaging/debian/copyright DESTINATION ${doc_dir} COMPONENT ${component})
  tarnelo_install_compressed(SOURCE ${PROJECT_BINARY_DIR}/packaging/changelog
    DESTINATION ${doc_dir} COMPONENT ${component})
endwhile()

set(CPACK_PACKAGE_NAME tarnelo)
set(CPACK_PACKAGE_VENDOR "Tarnelo")
set(CPACK_PACKAGE_CONTACT "${TARNELO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development viewer grabber)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE tarnelo)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Stripped; with the debug symbols asked for, CPack strips while it moves them into the -dbgsym
# packages, and must find the files whole.
if(TARNELO_PACKAGE_DEBUG_SYMBOLS)
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
else()
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs' packages find the library in the library package's staging folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ../library${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${library_package})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/without-ldconfig-scripts.cmake)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "webcam frame-access library for Linux
The Tarnelo library gives a program every frame of a webcam (V4L2), raw or
decoded into a 24-bit bitmap, on the thread that runs the Qt event loop. It
decodes YUY2, I420, YV12, Motion-JPEG and RGB24 frames, lists the cameras,
follows cameras plugged in and out, and has a built-in virtual camera.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarnelo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS qt6-base-dev)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "webcam frame-access library for Linux - development files
The Tarnelo library gives a program every frame of a webcam (V4L2), raw or
decoded into a 24-bit bitmap, on the thread that runs the Qt event loop.
.
This package holds the headers, the CMake package (find_package(Tarnelo))
and the pkg-config file (tarnelo) to build programs against the library.")

set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME tarnelo)
set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION video)
set(CPACK_COMPONENT_VIEWER_DEPENDS library)
set(CPACK_DEBIAN_VIEWER_PACKAGE_RECOMMENDS xdg-user-dirs)
set(CPACK_DEBIAN_VIEWER_DESCRIPTION "webcam viewer
Tarnelo shows a webcam live, optionally with a red cross-hair and mirrored,
opens the camera's own settings and its format settings, and saves the
picture as a bitmap into the pictures folder.")

set(CPACK_DEBIAN_GRABBER_PACKAGE_NAME tarnelo-grab)
set(CPACK_DEBIAN_GRABBER_PACKAGE_SECTION video)
set(CPACK_COMPONENT_GRABBER_DEPENDS library)
set(CPACK_DEBIAN_GRABBER_DESCRIPTION "write webcam frames to image files from scripts
tarnelo-grab starts a webcam through the Tarnelo library, waits for decoded
frames and writes the last one, or every one, as BMP, PNG or JPEG. It needs
no display. It also lists the cameras and each camera's capture formats.")
include(CPack)
