# Debian's hardening of compiled programs, for every target: the flags that
# dpkg-buildflags adds for "hardening=+all" (the stack protector, the
# fortified calls of the C library, format checks, full RELRO with
# immediate binding), and no other of its flags, so that the build type
# keeps its own optimisation and debug information. None where
# dpkg-buildflags is missing (not Debian), on Windows, and in a sanitizer
# build, whose run-time checks the same calls in its own way.
option(PELBO_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)

# The flags of KIND (CPPFLAGS, CXXFLAGS, LDFLAGS) that hardening adds.
function(_pelbo_hardening_flags kind out)
  foreach(setting plus minus)
    set(option +all)
    if(setting STREQUAL minus)
      set(option -all)
    endif()
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${option}
              ${PELBO_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(${setting} UNIX_COMMAND "${flags}")
  endforeach()
  if(minus)
    list(REMOVE_ITEM plus ${minus})
  endif()
  set(${out} ${plus} PARENT_SCOPE)
endfunction()

if(PELBO_HARDENING AND NOT WIN32 AND NOT PELBO_SANITIZE)
  find_program(PELBO_DPKG_BUILDFLAGS dpkg-buildflags)
  if(PELBO_DPKG_BUILDFLAGS)
    _pelbo_hardening_flags(CPPFLAGS _pelbo_cppflags)
    _pelbo_hardening_flags(CXXFLAGS _pelbo_cxxflags)
    _pelbo_hardening_flags(LDFLAGS _pelbo_ldflags)
    string(JOIN " " _pelbo_all_flags ${_pelbo_cppflags} ${_pelbo_cxxflags} ${_pelbo_ldflags})
    message(STATUS "Hardening: ${_pelbo_all_flags}")
    add_compile_options(${_pelbo_cxxflags})
    # The fortified calls need an optimising build; without one the compiler
    # only warns that it cannot.
    foreach(flag IN LISTS _pelbo_cppflags)
      add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
    endforeach()
    add_link_options(${_pelbo_ldflags})
  endif()
endif()
