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
#include <cstring>

#include "text.h"

namespace {

// The terminal's and the signals' requests go to the kernel directly: the C library's wrappers
// (musl's ioctl, which tcgetattr and tcsetattr call too, its signalfd, sigprocmask and open) carry
// conversions and fallbacks for other kernels and ABIs, about 1.5 KB on 32-bit ARM, that none of
// these requests needs. The kernel reads and writes the start of struct termios that the C library
// shares with it, and takes a signal set as 64 bits, one a signal.
bool control(int fd, unsigned long request, const void *argument) {
  return syscall(SYS_ioctl, fd, request, argument) == 0;
}

constexpr std::uint64_t bit(int signal) { return std::uint64_t{1} << (signal - 1); }

void setMask(int how, const std::uint64_t *mask, std::uint64_t *old) {
  syscall(SYS_rt_sigprocmask, how, mask, old, sizeof *mask);
}

// Every signal that can be blocked is, and read from this descriptor, so that it arrives in the
// wait like a key, and no handler runs between other code. A fault's signals are not blocked (a
// fault blocked would end the process all the same): a handler takes those.
constexpr std::uint64_t caught =
    ~(bit(SIGKILL) | bit(SIGSTOP) | bit(SIGSEGV) | bit(SIGBUS) | bit(SIGFPE) | bit(SIGILL));
int signals = -1;
std::uint64_t previousMask;

// Mouse reports of presses and releases (1000) in SGR's form (1006), automatic margins off,
// bracketed paste (2004); for the whole screen, after the switch to the alternate screen, in the
// same write.
constexpr std::string_view screenOn = "\x1b[?1049h\x1b[?1000h\x1b[?1006h\x1b[?7l\x1b[?2004h";
constexpr std::string_view modesOn = screenOn.substr(8);
constexpr std::string_view modesOff = "\x1b[?2004l\x1b[?1006l\x1b[?1000l\x1b[?7h\x1b[?25h";

bool raw(const Terminal &terminal) {
  termios raw = terminal.saved;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | PARMRK);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Keys typed before the picker started stay: they are meant for it.
  return control(terminal.fd, TCSETS, &raw);
}

// Inline, the rows are made below the cursor's row, with line feeds that keep its column and
// scroll where the window has too few, and then the cursor goes back up and is saved (DECSC);
// `then` follows in the same write.
bool makeRows(Terminal &terminal, std::string_view then) {
  char bytes[48] = "\x1b[";
  char *at = putDecimal(bytes + 2, terminal.rows);
  std::memcpy(at,
              "A\x1b"
              "7",
              3);
  at += 3;
  std::memcpy(at, then.data(), then.size());
  at += then.size();
  terminal.made = terminal.rows;
  for (std::size_t i = 0; i < terminal.rows; ++i)
    if (!writeTerminal(terminal, "\n"))
      return false;
  return writeTerminal(terminal, {bytes, static_cast<std::size_t>(at - bytes)});
}

// Where the cursor is on the screen is asked for (DSR) once the rows are made, for the mouse and
// for finding them again after a resize.
bool take(Terminal &terminal, bool makeNew) {
  if (makeNew)
    terminal.made = 0;
  readSize(terminal);
  if (!raw(terminal))
    return false;
  if (!terminal.inlineArea)
    return terminal.pending = screenOn, true;
  if (!makeNew)
    return terminal.pending = modesOn, true;
  return makeRows(terminal, "\x1b[6n") && writeTerminal(terminal, modesOn);
}

// Inline, each row drawn is erased, and the cursor goes back to where it was.
bool give(const Terminal &terminal, unsigned long request) {
  bool wrote = writeTerminal(terminal, modesOff);
  if (terminal.inlineArea) {
    wrote = writeTerminal(terminal, "\x1b"
                                    "8") &&
            wrote;
    // Down without scrolling, should the window have shrunk since.
    for (std::size_t i = 0; i < terminal.made; ++i)
      wrote = writeTerminal(terminal, "\x1b[B\r\x1b[2K") && wrote;
    wrote = writeTerminal(terminal, "\x1b"
                                    "8") &&
            wrote;
  } else {
    wrote = writeTerminal(terminal, "\x1b[?1049l") && wrote;
  }
  return control(terminal.fd, request, &terminal.saved) && wrote;
}

// A fault's signal (or one sent as a fault's) cannot wait for the loop: its handler gives the
// terminal back at once, then lets the signal's default action end the process.
constexpr int faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
Terminal *taken = nullptr;

void onFault(int signal) {
  give(*taken, TCSETSF);
  kill(getpid(), signal);
}

