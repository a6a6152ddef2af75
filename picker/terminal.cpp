#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// The terminal's and the signals' requests go to the kernel directly: the C library's wrappers
// (musl's ioctl, which tcgetattr and tcsetattr call too, its signalfd, sigprocmask and open) carry
// conversions and fallbacks for other kernels and ABIs, about 1.5 KB on 32-bit ARM, that none of
// these requests needs. The kernel reads and writes the start of struct termios that the C library
// shares with it, and takes a signal set as 64 bits, one a signal.
bool control(int fd, unsigned long request, void *argument) {
  return syscall(SYS_ioctl, fd, request, argument) == 0;
}

constexpr std::uint64_t bit(int signal) { return std::uint64_t{1} << (signal - 1); }

// SIGINT, SIGTERM, SIGHUP and SIGWINCH are blocked and read from this descriptor, so they arrive
// in the wait like keys, and no handler runs between other code.
constexpr std::uint64_t caught = bit(SIGINT) | bit(SIGTERM) | bit(SIGHUP) | bit(SIGWINCH);
int signals = -1;
std::uint64_t previousMask;

// Once the mask is back, a signal still pending acts as it would have without the picker.
void release(Terminal &terminal) {
  close(signals);
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previousMask, nullptr, sizeof previousMask);
  close(terminal.fd);
}

} // namespace

bool openTerminal(Terminal &terminal) {
  terminal.fd =
      static_cast<int>(syscall(SYS_openat, AT_FDCWD, "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (terminal.fd < 0)
    return false;
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, &caught, &previousMask, sizeof caught);
  signals = static_cast<int>(syscall(SYS_signalfd4, -1, &caught, sizeof caught, SFD_CLOEXEC));
  if (signals < 0 || !control(terminal.fd, TCGETS, &terminal.saved)) {
    release(terminal);
    return false;
  }
  termios raw = terminal.saved;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | PARMRK);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Keys typed before the picker started stay: they are meant for it.
  if (!control(terminal.fd, TCSETS, &raw)) {
    release(terminal);
    return false;
  }
  readSize(terminal);
  if (!writeTerminal(terminal, "\x1b[?1049h\x1b[?7l")) {
    closeTerminal(terminal, {});
    return false;
  }
  return true;
}

void readSize(Terminal &terminal) {
  winsize size{};
  const bool known = control(terminal.fd, TIOCGWINSZ, &size) && size.ws_col > 0 && size.ws_row > 0;
  terminal.width = known ? size.ws_col : 80;
  terminal.height = known ? size.ws_row : 24;
}

bool writeTerminal(const Terminal &terminal, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(terminal.fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

Event wait(const Terminal &terminal, int milliseconds) {
  for (;;) {
    pollfd watched[] = {{signals, POLLIN, 0}, {terminal.fd, POLLIN, 0}};
    const int ready = poll(watched, 2, milliseconds);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0)
      return Event::failed;
    if (ready == 0)
      return Event::timeout;
    if (!watched[0].revents)
      return Event::input;
    // Pending signals are read lowest number first, and SIGWINCH is the highest of them.
    signalfd_siginfo info;
    if (read(signals, &info, sizeof info) != sizeof info)
      return Event::failed;
    return info.ssi_signo == SIGWINCH ? Event::resized : Event::stopped;
  }
}

std::size_t readTerminal(const Terminal &terminal, char *data, std::size_t size) {
  for (;;) {
    const ssize_t got = read(terminal.fd, data, size);
    if (got >= 0 || errno != EINTR)
      return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

bool closeTerminal(Terminal &terminal, std::string_view last) {
  const bool wrote =
      writeTerminal(terminal, last) && writeTerminal(terminal, "\x1b[?7h\x1b[?25h\x1b[?1049l");
  const bool restored = control(terminal.fd, TCSETSF, &terminal.saved);
  release(terminal);
  return wrote && restored;
}
