// libFuzzer target for the filters: the first byte picks the filter and how the input is cut into
// pieces, the rest is the text. Whatever the cut, the output must be what the plain rules give.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "filter/filter.h"
#include "tests/reference.h"

namespace {

bool append(void *context, std::string_view block) {
  static_cast<std::string *>(context)->append(block);
  return true;
}

template <class Filter>
std::string filtered(std::string_view text, std::size_t piece, std::size_t block) {
  std::string out;
  std::vector<char> buffer(block + sinkSlack);
  Sink sink{buffer.data(), block, append, &out};
  Filter state;
  for (std::size_t at = 0; at < text.size(); at += piece)
    feed(state, text.substr(at, piece), sink);
  finish(state, sink);
  flush(sink);
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
  // Pieces of 1 to 64 bytes, or the text whole; blocks of 1 byte or of 64 KiB.
  const std::size_t piece = data[0] & 0x40 ? text.size() + 1 : (data[0] & 0x3F) + 1;
  const std::size_t block = data[0] & 0x80 ? 1 : 65536;
  const bool emojize = data[0] & 1;
  const std::string got =
      emojize ? filtered<Emojizer>(text, piece, block) : filtered<Demojizer>(text, piece, block);
  if (got != (emojize ? reference::emojize(text) : reference::demojize(text)))
    std::abort();
  return 0;
}
