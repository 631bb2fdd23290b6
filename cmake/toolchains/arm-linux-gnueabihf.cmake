# Cross build for 32-bit ARM boards (armhf) with Debian's cross compiler and the
# armhf multiarch libraries; the tests run under qemu-user on those libraries as
# Debian installs them for armhf (libc6:armhf, libstdc++6:armhf), the system a board
# runs. The cross compiler's own copy of the C library, as qemu's -L
# /usr/arm-linux-gnueabihf, hangs or crashes every forked child under qemu 7.2.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
