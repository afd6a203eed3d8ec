# Debian's hardening flags (dpkg-buildflags, with every hardening feature on): the program
# listens on a port, so it gets the stack protector, fortified libc calls, format checks and
# relocations made read-only and bound at start. The build type keeps its own optimisation and
# debug flags. A debug or sanitizer build goes without: fortified calls need optimisation, and
# the sanitizers bring their own checks.
find_program(VEDAD_DPKG_BUILDFLAGS dpkg-buildflags)
if(VEDAD_DPKG_BUILDFLAGS AND NOT VEDAD_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${VEDAD_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # -g, -O and the source path map are the build's own business.
    list(FILTER flags EXCLUDE REGEX "^-(g|O.*|ffile-prefix-map=.*)$")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()
