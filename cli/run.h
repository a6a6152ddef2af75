#pragma once

#include <cstddef>

#include "output/output.h"

// Where a filter run reads its input: standard input for the process. A constant, like a Drain.
struct Input {
  // Reads up to `size` bytes into `data`: how many, 0 at the end of the input, or -1 when reading
  // failed.
  long (*read)(void *context, char *data, std::size_t size);
  // True when a read would wait for more input (null: never); output is flushed before such a
  // read, so that a filter between two programs passes each piece on as it comes.
  bool (*wouldWait)(void *context) = nullptr;
  void *context = nullptr;
  // The file descriptor read, when there is one (-1: none): a regular file never waits, and a big
  // one is converted on several threads.
  int file = -1;
  // The file descriptor that the output is written to, when there is one (-1: none): a filter
  // does not read the file that it writes.
  int outputFile = -1;
};

// One run of the tool over an argument vector (element 0 is the invocation name), writing through
// `out`; a usage error of the newer options writes its one line through `err`. Everything is
// flushed before it returns the exit status. A lookup gives 0 when a shortcode was found, exactly
// or by the loose search (-a), or the usage listing was shown, and 1 when nothing was found. A
// filter run (-emojize, -demojize) converts its plain words, joined by spaces and ended by a
// newline, or else all of `in`, and gives 0, or 1 when reading failed; where `in` is the regular
// file that the output goes to and has bytes left to read, it writes one line through `err`,
// nothing else, and gives 1. Any run gives 1 when the output could not be written.
//
// The search and the picker add the words and names of the user's languages (lang/locale.h): those
// of `-lang=L` where given (one that resolves to no language is a usage error, status 2), else
// those that `environment` ("NAME=value" strings, null-terminated; null for none) chooses.
int run(int argc, const char *const argv[], const Input &in, Output &out, Output &err,
        const char *const *environment = nullptr);
