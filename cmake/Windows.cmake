# The Windows build: MinGW-w64 (cmake/mingw-w64-x86_64.cmake) against the Qt and libsodium that
# scripts/build-windows.sh builds into its cache. Here: where libsodium is, what a program needs
# beside it to start on Windows (DLLs, plugins, Qt's own Russian), what the installer takes, and how
# ctest runs the programs (under Wine).
set(RAZEVE_SODIUM_PREFIX "" CACHE PATH "libsodium built for Windows (scripts/build-windows.sh's cache)")
if(NOT EXISTS "${RAZEVE_SODIUM_PREFIX}/lib/pkgconfig/libsodium.pc")
  message(FATAL_ERROR "RAZEVE_SODIUM_PREFIX must name libsodium built for Windows (bash scripts/build-windows.sh)")
endif()
# pkg-config reads the Windows libsodium's .pc only, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} "${RAZEVE_SODIUM_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

get_target_property(RAZEVE_QT_CORE_DLL Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(RAZEVE_QT_BIN "${RAZEVE_QT_CORE_DLL}" DIRECTORY)
get_filename_component(RAZEVE_QT_PREFIX "${RAZEVE_QT_BIN}" DIRECTORY)
# Qt's own texts (its buttons and dialogs) in Russian: the .qm files are the same on every system.
find_file(RAZEVE_QTBASE_RU qtbase_ru.qm PATHS /usr/share/qt6/translations NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT RAZEVE_QTBASE_RU)
  message(FATAL_ERROR "qtbase_ru.qm not found: install qt6-translations-l10n")
endif()
# The MinGW runtime: C++ library, unwinder, threads.
set(RAZEVE_MINGW_RUNTIME)
foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name} OUTPUT_VARIABLE dll
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(dll "${dll}" REALPATH)
  list(APPEND RAZEVE_MINGW_RUNTIME "${dll}")
endforeach()

# What the programs load from beside them, as FOLDER|FILE (the folder relative to the program).
set(RAZEVE_WINDOWS_RUNTIME)
foreach(file ${RAZEVE_QT_BIN}/Qt6Core.dll ${RAZEVE_QT_BIN}/Qt6Gui.dll ${RAZEVE_QT_BIN}/Qt6Widgets.dll
             ${RAZEVE_MINGW_RUNTIME})
  list(APPEND RAZEVE_WINDOWS_RUNTIME ".|${file}")
endforeach()
list(APPEND RAZEVE_WINDOWS_RUNTIME "platforms|${RAZEVE_QT_PREFIX}/plugins/platforms/qwindows.dll"
     "styles|${RAZEVE_QT_PREFIX}/plugins/styles/qwindowsvistastyle.dll" "translations|${RAZEVE_QTBASE_RU}")
# Only the tests load these: QtTest and the offscreen platform the window tests use.
set(RAZEVE_WINDOWS_TEST_RUNTIME ".|${RAZEVE_QT_BIN}/Qt6Test.dll"
    "platforms|${RAZEVE_QT_PREFIX}/plugins/platforms/qoffscreen.dll")

# Every program finds Qt's plugins and translations beside it: qt.conf's paths are relative to
# the program's folder (without it Qt would look below the folder Qt was built into).
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/qt.conf CONTENT "[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n")

# razeve_windows_deploy(TARGET...): the runtime beside the build's programs (so that they and the
# tests run from bin/), and the programs with their runtime as what gets installed.
function(razeve_windows_deploy)
  set(outputs)
  foreach(entry ${RAZEVE_WINDOWS_RUNTIME} ${RAZEVE_WINDOWS_TEST_RUNTIME} ".|${CMAKE_BINARY_DIR}/qt.conf")
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 folder)
    list(GET parts 1 file)
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "Windows runtime file missing: ${file}")
    endif()
    get_filename_component(name "${file}" NAME)
    set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder}/${name})
    add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${out}
                       DEPENDS ${file} VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(razeve_windows_runtime ALL DEPENDS ${outputs})
  install(TARGETS ${ARGN} RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/qt.conf DESTINATION .)
  foreach(entry ${RAZEVE_WINDOWS_RUNTIME})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 folder)
    list(GET parts 1 file)
    install(FILES ${file} DESTINATION ${folder})
  endforeach()
  razeve_windows_installer(${ARGN})
endfunction()

# ctest runs the Windows programs under wine64 (Debian keeps it outside PATH), through a wrapper
# that gives them the build's own Wine prefix, made once, and keeps Wine's own messages out.
find_program(RAZEVE_WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
find_program(RAZEVE_WINESERVER wineserver64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
set(RAZEVE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)

# The installer, build-windows/razeve-chat-setup-VERSION.exe (target razeve_installer): the
# installed tree (cmake --install) packed by NSIS with packaging/windows/razeve-chat.nsi.
function(razeve_windows_installer)
  find_program(RAZEVE_MAKENSIS makensis REQUIRED)
  set(work ${CMAKE_BINARY_DIR}/installer)
  set(setup ${CMAKE_BINARY_DIR}/razeve-chat-setup-${PROJECT_VERSION}.exe)
  set(inputs ${CMAKE_SOURCE_DIR}/packaging/windows/razeve-chat.nsi ${CMAKE_SOURCE_DIR}/cmake/WindowsInstaller.cmake
             ${CMAKE_BINARY_DIR}/qt.conf)
  foreach(entry ${RAZEVE_WINDOWS_RUNTIME})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 1 file)
    list(APPEND inputs ${file})
  endforeach()
  # Made again only when a program, a runtime file or the script changed.
  add_custom_command(OUTPUT ${setup}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${work}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${work}/stage --strip
    COMMAND ${CMAKE_COMMAND} -DSTAGE=${work}/stage -DLISTS=${work} -P ${CMAKE_SOURCE_DIR}/cmake/WindowsInstaller.cmake
    COMMAND ${RAZEVE_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DLISTS=${work} -DOUTFILE=${setup}
            ${CMAKE_SOURCE_DIR}/packaging/windows/razeve-chat.nsi
    DEPENDS ${ARGN} ${inputs} VERBATIM)
  add_custom_target(razeve_installer DEPENDS ${setup})
endfunction()
