# The protections that Debian builds its packages with, for every shipped executable and for the
# benchmark's hardened floors; the one place where they are chosen. The tool parses any text it is
# handed (web pages, chat logs), so a memory error in it must be hard to turn into control.
#
# After project() (and, for a musl link, after cmake/musl.cmake):
#   emoji_harden(TARGET LINK)  compiles and links TARGET with them (LINK below).

include(CheckCCompilerFlag)

set(EMOJI_HARDEN_COMPILE
    # Position-independent code, so the executable is a static-pie that the kernel loads at a
    # random address (ASLR) like any PIE, with no dynamic linker.
    -fPIE
    # A canary before the return address of every function with an array or an address-taken local,
    # checked on return: a linear overflow of a stack buffer ends the process.
    -fstack-protector-strong
    # Large or variable stack frames touch each page as they grow, so no frame can step over the
    # guard page below the stack into other memory.
    -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  # Intel CET: an endbr64 landing pad at every indirect-branch target and returns that a shadow
  # stack can check, so a corrupted jump or return address can be refused. The CPU enforces it only
  # in a file whose every object is marked for it; Debian's musl objects are not yet, so until then
  # the code is ready and costs a 4-byte no-op per function.
  list(APPEND EMOJI_HARDEN_COMPILE -fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  # Signed return addresses (PAC), checked before each return, and landing pads for indirect
  # branches (BTI, enforced, as CET is, only once musl's objects are marked for it too). Both are
  # hint instructions, so cores without them, such as the Cortex-A53, run the code unchanged.
  check_c_compiler_flag(-mbranch-protection=standard EMOJI_HAVE_BRANCH_PROTECTION)
  if(EMOJI_HAVE_BRANCH_PROTECTION)
    list(APPEND EMOJI_HARDEN_COMPILE -mbranch-protection=standard)
  endif()
endif()

set(EMOJI_HARDEN_LINK
    # The data that relocations write at start-up (GOT, init and fini arrays, .data.rel.ro) is made
    # read-only once they are done...
    -Wl,-z,relro
    # ...and all of them are done at start-up, none lazily, so nothing in it is written later.
    -Wl,-z,now
    # The stack is never executable, even if an object of the C library lacks the note that says so.
    -Wl,-z,noexecstack
    # Only code is mapped executable: the tables and the headers get read-only segments of their
    # own, so none of their bytes can serve as instructions (ld's default on x86-64 only).
    -Wl,-z,separate-code)

# LINK: MUSL (static-pie against musl), GLIBC_STATIC (static-pie against glibc where it has the start
# file for one: its 32-bit ARM builds do not) or GLIBC (a dynamic PIE).
function(emoji_harden target link)
  target_compile_options(${target} PRIVATE ${EMOJI_HARDEN_COMPILE})
  target_link_options(${target} PRIVATE ${EMOJI_HARDEN_LINK})
  if(link STREQUAL MUSL)
    emoji_link_musl(${target} STATIC_PIE)
    target_link_options(${target} PRIVATE -Wl,-T,${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tables-first.ld)
    # musl's start-up applies the relocations of a static-pie but leaves them writable, where its
    # dynamic linker would seal them: this constructor does what the loader would (-z relro).
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/musl-relro.c)
  elseif(link STREQUAL GLIBC_STATIC)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=rcrt1.o OUTPUT_VARIABLE rcrt1
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${rcrt1}")
      target_link_options(${target} PRIVATE -static-pie)
    else()
      message(WARNING "${target}: this glibc has no start file for a static-pie, so ${target} is "
                      "linked static at a fixed address; its other protections stay")
      target_link_options(${target} PRIVATE -static)
    endif()
  else()
    target_link_options(${target} PRIVATE -pie)
  endif()
endfunction()
