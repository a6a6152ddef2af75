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
  // Inline: the picker draws in `rows` rows below the cursor's row (DECSC saves where the cursor
  // was); otherwise on the alternate screen, whose rows are all the window's.
  bool inlineArea;
  std::size_t rows;
  std::size_t made; // inline: the rows made below the cursor, which rows never exceeds
  // The signal that ended the wait with Event::ended.
  int signal;
  // What sets the screen up, for the caller to write before the next frame, in the same write.
  std::string_view pending;
};

// Opens /dev/tty, blocks every signal but the ones a fault raises, which `wait` then takes in
// (a fault's signal gives the terminal back in a handler and ends the process by that signal),
// and takes the terminal: raw mode (keys come byte by byte, unechoed, Ctrl-C and CR included),
// mouse reports (SGR), automatic margins off, and the alternate screen, or inline the rows below
// the cursor, made by scrolling where the window has too few. False when there is no terminal or
// it cannot be set up; then everything is as it was. The bytes that set the alternate screen up
// are left in `pending`, as they are after suspend and Event::resumed.
bool openTerminal(Terminal &terminal, bool inlineArea);

// Reads the window's size into width, height and rows; 80 by 24 when the terminal does not tell.
// Inline, rows are 40% of the height, at least 6, fewer than the height, and no more than were
// made.
void readSize(Terminal &terminal);

// Inline, after the window changed size: erases from screen row `top`, where the picker's first row
// now is, to the screen's end, and makes the rows anew below the row above it (row 1 if there is
// none), as openTerminal did there for the new height, with the cursor's column in that row
// `column` (the window's last, if narrower). Gives the screen row of the picker's first row, or 0
// when a write failed.
std::size_t remakeRows(Terminal &terminal, std::size_t top, std::size_t column);

// Writes all of `bytes`; false when the terminal would not take them.
bool writeTerminal(const Terminal &terminal, std::string_view bytes);

enum class Event {
  input,   // there is input to read, or the terminal has hung up
  resized, // SIGWINCH
  stop,    // SIGTSTP, SIGTTIN, SIGTTOU: call suspend
  resumed, // SIGCONT after a stop the picker did not see (SIGSTOP): the terminal is taken again
  ended,   // any signal whose default action ends the process; its number is in `signal`
  timeout,
  failed,
};

// Waits for input or a signal, at most `milliseconds` (negative: without a limit). A signal
// outranks input, and signals come lowest number first. Signals that are ignored by default
// (SIGCHLD, SIGURG) are passed over.
Event wait(Terminal &terminal, int milliseconds);

// Reads the input there is, up to `size` bytes after an Event::input: how many, or 0 when the
// terminal has hung up or reading failed.
std::size_t readTerminal(const Terminal &terminal, char *data, std::size_t size);

// True when more input is waiting to be read now.
bool moreInput(const Terminal &terminal);

// Gives the terminal back as it was, stops the process (the whole process group for `group`:
// Ctrl-Z, as the terminal would have done), and once continued takes it again as openTerminal did,
// stopping once more if the process is not in the foreground then. The caller then draws everything
// anew.
void suspend(Terminal &terminal, bool group);

// Writes `last` (which may be empty), gives the terminal back (inline: erases the rows drawn and
// puts the cursor back where it was), with the cursor shown, automatic margins on and mouse
// reports off, puts back the modes saved when the terminal was opened (discarding input not yet
// read, so that keys meant for the picker never reach the shell), puts back the signal mask and
// closes the terminal. It does all of that even when a write fails, and then gives false.
bool closeTerminal(Terminal &terminal, std::string_view last);

// Ends the process by `signal`, as its default action does, once the terminal is closed.
[[noreturn]] void endBy(int signal);
