// libFuzzer target for the filters: the first byte picks the filter, the output block and how the
// input is cut into pieces, the rest is the text. Whatever the cut, and on every vector path, the
// output must be what the plain rules give.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filter/filter.h"
#include "filter/vector.h"
#include "tests/reference.h"

namespace {

bool append(void *context, std::string_view block) {
  static_cast<std::string *>(context)->append(block);
  return true;
}

// Each piece is fed from a heap copy of exactly its size, so that AddressSanitizer reports any
// read past it. The cuts fall at random points, drawn from the seed: some pieces a few bytes long,
// some whole blocks, so that every path meets a piece's end.
template <class Filter>
std::string filtered(std::string_view text, unsigned seed, bool whole, std::size_t block) {
  std::string out;
  std::vector<char> buffer(block + sinkSlack);
  Sink sink{buffer.data(), block, append, &out};
  Filter state;
  if constexpr (requires { state.tone; })
    state.tone = static_cast<unsigned char>(seed % 6);
  std::minstd_rand random(seed + 1);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t longest = std::size_t{1} << (random() % 14);
    const std::size_t size =
        whole ? text.size() : std::min(text.size() - at, 1 + random() % longest);
    const std::unique_ptr<char[]> piece(new char[size]);
    std::memcpy(piece.get(), text.data() + at, size);
    feed(state, {piece.get(), size}, sink);
    at += size;
  }
  finish(state, sink);
  flush(sink);
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
  const bool emojize = data[0] & 1, whole = data[0] & 0x40;
  const unsigned seed = data[0] >> 1 & 0x1F;
  // Blocks of 1 byte or of 64 KiB.
  const std::size_t block = data[0] & 0x80 ? 1 : 65536;
  // The seed picks the skin tone too.
  const std::string expected =
      emojize ? reference::emojize(text, seed % 6) : reference::demojize(text);
  // Every vector path this processor runs, the plain one included.
  for (VectorPath path :
       {VectorPath::plain, VectorPath::sse2, VectorPath::avx2, VectorPath::neon}) {
    if (!vectorPathRuns(path))
      continue;
    useVectorPath(path);
    const std::string got = emojize ? filtered<Emojizer>(text, seed, whole, block)
                                    : filtered<Demojizer>(text, seed, whole, block);
    if (got != expected)
      std::abort();
  }
  return 0;
}
