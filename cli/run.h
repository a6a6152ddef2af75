#pragma once

#include "output.h"

// One run of the tool over an argument vector (element 0 is the invocation name), writing through
// `out`. Everything is flushed before it returns the exit status: 0 when a shortcode was found,
// exactly or by the loose search (-a), or the usage listing was shown; 1 when nothing was found or
// the output could not be written.
int run(int argc, const char *const argv[], Output &out);
