#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// What a run writes, gathered as a list of byte ranges and handed to `drain` together, so that a
// whole run leaves in one write call. Ranges are not copied: whatever is put must stay valid until
// the next flush (the run puts only string literals and table data, which live as long as the
// process).
//
// Where the pieces go is a constant of its own, so that the process keeps its pointers to code in
// read-only memory, apart from the state that a run writes.
struct Drain {
  // Writes every piece, in order; false when they could not all be written.
  bool (*write)(void *context, std::span<const std::string_view> pieces);
  void *context = nullptr;
};
struct Output {
  static constexpr std::size_t capacity = 64;

  const Drain *drain;
  std::size_t count = 0;
  // Once a drain has failed, later output is dropped and flush reports the failure.
  bool failed = false;
  std::array<std::string_view, capacity> pending{};
};

// Appends bytes after everything put so far; drains first when the list is full.
void put(Output &out, std::string_view bytes);

// Drains everything pending; true when every drain of this output has succeeded.
bool flush(Output &out);
