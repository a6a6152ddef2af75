#include "sink.h"

#include <algorithm>
#include <cstring>

void write(Sink &sink, std::string_view bytes) {
  while (!bytes.empty()) {
    // The slack past the block lets a short write in whole, so most writes are one copy.
    const std::size_t room = sink.blockSize + sinkSlack - sink.size;
    const std::size_t part = std::min(bytes.size(), room);
    std::memcpy(sink.buffer + sink.size, bytes.data(), part);
    sink.size += part;
    bytes.remove_prefix(part);
    if (sink.size >= sink.blockSize)
      flush(sink);
  }
}

bool flush(Sink &sink) {
  if (sink.size > 0 && !sink.failed)
    sink.failed = !sink.drain(sink.context, {sink.buffer, sink.size});
  sink.size = 0;
  return !sink.failed;
}
