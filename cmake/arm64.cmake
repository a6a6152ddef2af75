# 64-bit ARM Linux, ARMv8-A: Debian's arm64, every Raspberry Pi from the 3 on with a 64-bit system,
# and most ARM servers. The linker's default 64 KiB segment alignment is kept, so the file runs on
# kernels with 4, 16 and 64 KiB pages (the Raspberry Pi 5's kernel uses 16 KiB).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(EMOJI_TRIPLE aarch64-linux-gnu)
set(EMOJI_FLAGS "-march=armv8-a")
set(EMOJI_QEMU qemu-aarch64 -cpu cortex-a53)
set(EMOJI_ELF ELF64 AArch64)
set(EMOJI_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
