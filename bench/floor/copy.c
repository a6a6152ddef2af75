/* The filters' floor: standard input copied to standard output in 64 KiB blocks, as the tool reads
 * and writes them, and nothing else. */
#include <unistd.h>

static char block[64 * 1024];

int main(void) {
  for (;;) {
    const ssize_t got = read(0, block, sizeof block);
    if (got <= 0)
      return got < 0;
    for (ssize_t at = 0; at < got;) {
      const ssize_t put = write(1, block + at, (size_t)(got - at));
      if (put <= 0)
        return 1;
      at += put;
    }
  }
}
