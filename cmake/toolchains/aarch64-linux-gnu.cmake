# Cross build for 64-bit ARM boards (arm64) with Debian's cross compiler and the
# arm64 multiarch libraries; the tests run under qemu-user on those libraries as
# Debian installs them for arm64 (libc6:arm64, libstdc++6:arm64), the system a board
# runs. The cross compiler's own copy of the C library, as qemu's -L
# /usr/aarch64-linux-gnu, hangs or crashes every forked child under qemu 7.2.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
