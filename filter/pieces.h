#pragma once

#include "filter.h"
#include "output/output.h"

// A big regular file converted on several threads. Both filters' rules hold across a newline (no
// candidate and no cluster spans one), so the file is cut into pieces of about a MiB that end at
// newlines; each thread reads one piece at a time (pread: no mapping, whose release on one thread
// would stop the others to flush their address translations), converts it from a fresh state, and
// the pieces are written in the file's order, each by whichever thread finds it next. A line longer
// than a piece is one piece, converted by one thread a block at a time as a stream is, while the
// others wait for its end, where the next piece begins. Memory stays bounded whatever the file's
// size or its lines' length: per thread its input part and the output of two pieces, held while an
// earlier piece is still being converted.

// At most this many threads convert a file, whatever the setting or the processors: their memory,
// some 4 MiB a thread, then stays within 64 MiB.
inline constexpr unsigned maxFileThreads = 14;

// When `file` is a regular file that holds at least a few MiB from its offset on, and more than
// one thread may run, converts it from there, as a filter in the state `state` would, writing
// through `out`; then leaves in `state` and in the file's offset the filter's state and the place
// after what was converted, for the caller to go on with as a stream: the last line's tail, or the
// rest where a read came short (the file shrank) or failed, and whatever is appended meanwhile.
// So the stream meets the end, or the failure, as one thread would, and the bytes written are
// those that one stream gives. Otherwise it converts nothing. `threads` is the setting of
// EMOJI_THREADS (null when it is unset): the number of threads where it is a number from 1 up,
// else as many as the processors this process may run on; at most maxFileThreads either way.
// Returns false when a write failed.
bool convertInPieces(Emojizer &state, int file, const char *threads, Output &out);
bool convertInPieces(Demojizer &state, int file, const char *threads, Output &out);
