# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
# Used with -DPELBO_QT_FREE_ONLY=ON: the parts without Qt, tested under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_pelbo_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_pelbo_mingw}-gcc)
set(CMAKE_CXX_COMPILER ${_pelbo_mingw}-g++)
set(CMAKE_RC_COMPILER ${_pelbo_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_pelbo_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run under wine without the mingw runtime DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
