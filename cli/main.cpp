#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "run.h"

namespace {

// The context is the file descriptor to write to.
bool writeTo(void *context, std::span<const std::string_view> pieces) {
  const int fd = *static_cast<const int *>(context);
  // 1 KiB, off the stack: the tool runs within a 16 KiB stack limit (ulimit -s 16).
  static iovec vec[Output::capacity];
  int count = 0;
  for (std::string_view piece : pieces)
    vec[count++] = {const_cast<char *>(piece.data()), piece.size()};
  iovec *next = vec;
  while (count > 0) {
    // A closed pipe never returns here: SIGPIPE, left at its default, ends the process.
    const ssize_t written = writev(fd, next, count);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    std::size_t left = static_cast<std::size_t>(written);
    for (; count > 0 && left >= next->iov_len; --count, ++next)
      left -= next->iov_len;
    if (count > 0) {
      next->iov_base = static_cast<char *>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  return true;
}

long readStdin(void *, char *data, std::size_t size) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, data, size);
    if (got >= 0 || errno != EINTR)
      return got;
  }
}

bool stdinWouldWait(void *) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  return poll(&in, 1, 0) == 0;
}

// The pointers to code are constants, in memory that is read-only once the process has started.
int stdoutFd = STDOUT_FILENO, stderrFd = STDERR_FILENO;
constexpr Drain toStdout{writeTo, &stdoutFd}, toStderr{writeTo, &stderrFd};
constexpr Input in{readStdin, stdinWouldWait, nullptr, STDIN_FILENO, STDOUT_FILENO};
Output out{&toStdout};
Output err{&toStderr};

} // namespace

int main(int argc, char *argv[]) { _exit(run(argc, argv, in, out, err, environ)); }
