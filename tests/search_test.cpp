// The search's folding of letters, its rules, and its score on the evaluation set.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "reference.h"
#include "search/fold.h"

namespace {

std::string folded(std::string_view text) {
  std::string out(maxFoldGrowth * text.size(), '\0');
  out.resize(foldText(text, out.data()));
  return out;
}

TEST(Fold, FoldsCaseAccentsAndLigaturesAsPeopleTypeThem) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Smile", "smile"},
      {"café", "cafe"},
      {"cafe\u0301", "cafe"}, // the accent typed apart from its letter
      {"Åland", "aland"},
      {"ÅLAND", "aland"},
      {"CURAÇAO", "curacao"},
      {"Türkiye", "turkiye"},
      {"ά", "α"},
      {"ΆΣΟΣ", "ασοσ"}, // and final sigma is sigma
      {"Ёлка", "елка"},
      {"й", "й"},
      {"и\u0306", "и\u0306"}, // a mark after a Cyrillic letter stays
      {"СЕРДЦЕ", "сердце"},
      {"Œuvre", "oeuvre"},
      {"Æble", "aeble"},
      {"Straße", "strasse"},
      {"ẞ", "ss"},
      {"Ørsted", "orsted"},
      {"Łódź", "lodz"},
      {"Đakovo", "dakovo"},
      {"İstanbul", "istanbul"},
      {"ǅ", "dz"},
      {"ﬁsh", "fish"},
      {"Ｔｏｋｙｏ", "tokyo"},
      {"Ⅻ", "ⅻ"}, // case, though not a letter
      {"Ⓐ", "ⓐ"},
      {"\U0001F600", "\U0001F600"},
      {"\xFF\xC3", "\xFF\xC3"},         // not UTF-8: bytes as they are
      {"\xC0\x80", "\xC0\x80"},         // an overlong form
      {"\xED\xA0\x80", "\xED\xA0\x80"}, // a surrogate
  };
  for (const auto &[text, expected] : cases) {
    EXPECT_EQ(folded(text), expected) << text;
    EXPECT_EQ(folded(folded(text)), folded(text)) << text;
  }
}

// Every code point folds as fold.inc says, which the generator made from Unicode's files; every
// code point it leaves out folds to itself.
TEST(Fold, EveryCodePointFoldsAsTheTableSays) {
  std::ifstream in(std::string(SEARCH_DIR) + "/fold.inc");
  std::string line;
  char32_t next = 0;
  std::size_t rows = 0;
  char out[8];
  const auto unchanged = [&](char32_t up_to) {
    for (; next < up_to; ++next) {
      if (next >= 0xD800 && next < 0xE000)
        continue;
      ASSERT_EQ(std::string(out, foldCodePoint(next, out)), reference::encode(next))
          << static_cast<unsigned>(next);
    }
  };
  while (std::getline(in, line)) {
    unsigned first, last, step;
    int delta;
    char text[64] = "";
    if (std::sscanf(line.c_str(), "{0x%X, 0x%X, %u, %d, \"%63[^\"]\"", &first, &last, &step, &delta,
                    text) < 4)
      continue;
    const bool hasText = line.find("nullptr") == std::string::npos;
    ++rows;
    unchanged(first);
    for (char32_t c = first; c <= last; ++c) {
      const std::string expected =
          (c - first) % step ? reference::encode(c)
          : hasText          ? std::string(text)
                    : reference::encode(static_cast<char32_t>(static_cast<int>(c) + delta));
      ASSERT_EQ(std::string(out, foldCodePoint(c, out)), expected) << static_cast<unsigned>(c);
    }
    next = last + 1;
  }
  EXPECT_GT(rows, 300u);
  unchanged(0x110000);
}

} // namespace