void handleFaults(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (const int signal : faults)
    sigaction(signal, &action, nullptr);
}

// Once the mask is back, a signal still pending acts as it would have without the picker.
void release(Terminal &terminal) {
  handleFaults(SIG_DFL);
  close(signals);
  setMask(SIG_SETMASK, &previousMask, nullptr);
  close(terminal.fd);
}

} // namespace

bool openTerminal(Terminal &terminal, bool inlineArea) {
  terminal.fd =
      static_cast<int>(syscall(SYS_openat, AT_FDCWD, "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (terminal.fd < 0)
    return false;
  terminal.inlineArea = inlineArea;
  setMask(SIG_BLOCK, &caught, &previousMask);
  signals = static_cast<int>(syscall(SYS_signalfd4, -1, &caught, sizeof caught, SFD_CLOEXEC));
  if (signals < 0 || !control(terminal.fd, TCGETS, &terminal.saved)) {
    release(terminal);
    return false;
  }
  taken = &terminal;
  handleFaults(onFault);
  if (!take(terminal, true)) {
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
  std::size_t rows = terminal.height;
  if (terminal.inlineArea) {
    rows = rows * 2 / 5 < 6 ? 6 : rows * 2 / 5;
    rows = rows < terminal.height ? rows : terminal.height - 1;
    rows = terminal.made > 0 && terminal.made < rows ? terminal.made : rows;
  }
  terminal.rows = rows > 0 ? rows : 1;
}

std::size_t remakeRows(Terminal &terminal, std::size_t top, std::size_t column) {
  terminal.made = 0;
  readSize(terminal);
  top = top < terminal.height ? top : terminal.height;
  const std::size_t above = top > 1 ? top - 1 : 1;
  char bytes[96] = "\x1b[", *at = putDecimal(bytes + 2, top);
  std::memcpy(at, ";1H\x1b[J\x1b[", 8);
  at = putDecimal(at + 8, above);
  *at++ = ';';
  at = putDecimal(at, column < terminal.width ? column : terminal.width);
  *at++ = 'H';
  if (!writeTerminal(terminal, {bytes, static_cast<std::size_t>(at - bytes)}) ||
      !makeRows(terminal, ""))
    return 0;
  const std::size_t end = above + terminal.rows;
  return above - (end > terminal.height ? end - terminal.height : 0) + 1;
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

Event wait(Terminal &terminal, int milliseconds) {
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
    signalfd_siginfo info;
    if (read(signals, &info, sizeof info) != sizeof info)
      return Event::failed;
    switch (terminal.signal = static_cast<int>(info.ssi_signo)) {
    case SIGCHLD:
    case SIGURG:
      continue;
    case SIGWINCH:
      return Event::resized;
    case SIGCONT:
      take(terminal, false);
      return Event::resumed;
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return Event::stop;
    }
    return Event::ended;
  }
}

std::size_t readTerminal(const Terminal &terminal, char *data, std::size_t size) {
  for (;;) {
    const ssize_t got = read(terminal.fd, data, size);
    if (got >= 0 || errno != EINTR)
      return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

bool moreInput(const Terminal &terminal) {
  pollfd in{terminal.fd, POLLIN, 0};
  return poll(&in, 1, 0) == 1;
}

void suspend(Terminal &terminal, bool group) {
  give(terminal, TCSETS);
  // The stop signal is let through for the stop, with whatever the process was started with.
  std::uint64_t during = previousMask & ~bit(SIGTSTP) & ~bit(SIGTTOU);
  setMask(SIG_SETMASK, &during, nullptr);
  kill(group ? 0 : getpid(), SIGTSTP);
  // Continued: in the background (bg), taking the terminal would fight the shell for it.
  pid_t foreground = 0;
  if (control(terminal.fd, TIOCGPGRP, &foreground) && foreground != getpgrp())
    kill(getpid(), SIGTTOU);
  const std::uint64_t after = previousMask | caught;
  setMask(SIG_SETMASK, &after, nullptr);
  take(terminal, true);
}

bool closeTerminal(Terminal &terminal, std::string_view last) {
  const bool wrote = writeTerminal(terminal, last);
  const bool restored = give(terminal, TCSETSF);
  release(terminal);
  return wrote && restored;
}

void endBy(int signal) {
  const std::uint64_t only = bit(signal);
  setMask(SIG_UNBLOCK, &only, nullptr);
  kill(getpid(), signal);
  // Only a signal whose default action was changed behind the picker's back gets here.
  _exit(128 + signal);
}
