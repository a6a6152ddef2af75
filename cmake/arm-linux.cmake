# What both 32-bit ARM toolchain files share; each sets, before including this:
#   EMOJI_ARM_TRIPLE  Debian's cross compiler prefix (arm-linux-gnueabihf)
#   EMOJI_ARM_FLAGS   code generation flags for the target
#   EMOJI_ARM_CPU     the core that qemu-arm emulates for the tests
#   EMOJI_ARM_ARCH, EMOJI_ARM_FLOAT  what the built file must show (tests/elf-check)
#   EMOJI_DEB_ARCH    the Debian architecture of the package
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${EMOJI_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${EMOJI_ARM_TRIPLE}-g++)
set(CMAKE_C_FLAGS_INIT "${EMOJI_ARM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${EMOJI_ARM_FLAGS}")
# The tool is static; -L serves the dynamically linked test programs.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu ${EMOJI_ARM_CPU} -L /usr/${EMOJI_ARM_TRIPLE})

set(CMAKE_FIND_ROOT_PATH /usr/${EMOJI_ARM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
