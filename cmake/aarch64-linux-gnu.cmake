# Cross build for 64-bit Arm Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu), against the arm64 libraries that Debian multiarch
# installs beside the native ones (dpkg --add-architecture arm64, then
# libgtest-dev:arm64, libvterm-dev:arm64, libstdc++6:arm64). CTest runs the
# test programs under qemu-user, and the tests start the program and their
# drivers under it too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# Libraries and CMake package files from /usr/lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# pkg-config reads only the arm64 .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The programs run against the multiarch arm64 run-time (/lib/aarch64-linux-gnu,
# found through the system's loader cache), so the loader is the one from the
# same C library: "-L /". The cross toolchain's own copy under
# /usr/aarch64-linux-gnu may come from another release than that C library,
# and a loader of one release with the C library of another does not work
# (seen: a hang at the first thread started).
#
# G_SLICE=always-malloc: a program under qemu-user that forks while another
# of its threads is inside the emulator's allocator can leave the child stuck
# before it reaches exec (the test harness forks from several threads); with
# plain malloc, whose locks survive fork, it does not happen. -U keeps the
# setting out of the emulated program's own environment.
find_program(VELDANOR_ENV env REQUIRED)
find_program(VELDANOR_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${VELDANOR_ENV} G_SLICE=always-malloc ${VELDANOR_QEMU_AARCH64} -U G_SLICE -L /)
