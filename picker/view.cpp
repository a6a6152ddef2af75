#include "view.h"

#include <cstring>

#include "catalogue/catalogue.h"
#include "codemap/codemap.h"

using namespace std::literals;

namespace {

struct Writer {
  char *at;
  std::size_t used; // columns on the current row
  std::size_t width;
};

void put(Writer &w, std::string_view bytes) {
  std::memcpy(w.at, bytes.data(), bytes.size());
  w.at += bytes.size();
}

// The columns of the code point that starts at `c`; a continuation byte takes none of its own.
std::size_t columns(const char *c) {
  const auto lead = static_cast<unsigned char>(c[0]);
  if ((lead & 0xc0) == 0x80)
    return 0;
  if ((lead == 0xef && c[1] == '\xb8' && c[2] == '\x8f') || // U+FE0F
      (lead == 0xe2 && c[1] == '\x80' && c[2] == '\x8d'))   // U+200D
    return 0;
  return lead >= 0xf0 ? 2 : 1;
}

// Puts the code points of `text` from the first on, as long as they fit in the width.
void cut(Writer &w, std::string_view text) {
  std::size_t i = 0;
  for (std::size_t wide; i < text.size() && w.used + (wide = columns(&text[i])) <= w.width; ++i)
    w.used += wide;
  put(w, text.substr(0, i));
}

std::size_t totalColumns(std::string_view text) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    total += columns(&text[i]);
  return total;
}

void putRow(Writer &w, std::uint16_t emoji, bool selected) {
  put(w, "\r\n\x1b[K"sv);
  if (selected)
    put(w, "\x1b[7m"sv);
  // In a window of one column, nothing fits after the emoji that does not fit either.
  if (w.width >= 2)
    put(w, emojiSequence(emoji));
  w.used = 2;
  for (const std::uint16_t row : emojiKeys(emoji)) {
    cut(w, " "sv);
    // The key is its listing line's first word; the line's value is the emoji, already shown.
    const char *key = emojiCodeMap.listing.data() + emojiCodeMap.lines[row];
    std::size_t size = 0;
    while (key[size] != ' ')
      ++size;
    cut(w, {key, size});
  }
  cut(w, " "sv);
  cut(w, emojiName(emoji));
  if (selected)
    put(w, "\x1b[m"sv);
}

} // namespace

std::size_t drawFrame(const Model &model, const std::uint16_t *results, std::size_t width,
                      std::size_t height, char *frame) {
  Writer w{frame, 0, width};
  put(w, "\x1b[?25l\x1b[H"sv);
  const std::size_t rows = height - 1;
  std::size_t drawn = 0;
  if (model.count == 0 && rows > 0) {
    put(w, "\r\n\x1b[K"sv);
    cut(w, "no emoji found"sv);
    drawn = 1;
  }
  // Whole rows only, with room kept for the prompt, which comes last so that the terminal leaves
  // the cursor after it.
  constexpr std::size_t promptRoom = 2 * queryRoom;
  for (; drawn < rows && model.top + drawn < model.count &&
         w.at + rowRoom + promptRoom <= frame + frameRoom;
       ++drawn) {
    w.used = 0;
    putRow(w, results[model.top + drawn], model.top + drawn == model.selected);
  }
  if (drawn < rows)
    put(w, "\r\n\x1b[J"sv);
  w.used = 0;
  w.width = width - 1;
  put(w, "\x1b[H"sv);
  cut(w, "> "sv);
  // The query's end, as much of it as leaves the last column free, from a code point's start on.
  const std::size_t room = w.width > w.used ? w.width - w.used : 0;
  std::string_view query{model.query, model.querySize};
  for (std::size_t total = totalColumns(query);
       !query.empty() && (total > room || (query[0] & 0xc0) == 0x80); query.remove_prefix(1))
    total -= columns(query.data());
  cut(w, query);
  put(w, "\x1b[K\x1b[?25h"sv);
  return static_cast<std::size_t>(w.at - frame);
}
