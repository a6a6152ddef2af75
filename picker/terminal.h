#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

// The terminal the process belongs to, as the picker uses it. This is the only code that opens
// /dev/tty, changes its modes, reads its size, waits on it and takes signals.
struct Terminal {
  int fd;
  termios saved;
  std::size_t width, height;
};

// Opens /dev/tty, blocks SIGINT, SIGTERM, SIGHUP and SIGWINCH (wait takes them in), puts the
// terminal in raw mode (keys come byte by byte, unechoed, Ctrl-C and CR included), switches to the
// alternate screen with automatic margins off, and reads the size. False when there is no terminal
// or it cannot be set up; then everything is as it was.
bool openTerminal(Terminal &terminal);

// Reads the window's size into width and height; 80 by 24 when the terminal does not tell.
void readSize(Terminal &terminal);

// Writes all of `bytes`; false when the terminal would not take them.
bool writeTerminal(const Terminal &terminal, std::string_view bytes);

enum class Event {
  input,   // there is input to read, or the terminal has hung up
  resized, // SIGWINCH
  stopped, // SIGINT, SIGTERM or SIGHUP
  timeout,
  failed,
};

// Waits for input or one of the blocked signals, at most `milliseconds` (negative: without a
// limit). A quit signal outranks a resize, and a signal outranks input.
Event wait(const Terminal &terminal, int milliseconds);

// Reads the input there is, up to `size` bytes after an Event::input: how many, or 0 when the
// terminal has hung up or reading failed.
std::size_t readTerminal(const Terminal &terminal, char *data, std::size_t size);

// Writes `last` (which may be empty), leaves the alternate screen with the cursor shown and
// automatic margins on, puts back the modes saved when the terminal was opened (discarding input
// not yet read, so that keys meant for the picker never reach the shell), puts back the signal
// mask and closes the terminal. It does all of that even when a write fails, and then gives
// false.
bool closeTerminal(Terminal &terminal, std::string_view last);
