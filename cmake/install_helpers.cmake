# SPDX-License-Identifier: LGPL-2.1-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Install helpers for files as Debian packages want them.

# tarnelo_install_compressed(SOURCE file DESTINATION dir COMPONENT name [CONFIGURE])
# Installs `file` compressed as dir/<name>.gz, as Debian keeps man pages and changelogs.
# CONFIGURE first replaces @VARIABLE@ in it (the version, the release date). The gzip file
# carries neither name nor time (-n), so the same input gives the same bytes.
function(tarnelo_install_compressed)
  cmake_parse_arguments(arg "CONFIGURE" "SOURCE;DESTINATION;COMPONENT" "" ${ARGN})
  get_filename_component(name ${arg_SOURCE} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  set(plain ${arg_SOURCE})
  if(arg_CONFIGURE)
    set(plain ${CMAKE_CURRENT_BINARY_DIR}/${name})
    configure_file(${arg_SOURCE} ${plain} @ONLY)
  endif()
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/compressed/${arg_COMPONENT}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/compressed/${arg_COMPONENT}
    COMMAND gzip -9 -n -c ${plain} > ${compressed}
    DEPENDS ${plain}
    VERBATIM)
  string(MAKE_C_IDENTIFIER "compressed_${arg_COMPONENT}_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${arg_DESTINATION} COMPONENT ${arg_COMPONENT})
endfunction()

# tarnelo_install_without_comment(TARGET target DESTINATION dir COMPONENT name)
# In a stripped install (cmake --install --strip, cpack with CPACK_STRIP_FILES) also takes the
# compiler's version notes (.comment) out of the installed file, as Debian's packages do; strip
# alone keeps them.
function(tarnelo_install_without_comment)
  cmake_parse_arguments(arg "" "TARGET;DESTINATION;COMPONENT" "" ${ARGN})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}/$<TARGET_FILE_NAME:${arg_TARGET}>\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${arg_COMPONENT})
endfunction()
