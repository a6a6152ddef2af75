#pragma once

#include <string_view>

#include "output/output.h"

// The interactive picker, on the terminal the process belongs to (/dev/tty), so that standard
// input and output stay free for the data. The query starts as `query`; the screen shows the
// search's results for it, one emoji a row, with one row selected. Enter writes the selected
// emoji's fully-qualified sequence and "\n" to `out` and gives 0 (with `copy`, it also goes to the
// terminal's clipboard, OSC 52); Esc, Ctrl-C, Ctrl-G, Enter on an empty result, SIGTERM and SIGHUP
// give 1 with nothing written, and so does a terminal that cannot be opened, at once. The terminal
// is restored on every way out.
int pick(std::string_view query, bool copy, Output &out);
