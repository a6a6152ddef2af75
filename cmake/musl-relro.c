/* Linked into every static-pie built against musl (cmake/hardening.cmake). musl's rcrt1.o applies
 * the relocations but, unlike its dynamic linker, leaves the PT_GNU_RELRO segment writable; this
 * constructor makes it read-only, as a dynamic linker would after relocating, so that the GOT,
 * the init and fini arrays and .data.rel.ro cannot be overwritten once main runs. */
#include <link.h>
#include <stdint.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

extern const ElfW(Ehdr) __ehdr_start;

__attribute__((constructor)) static void sealRelro(void) {
  const char *image = (const char *)&__ehdr_start;
  const ElfW(Phdr) *headers = (const ElfW(Phdr) *)(image + __ehdr_start.e_phoff);
  uintptr_t bias = 0;
  for (int i = 0; i < __ehdr_start.e_phnum; ++i)
    if (headers[i].p_type == PT_LOAD && headers[i].p_offset == 0) {
      bias = (uintptr_t)image - headers[i].p_vaddr;
      break;
    }
  const uintptr_t page = getauxval(AT_PAGESZ);
  for (int i = 0; i < __ehdr_start.e_phnum; ++i) {
    if (headers[i].p_type != PT_GNU_RELRO)
      continue;
    /* Whole pages, rounded down at both ends as glibc's loader does: the segment opens the
     * writable part of the image, and a page that it shares at its end, on a kernel whose pages
     * are larger than the linker's, also holds data that is written later. */
    const uintptr_t start = (bias + headers[i].p_vaddr) & -page;
    const uintptr_t end = (bias + headers[i].p_vaddr + headers[i].p_memsz) & -page;
    /* A loader that cannot apply the protection refuses to start the program; so does this. */
    if (end > start && mprotect((void *)start, end - start, PROT_READ) != 0)
      _exit(127);
  }
}
