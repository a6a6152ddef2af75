#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Signals reach the wait through this pipe, as one byte each: the handler does nothing else, and
// the way out stays the same for every cause.
int signalPipe[2] = {-1, -1};

constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
struct sigaction previous[sizeof caught / sizeof *caught];

extern "C" void onSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t ignored = write(signalPipe[1], &byte, 1);
  errno = saved;
}

void closePipe() {
  for (int &fd : signalPipe) {
    close(fd);
    fd = -1;
  }
}

void restoreSignals() {
  for (std::size_t i = 0; i < sizeof caught / sizeof *caught; ++i)
    sigaction(caught[i], &previous[i], nullptr);
}

bool catchSignals() {
  if (pipe(signalPipe) != 0)
    return false;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < sizeof caught / sizeof *caught; ++i)
    sigaction(caught[i], &action, &previous[i]);
  return true;
}

bool setModes(int fd, int when, const termios &modes) {
  while (tcsetattr(fd, when, &modes) != 0)
    if (errno != EINTR)
      return false;
  return true;
}

} // namespace

bool openTerminal(Terminal &terminal) {
  terminal.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal.fd < 0)
    return false;
  if (tcgetattr(terminal.fd, &terminal.saved) != 0 || !catchSignals()) {
    close(terminal.fd);
    terminal.fd = -1;
    return false;
  }
  termios raw = terminal.saved;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | PARMRK);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Keys typed before the picker started stay: they are meant for it.
  if (!setModes(terminal.fd, TCSANOW, raw)) {
    restoreSignals();
    closePipe();
    close(terminal.fd);
    terminal.fd = -1;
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
  const bool known =
      ioctl(terminal.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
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
    pollfd watched[] = {{signalPipe[0], POLLIN, 0}, {terminal.fd, POLLIN, 0}};
    const int ready = poll(watched, 2, milliseconds);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0)
      return Event::failed;
    if (ready == 0)
      return Event::timeout;
    // One read takes what the pipe holds, or as much as fits; the rest waits for the next call.
    char signals[16];
    const ssize_t got = watched[0].revents ? read(signalPipe[0], signals, sizeof signals) : 0;
    for (ssize_t i = 0; i < got; ++i)
      if (signals[i] != SIGWINCH)
        return Event::stopped;
    if (got > 0)
      return Event::resized;
    if (watched[1].revents)
      return Event::input;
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
  const bool restored = setModes(terminal.fd, TCSAFLUSH, terminal.saved);
  restoreSignals();
  closePipe();
  close(terminal.fd);
  terminal.fd = -1;
  return wrote && restored;
}
