#include "desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

// How long a tool may take, in milliseconds. Typing takes some milliseconds a key, so the typing
// tools get time for each byte as well.
constexpr int toolWait = 3000, typingWaitPerByte = 30;
// wtype waits before its first key, or the compositor may take it before the keymap (foot dropped
// the first key in 6 of 20 runs without it). xdotool types a key that the keymap lacks by mapping
// it to a spare key code, which the next key maps anew: the window must have read the key before
// that, or it reads another. Into xterm on a busy machine, 12 ms between keys gave the right text
// in 5 of 10 runs and 30 ms in 17 of 20, 50 ms in 20 of 20 (a family of 7 code points in 0.2 s).
constexpr const char *wtypeWait = "50";
constexpr const char *xdotoolDelay = "50";
constexpr const char *defaultPath = "/usr/local/bin:/bin:/usr/bin";
// Room for the environment handed on, a tool's path, and EMOJI_TYPE's words.
constexpr std::size_t environmentRoom = 4096, pathRoom = 4096, commandRoom = 1024,
                      commandWords = 32;
constexpr unsigned closeRangeCloexec = 1U << 2; // CLOSE_RANGE_CLOEXEC

const char *variable(const char *const *environment, std::string_view name) {
  for (const char *const *e = environment; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, name.data(), name.size()) == 0 && (*e)[name.size()] == '=')
      return *e + name.size() + 1;
  return nullptr;
}

bool set(const char *value) { return value != nullptr && *value != '\0'; }

// The executable for `name` in PATH's folders, as execvp finds it; a name with a slash as it is.
const char *find(const char *name, const char *path) {
  static char at[pathRoom];
  if (std::strchr(name, '/') != nullptr)
    return name;
  const std::size_t size = std::strlen(name);
  for (const char *folder = path; *folder != '\0';) {
    const char *end = std::strchr(folder, ':');
    end = end != nullptr ? end : folder + std::strlen(folder);
    const std::size_t length = static_cast<std::size_t>(end - folder);
    // An empty entry would mean the working directory: it is passed over.
    if (length > 0 && length + size + 2 <= sizeof at) {
      std::memcpy(at, folder, length);
      at[length] = '/';
      std::memcpy(at + length + 1, name, size + 1);
      if (access(at, X_OK) == 0)
        return at;
    }
    folder = *end != '\0' ? end + 1 : end;
  }
  return nullptr;
}

enum class Ran { missing, failed, done };

// Runs argv[0], found on PATH, with `input` as its standard input (-1: /dev/null), and waits for it
// at most `wait` milliseconds: done when it exits with status 0.
Ran run(const char *const argv[], const char *const *environment, int input, int wait) {
  const char *path = variable(environment, "PATH");
  const char *file = find(argv[0], path != nullptr ? path : defaultPath);
  if (file == nullptr)
    return Ran::missing;
  static const char *handedOn[environmentRoom + 2];
  std::size_t count = 0;
  for (const char *const *e = environment; e != nullptr && *e != nullptr && count < environmentRoom;
       ++e)
    if (std::strncmp(*e, "LC_ALL=", 7) != 0)
      handedOn[count++] = *e;
  handedOn[count++] = "LC_ALL=C.UTF-8";
  handedOn[count] = nullptr;
  // No descriptor but the three below reaches the tool, which may outlive this process: it would
  // hold a pipe that a caller waits on (Linux 5.11 on; an older kernel leaves them as they are).
  syscall(SYS_close_range, 3U, ~0U, closeRangeCloexec);
  // Children that the process ignores are reaped by the kernel, and could not be waited for.
  struct sigaction reaped {};
  reaped.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &reaped, nullptr);
  const pid_t pid = vfork();
  if (pid == 0) {
    // Only system calls until execve, as the child shares the caller's memory. A session of its
    // own, so that the terminal's hang-up does not end a clipboard tool that goes on serving; no
    // signal blocked, whatever the caller had.
    setsid();
    const std::uint64_t none = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    const int null = open("/dev/null", O_RDWR);
    dup2(input >= 0 ? input : null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO)
      close(null);
    execve(file, const_cast<char **>(argv), const_cast<char **>(handedOn));
    _exit(127);
  }
  for (int waited = 0; pid > 0; ++waited) {
    int status;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ran::done : Ran::failed;
    if (ended < 0 && errno != EINTR)
      break;
    if (waited >= wait) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    poll(nullptr, 0, 1);
  }
  return Ran::failed;
}

int failure(Output &err, std::initializer_list<std::string_view> pieces, int status) {
  for (std::string_view piece : pieces)
    put(err, piece);
  flush(err);
  return status;
}

// "emoji: -type: TOOL failed", status 1. A name from the environment goes to a terminal: its
// control bytes are shown as "?".
int failed(Output &err, const char *tool) {
  static char shown[commandRoom];
  std::size_t size = 0;
  for (const char *c = tool; *c != '\0' && size < sizeof shown; ++c)
    shown[size++] = static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F ? '?' : *c;
  return failure(err, {"emoji: -type: ", {shown, size}, " failed\n"}, 1);
}

// The text on a pipe of its own, whole before the tool starts: a tool that does not read can then
// neither block the write nor end the process through SIGPIPE.
bool give(std::string_view text, const char *const tool[], const char *const *environment) {
  // Non-blocking: the reading end too, which the tool finds full, then at its end.
  int ends[2];
  if (syscall(SYS_pipe2, ends, O_CLOEXEC | O_NONBLOCK) != 0)
    return false;
  const bool whole = write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(ends[1]);
  const bool given = whole && run(tool, environment, ends[0], toolWait) == Ran::done;
  close(ends[0]);
  return given;
}

