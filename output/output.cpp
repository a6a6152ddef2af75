/*
 * Batches output: put fills a fixed array, which flush hands on and empties.
 */
#include "output.h"

void put(Output &out, std::string_view bytes) {
  if (bytes.empty())
    return;
  if (out.count == Output::capacity)
    flush(out);
  out.pending[out.count++] = bytes;
}

bool flush(Output &out) {
  if (out.count > 0 && !out.failed)
    out.failed = !out.drain->write(out.drain->context, std::span(out.pending.data(), out.count));
  // Emptied after a failure too, so that put's index stays below capacity.
  out.count = 0;
  return !out.failed;
}
