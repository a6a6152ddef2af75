#pragma once

#include "filter.h"

// The bulk of demojize: most of a text, taken 64 bytes at a time.

namespace demojize {

// Builds the windows' tables, once: later calls return at once. Not safe on two threads at once,
// so a run that demojizes on several threads calls it before they start (prepare in filter.h).
void buildTables();

// The bulk of a piece, while no cluster is open: windows of 64 bytes whose short clusters, and
// values as the listing holds them, are taken from the window's marks and tables; longer runs
// without an emoji lead byte a vector at a time; other clusters that end within 48 bytes cut and
// looked up in place. Longer clusters go through the state machine. Builds the tables where they
// are not yet built. Returns where too few bytes are left for that.
const unsigned char *bulk(Demojizer &state, const unsigned char *p, const unsigned char *end,
                          Sink &out);

} // namespace demojize
