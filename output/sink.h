#pragma once

#include <cstddef>
#include <string_view>

// Where a filter writes: bytes gather in `buffer` and leave through `drain` once `blockSize` of
// them are there, so that output leaves in blocks of at least `blockSize` bytes, the last one
// perhaps shorter. The buffer holds `blockSize + sinkSlack` bytes: a filter's hot loop may write up
// to sinkSlack bytes past `size` before it checks whether a block is full.
inline constexpr std::size_t sinkSlack = 192;
struct Sink {
  char *buffer;
  std::size_t blockSize;
  // Writes all of the block; false when it could not.
  bool (*drain)(void *context, std::string_view block);
  void *context = nullptr;
  // Below blockSize between calls.
  std::size_t size = 0;
  // Once a drain has failed, later output is dropped and flush reports the failure.
  bool failed = false;
};

// Appends bytes after everything written so far.
void write(Sink &sink, std::string_view bytes);

// Drains what is gathered; true when every drain of this sink has succeeded.
bool flush(Sink &sink);
