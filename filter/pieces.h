#pragma once

#include "filter.h"
#include "output/output.h"

// A big regular file converted on several threads. Both filters' rules hold across a newline (no
// candidate and no cluster spans one), so the file is cut into pieces of about a MiB that end at
// newlines; each thread reads one piece at a time (pread: no mapping, whose release on one thread
// would stop the others to flush their address translations), converts it from a fresh state, and
// the pieces are written in the file's order, each by whichever thread finds it next. Memory stays
// bounded whatever the file's size: per thread a MiB of input at most and the output of two pieces,
// held while an earlier piece is still being converted.

// When `file` is a regular file that holds at least a few MiB from its offset on, and more than
// one thread may run, converts it from there through the end of its last line, as a filter in the
// state `initial` would, writing through `out`, and moves the file's offset past what was
// converted; the caller converts the rest, the last line's tail and whatever is appended meanwhile,
// as a stream. Otherwise it converts nothing. `threads` is the setting of EMOJI_THREADS (null when
// it is unset): the number of threads where it is a number from 1 up, else as many as the
// processors this process may run on. Returns false when the file could not be read or a write
// failed.
bool convertInPieces(const Emojizer &initial, int file, const char *threads, Output &out);
bool convertInPieces(const Demojizer &initial, int file, const char *threads, Output &out);
