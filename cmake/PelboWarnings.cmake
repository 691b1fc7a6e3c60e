# pelbo_warnings: an interface target with the compiler warnings that every
# Pelbo target is built with. PELBO_FATAL_WARNINGS makes them errors.
option(PELBO_FATAL_WARNINGS "Treat compiler warnings as errors" OFF)

add_library(pelbo_warnings INTERFACE)
if(MSVC)
  target_compile_options(pelbo_warnings INTERFACE /W4 $<$<BOOL:${PELBO_FATAL_WARNINGS}>:/WX>)
else()
  target_compile_options(pelbo_warnings INTERFACE -Wall -Wextra -Wpedantic
    $<$<BOOL:${PELBO_FATAL_WARNINGS}>:-Werror>)
endif()
