# 32-bit ARM Linux, ARMv7-A with hard float: Debian's armhf, most ARM boards of today.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(EMOJI_TRIPLE arm-linux-gnueabihf)
set(EMOJI_FLAGS "-march=armv7-a -mfloat-abi=hard -mfpu=vfpv3-d16")
set(EMOJI_QEMU qemu-arm -cpu cortex-a7)
set(EMOJI_ELF ELF32 ARM v7 hard)
set(EMOJI_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
