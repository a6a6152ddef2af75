# 32-bit ARM Linux, ARMv5TE with soft float: Debian's armel, which also runs on ARMv6 boards
# (the first Raspberry Pi models and the Zero), where an armhf build stops on an illegal instruction.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(EMOJI_TRIPLE arm-linux-gnueabi)
set(EMOJI_FLAGS "-march=armv5te -mfloat-abi=soft")
# ARMv5TE's ARM code is a third larger than armhf's Thumb-2, and its Thumb-1 cannot take the
# stack-clash protection: so the code is built for size, to stay within the same limit.
set(EMOJI_OPTIMIZE -Os)
# Its boards have one core, so the filters' threads (some 12 KB of code) would never pay.
set(EMOJI_FILE_THREADS OFF)
# Link-time optimisation of the code a lookup never runs: some 6 KB of code less.
set(EMOJI_LTO ON)
set(EMOJI_QEMU qemu-arm -cpu arm1176)
set(EMOJI_ELF ELF32 ARM v5TE soft)
set(EMOJI_DEB_ARCH armel)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
