#pragma once

#include <cstddef>
#include <string_view>

#include "output/output.h"

// The desktop: typing a text into the focused window and putting it on the clipboard, through the
// tools the session has. `environment` ("NAME=value" strings, null-terminated; null for none) is
// where DISPLAY, WAYLAND_DISPLAY, PATH, EMOJI_TYPE and EMOJI_WINDOW come from. A tool is found on
// PATH and started by vfork and execve, never through a shell, in a session of its own, with the text
// as an argument or on a pipe of its own, /dev/null for its other standard streams, and none of
// the caller's other file descriptors; the caller waits for it a bounded time (a tool that takes
// longer is killed and has failed). An empty text is neither typed nor copied, and gives 0; a
// longer one is cut at maxDesktopText bytes.
inline constexpr std::size_t maxDesktopText = 4096;

// Types `text` into the focused window, with no newline: EMOJI_TYPE when set (a command and its
// arguments separated by spaces, given the text as its last argument); otherwise on Wayland
// (WAYLAND_DISPLAY) `wtype -s 50`, and on X11 (DISPLAY), or where wtype failed and DISPLAY is set,
// `xdotool type --clearmodifiers --delay 50`, after `windowactivate --sync` of EMOJI_WINDOW where
// that is a window number. Every tool runs with LC_ALL=C.UTF-8, since the text is UTF-8. Gives 0
// when a tool typed it; 2 with "emoji: -type needs wtype (Wayland) or xdotool (X11)" on `err` where
// EMOJI_TYPE is unset and neither could be started; else 1 with "emoji: -type: TOOL failed", the
// last tool tried (EMOJI_TYPE's first word, also where it names no executable).
int typeText(std::string_view text, const char *const *environment, Output &err);

// Puts `text` on the clipboard: the system's where a display is there (`wl-copy` on Wayland, then
// `xclip -selection clipboard` or `xsel -b -i` on X11), which the tool keeps serving after this
// process and its terminal are gone; else the terminal's, by OSC 52 to /dev/tty. Gives 0, or 1 with
// "emoji: -copy: no clipboard (wl-copy, xclip or xsel) and no terminal" on `err`.
int copyText(std::string_view text, const char *const *environment, Output &err);

// How a result leaves: -type, -copy, -n.
struct Delivery {
  bool type = false, copy = false, newline = true;
  const char *const *environment = nullptr;
};

// The result typed into the focused window instead of written to `out`, or written (with its
// newline unless -n) and also copied. Gives the exit status: 0, typeText's or copyText's failure,
// or 1 where `out` failed.
int deliver(std::string_view text, const Delivery &how, Output &out, Output &err);

// The first field of the first line that `read` gives (as a filter's input does: bytes, 0 at the
// end, -1 when reading failed): after any blanks, up to a space, tab, CR or newline, within
// maxDesktopText bytes and NUL-terminated; empty where there is none or reading failed. What -type
// and -copy act on given no word: a line of a menu or a file.
std::string_view firstField(long (*read)(void *context, char *data, std::size_t size),
                            void *context);
