# Cross build for 64-bit Windows with Debian's mingw-w64, posix thread model
# (g++-mingw-w64-x86-64-posix): the win32 model lacks std::thread and
# std::mutex and carries a C++ runtime of its own that a Qt built with the
# posix model cannot share. Qt for Windows is found under CMAKE_PREFIX_PATH
# (-DCMAKE_PREFIX_PATH=<Qt>); its tools (moc, rcc) come from the build
# machine's Qt (-DQT_HOST_PATH=/usr).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_pelbo_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_pelbo_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_pelbo_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_pelbo_mingw}-windres)
set(CMAKE_AR ${_pelbo_mingw}-ar)
set(CMAKE_RANLIB ${_pelbo_mingw}-ranlib)
set(CMAKE_STRIP ${_pelbo_mingw}-strip)

# The packages live below the prefixes given on the command line, which the
# find root must hold as well, or CMake looks for them only below the
# mingw system folder.
set(CMAKE_FIND_ROOT_PATH /usr/${_pelbo_mingw} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
