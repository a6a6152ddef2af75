# 32-bit ARM Linux, ARMv7-A with hard float: Debian's armhf, most ARM boards of today.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(EMOJI_ARM_TRIPLE arm-linux-gnueabihf)
set(EMOJI_ARM_FLAGS "-march=armv7-a -mfloat-abi=hard -mfpu=vfpv3-d16")
set(EMOJI_ARM_CPU cortex-a7)
set(EMOJI_ARM_ARCH v7)
set(EMOJI_ARM_FLOAT hard)
set(EMOJI_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux.cmake)