// OSC 52: the terminal puts the text, in base64, on its clipboard ("c").
std::string_view osc52(std::string_view text, char *buffer) {
  constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::memcpy(buffer, "\x1b]52;c;", 7);
  char *at = buffer + 7;
  unsigned bits = 0;
  int held = 0;
  for (const char c : text) {
    bits = bits << 8 | static_cast<unsigned char>(c);
    for (held += 8; held >= 6;)
      *at++ = digits[bits >> (held -= 6) & 63];
  }
  if (held > 0)
    *at++ = digits[bits << (6 - held) & 63];
  while ((at - buffer - 7) % 4 != 0)
    *at++ = '=';
  *at++ = '\a';
  return {buffer, static_cast<std::size_t>(at - buffer)};
}

} // namespace

int typeText(std::string_view text, const char *const *environment, Output &err) {
  static char typed[maxDesktopText + 1];
  if (text.empty())
    return 0;
  const std::size_t size = text.size() < maxDesktopText ? text.size() : maxDesktopText;
  std::memcpy(typed, text.data(), size);
  typed[size] = '\0';
  const int wait = toolWait + typingWaitPerByte * static_cast<int>(size);
  const char *tried = nullptr;
  if (const char *command = variable(environment, "EMOJI_TYPE"); set(command)) {
    // Its words, split at spaces, then the text; it replaces the others, found or not.
    static char words[commandRoom];
    static const char *argv[commandWords + 2];
    std::size_t count = 0;
    std::size_t length = 0;
    for (; length < sizeof words - 1 && command[length] != '\0'; ++length)
      words[length] = command[length] == ' ' ? '\0' : command[length];
    words[length] = '\0';
    for (std::size_t i = 0; i < length && count < commandWords; ++i)
      if (words[i] != '\0' && (i == 0 || words[i - 1] == '\0'))
        argv[count++] = words + i;
    if (count > 0) {
      argv[count] = typed;
      argv[count + 1] = nullptr;
      if (run(argv, environment, -1, wait) == Ran::done)
        return 0;
      return failed(err, argv[0]);
    }
  }
  if (set(variable(environment, "WAYLAND_DISPLAY"))) {
    const char *const argv[] = {"wtype", "-s", wtypeWait, typed, nullptr};
    const Ran ran = run(argv, environment, -1, wait);
    if (ran == Ran::done)
      return 0;
    tried = ran == Ran::failed ? "wtype" : nullptr;
  }
  if (set(variable(environment, "DISPLAY"))) {
    // The window to type into first, where it is a number: xdotool would take another word, such as
    // "%1" or an option, for something else.
    const char *window = variable(environment, "EMOJI_WINDOW");
    const char *argv[] = {"xdotool",          "windowactivate", "--sync",     window, "type",
                          "--clearmodifiers", "--delay",        xdotoolDelay, typed,  nullptr};
    const char **command = argv;
    bool number = set(window);
    for (const char *c = window; number && *c != '\0'; ++c)
      number = *c >= '0' && *c <= '9';
    if (!number)
      (command = argv + 3)[0] = "xdotool";
    const Ran ran = run(command, environment, -1, wait);
    if (ran == Ran::done)
      return 0;
    tried = ran == Ran::failed ? "xdotool" : tried;
  }
  if (tried == nullptr)
    return failure(err, {"emoji: -type needs wtype (Wayland) or xdotool (X11)\n"}, 2);
  return failed(err, tried);
}

int copyText(std::string_view text, const char *const *environment, Output &err) {
  if (text.empty())
    return 0;
  text = {text.data(), text.size() < maxDesktopText ? text.size() : maxDesktopText};
  static const char *const wlCopy[] = {"wl-copy", nullptr};
  static const char *const xclip[] = {"xclip", "-selection", "clipboard", nullptr};
  static const char *const xsel[] = {"xsel", "-b", "-i", nullptr};
  const bool wayland = set(variable(environment, "WAYLAND_DISPLAY"));
  const bool x11 = set(variable(environment, "DISPLAY"));
  if ((wayland && give(text, wlCopy, environment)) ||
      (x11 && (give(text, xclip, environment) || give(text, xsel, environment))))
    return 0;
  static char osc[maxDesktopText * 4 / 3 + 16];
  const std::string_view bytes = osc52(text, osc);
  const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  const bool sent =
      tty >= 0 && write(tty, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (tty >= 0)
    close(tty);
  if (sent)
    return 0;
  return failure(err, {"emoji: -copy: no clipboard (wl-copy, xclip or xsel) and no terminal\n"}, 1);
}

int deliver(std::string_view text, const Delivery &how, Output &out, Output &err) {
  const int copied = how.copy ? copyText(text, how.environment, err) : 0;
  if (how.type) {
    const int typed = typeText(text, how.environment, err);
    return typed != 0 ? typed : copied;
  }
  put(out, text);
  if (how.newline)
    put(out, "\n");
  return flush(out) ? copied : 1;
}

std::string_view firstField(long (*read)(void *, char *, std::size_t), void *context) {
  static char line[maxDesktopText + 1];
  std::size_t size = 0;
  for (long got = 1; got > 0 && size < maxDesktopText && !std::memchr(line, '\n', size);) {
    got = read(context, line + size, maxDesktopText - size);
    if (got < 0)
      return {};
    size += static_cast<std::size_t>(got);
  }
  std::size_t start = 0, end;
  while (start < size && (line[start] == ' ' || line[start] == '\t'))
    ++start;
  for (end = start; end < size && std::strchr(" \t\r\n", line[end]) == nullptr;)
    ++end;
  line[end] = '\0';
  return {line + start, end - start};
}
