# 32-bit ARM Linux, ARMv5TE with soft float: Debian's armel, which also runs on ARMv6 boards
# (the first Raspberry Pi models and the Zero), where an armhf build stops on an illegal instruction.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(EMOJI_ARM_TRIPLE arm-linux-gnueabi)
set(EMOJI_ARM_FLAGS "-march=armv5te -mfloat-abi=soft")
set(EMOJI_ARM_CPU arm1176)
set(EMOJI_ARM_ARCH v5TE)
set(EMOJI_ARM_FLOAT soft)
set(EMOJI_DEB_ARCH armel)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux.cmake)
