# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64,
# the posix thread model), linked fully static so that the program needs no
# DLL beyond the system's own: with only the C++ and GCC run-time linked in,
# the posix thread model still loads libwinpthread-1.dll. CTest runs the test
# programs under Wine; make test-windows gives Wine a prefix of its own in
# the build tree and starts and stops its server.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(VELDANOR_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELDANOR_WINE})
