# Linking against musl instead of glibc, for the shipped executable (and the benchmark's floors).
#
# A static glibc spends ~41,000 instructions starting up and adds ~600 KB; musl's start-up is a few
# hundred instructions and a few KB. Debian ships musl for C only (musl-tools, musl-dev:ARCH), so a
# C++ target compiles with the compiler's own C++ headers (only their header-only parts are used)
# over musl's C headers, with glibc's taken off the search path:
#   - C++ headers first: they reach the C headers through #include_next, which must land in musl;
#   - then musl, then the compiler's own directory (stddef.h-style wrappers and intrinsics), in the
#     order that musl-gcc itself uses;
#   - __GLIBC_PREREQ defined away, since libstdc++'s os_defines.h, configured for glibc, tests it.
# The link goes through the C driver with musl's specs file, so no C++ runtime library is ever
# linked: code that needs one (exceptions, operator new, ...) fails to link instead of pulling in a
# glibc-built libstdc++.
#
# A static-pie (cmake/hardening.cmake) starts from musl's rcrt1.o, which relocates the executable
# wherever the kernel loaded it. Debian's musl ships that start file, but its specs file links
# -static only (and would ask for musl's dynamic linker under -static-pie), so a second specs file,
# read after it, swaps in that start file and the static-pie link line.
#
# After project(): sets EMOJI_MUSL_TRIPLE, or stops with the Debian package to install.
#   emoji_link_musl(TARGET [STATIC_PIE])  compiles (C++) and links TARGET statically against musl,
#                                         at a fixed address, or as a static-pie.

execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE _emoji_gnu_triple
                OUTPUT_STRIP_TRAILING_WHITESPACE)
# Debian names musl's triples after glibc's: x86_64-linux-gnu, arm-linux-gnueabihf, aarch64-linux-gnu
# become x86_64-linux-musl, arm-linux-musleabihf, aarch64-linux-musl.
string(REPLACE "-gnu" "-musl" EMOJI_MUSL_TRIPLE "${_emoji_gnu_triple}")
set(_emoji_musl_specs /usr/lib/${EMOJI_MUSL_TRIPLE}/musl-gcc.specs)
if(NOT EXISTS ${_emoji_musl_specs} OR NOT EXISTS /usr/include/${EMOJI_MUSL_TRIPLE}/stdlib.h)
  if(CMAKE_CROSSCOMPILING)
    set(_emoji_musl_package "musl-dev:${EMOJI_DEB_ARCH}")
  else()
    set(_emoji_musl_package musl-tools)
  endif()
  message(FATAL_ERROR "musl for ${EMOJI_MUSL_TRIPLE} is missing: install Debian's "
                      "${_emoji_musl_package} (or configure with -DEMOJI_MUSL=OFF to link against glibc)")
endif()

set(_emoji_musl_cxx_includes)
foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  if(dir MATCHES "/c\\+\\+/")
    list(APPEND _emoji_musl_cxx_includes "SHELL:-isystem ${dir}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE _emoji_compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE)

# CMake would add the C++ compiler's own libraries (-lstdc++ -lm) to a C-linked target with C++
# objects; that is the quiet fallback this link must not have.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
set(CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "")

set(_emoji_musl_lib /usr/lib/${EMOJI_MUSL_TRIPLE})
set(_emoji_static_pie_specs ${CMAKE_BINARY_DIR}/musl-static-pie.specs)
file(CONFIGURE OUTPUT ${_emoji_static_pie_specs} CONTENT "*startfile:
${_emoji_musl_lib}/rcrt1.o ${_emoji_musl_lib}/crti.o crtbeginS.o%s

*link:
-nostdlib -static -pie --no-dynamic-linker -z text
")

function(emoji_link_musl target)
  set(cxx -nostdinc ${_emoji_musl_cxx_includes} "SHELL:-isystem /usr/include/${EMOJI_MUSL_TRIPLE}"
          "SHELL:-isystem ${_emoji_compiler_include}" "-D__GLIBC_PREREQ(major,minor)=0")
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${cxx}>"
                                           "$<$<COMPILE_LANGUAGE:C>:-specs=${_emoji_musl_specs}>")
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  if(ARGV1 STREQUAL STATIC_PIE)
    target_link_options(${target} PRIVATE -specs=${_emoji_musl_specs} -specs=${_emoji_static_pie_specs})
  else()
    target_link_options(${target} PRIVATE -specs=${_emoji_musl_specs} -static)
  endif()
endfunction()
