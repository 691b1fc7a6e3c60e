# Windows: the program with its run-time in one folder, installed by a
# 64-bit NSIS installer of the project's own (NSIS.template.in: for the
# user or for all users, a Start menu entry, an uninstaller listed among
# the installed apps, upgrades in place) or unpacked from a zip. Included by packaging/CMakeLists.txt for a Windows
# build; the version comes from the top-level CMakeLists.txt.

# What the program needs beside it: Qt's libraries, the window platform and
# the style, Qt's German texts in translations/ (where Qt looks beside its
# libraries), and with mingw-w64 the compiler's run-time libraries.
set(_pelbo_qt_modules Core Gui Widgets Network)
set(_pelbo_qt_plugins platforms:QWindowsIntegrationPlugin styles:QWindowsVistaStylePlugin)

find_file(PELBO_QT_GERMAN qtbase_de.qm
  PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}" /usr/share/qt6/translations
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT PELBO_QT_GERMAN)
  message(FATAL_ERROR "Qt's German texts (qtbase_de.qm) are missing: install Qt's "
    "translations (Debian: qt6-translations-l10n) or set PELBO_QT_GERMAN to the file")
endif()

set(_pelbo_compiler_dlls)
if(MINGW)
  # Debian keeps them among the compiler's libraries, a MinGW on Windows
  # beside the compiler.
  get_filename_component(_pelbo_compiler_folder "${CMAKE_CXX_COMPILER}" DIRECTORY)
  foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE _pelbo_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_pelbo_dll}" OR NOT EXISTS "${_pelbo_dll}")
      set(_pelbo_dll "${_pelbo_compiler_folder}/${dll}")
    endif()
    if(NOT EXISTS "${_pelbo_dll}")
      message(FATAL_ERROR "The compiler's run-time library ${dll} was not found")
    endif()
    list(APPEND _pelbo_compiler_dlls "${_pelbo_dll}")
  endforeach()
endif()

# The same run-time beside the programs of the build (bin/), so that they
# and the tests run there; the tests also get Qt Test and the offscreen
# platform. The compiler's libraries are stripped on the way.
set(_pelbo_bin ${PROJECT_BINARY_DIR}/bin)
set(_pelbo_runtime_commands)
foreach(module IN LISTS _pelbo_qt_modules ITEMS Test)
  list(APPEND _pelbo_runtime_commands
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::${module}> ${_pelbo_bin}/)
endforeach()
foreach(plugin IN LISTS _pelbo_qt_plugins ITEMS platforms:QOffscreenIntegrationPlugin)
  string(REPLACE ":" ";" plugin "${plugin}")
  list(GET plugin 0 folder)
  list(GET plugin 1 target)
  list(APPEND _pelbo_runtime_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pelbo_bin}/${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::${target}> ${_pelbo_bin}/${folder}/)
endforeach()
list(APPEND _pelbo_runtime_commands
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_pelbo_bin}/translations
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PELBO_QT_GERMAN} ${_pelbo_bin}/translations/)
foreach(dll IN LISTS _pelbo_compiler_dlls)
  get_filename_component(name "${dll}" NAME)
  list(APPEND _pelbo_runtime_commands
    COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${_pelbo_bin}/${name} ${dll})
endforeach()
add_custom_target(pelbo_runtime ALL ${_pelbo_runtime_commands}
  COMMENT "Putting the run-time libraries beside the programs in bin/"
  VERBATIM)

# The installed folder: pelbo.exe and its run-time, flat, as the zip holds it.
set(PELBO_INSTALL_COMPONENT pelbo)
install(TARGETS pelbo RUNTIME DESTINATION . COMPONENT ${PELBO_INSTALL_COMPONENT})
# The connection's module beside pelbo.exe, loaded at the first connection.
install(TARGETS pelbo_socket_module LIBRARY DESTINATION . COMPONENT ${PELBO_INSTALL_COMPONENT})
foreach(module IN LISTS _pelbo_qt_modules)
  install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION . COMPONENT ${PELBO_INSTALL_COMPONENT})
endforeach()
foreach(plugin IN LISTS _pelbo_qt_plugins)
  string(REPLACE ":" ";" plugin "${plugin}")
  list(GET plugin 0 folder)
  list(GET plugin 1 target)
  install(FILES $<TARGET_FILE:Qt6::${target}> DESTINATION ${folder}
    COMPONENT ${PELBO_INSTALL_COMPONENT})
endforeach()
install(FILES ${PELBO_QT_GERMAN} DESTINATION translations COMPONENT ${PELBO_INSTALL_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt
  COMPONENT ${PELBO_INSTALL_COMPONENT})
if(_pelbo_compiler_dlls)
  install(FILES ${_pelbo_compiler_dlls} DESTINATION . COMPONENT ${PELBO_INSTALL_COMPONENT})
  # install(FILES) copies as they are; these come with their symbols.
  foreach(dll IN LISTS _pelbo_compiler_dlls)
    get_filename_component(name "${dll}" NAME)
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${name}\" COMMAND_ERROR_IS_FATAL ANY)"
      COMPONENT ${PELBO_INSTALL_COMPONENT})
  endforeach()
endif()

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};${PELBO_INSTALL_COMPONENT};/")
set(CPACK_PACKAGE_NAME Pelbo)
set(CPACK_PACKAGE_VENDOR ${PELBO_PUBLISHER})
set(CPACK_PACKAGE_FILE_NAME pelbo-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chat client for the channels of a chat gateway")
set(CPACK_PACKAGE_HOMEPAGE_URL https://example.org/pelbo)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Pelbo)
# The name of the entry among the installed apps (its registry key).
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Pelbo)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/emblem/pelbo.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/emblem/pelbo.ico)
set(CPACK_NSIS_URL_INFO_ABOUT https://example.org/pelbo)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# For the project's own installer script, NSIS.template.in (CPack hands
# the script only variables that begin with CPACK_): the name the running
# program holds, and the installer's version resource.
set(CPACK_PELBO_APP_ID ${PELBO_APP_ID})
set(CPACK_PELBO_VERSION_QUAD ${PELBO_VERSION_QUAD})
set(CPACK_PELBO_COPYRIGHT ${PELBO_COPYRIGHT})
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR})

include(CPack)
