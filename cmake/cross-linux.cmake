# What the ARM toolchain files share; each sets, before including this:
#   EMOJI_TRIPLE     Debian's cross compiler prefix (arm-linux-gnueabihf)
#   EMOJI_FLAGS      code generation flags for the target
#   EMOJI_QEMU       the qemu-user emulator and the core it emulates for the tests
#   EMOJI_ELF        what the built file must show (tests/elf-check): class, machine, and for
#                    32-bit ARM the architecture and float ABI
#   EMOJI_DEB_ARCH   the Debian architecture of the package and of its musl-dev
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${EMOJI_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${EMOJI_TRIPLE}-g++)
set(CMAKE_C_FLAGS_INIT "${EMOJI_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${EMOJI_FLAGS}")
# The tool is static; -L serves the test programs, which link dynamically against glibc.
set(CMAKE_CROSSCOMPILING_EMULATOR ${EMOJI_QEMU} -L /usr/${EMOJI_TRIPLE})

set(CMAKE_FIND_ROOT_PATH /usr/${EMOJI_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
