# Debian's build flags, as dpkg-buildflags gives them: fortified functions, the stack
# protector, format checks, read-only relocations bound at start (relro, bindnow).
# A packager's DEB_BUILD_MAINT_OPTIONS or DEB_*FLAGS_APPEND are honoured; without it every
# hardening feature is on. Optimisation and debug information stay the build type's.
option(RAZEVE_DEB_BUILDFLAGS "Build with the flags of dpkg-buildflags (Debian's hardening)" ON)
find_program(RAZEVE_DPKG_BUILDFLAGS dpkg-buildflags)
if(RAZEVE_DEB_BUILDFLAGS AND RAZEVE_DPKG_BUILDFLAGS)
  if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
    set(maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
  else()
    set(maint_options "hardening=+all")
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${maint_options}"
                            ${RAZEVE_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O[0-9sgz]*|g[0-9]*)$")
    # Fortified functions need an optimising build.
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      list(FILTER flags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
    endif()
    set(RAZEVE_DEB_${kind} ${flags})
  endforeach()
  add_compile_options(${RAZEVE_DEB_CPPFLAGS} ${RAZEVE_DEB_CXXFLAGS})
  add_link_options(${RAZEVE_DEB_LDFLAGS})
  message(STATUS "dpkg-buildflags: ${RAZEVE_DEB_CPPFLAGS} ${RAZEVE_DEB_CXXFLAGS} ${RAZEVE_DEB_LDFLAGS}")
endif()
