// The ground floor's text rules: UTF-8 both ways, strict and for display; the emoji's own code
// points as bytes; the variable-length numbers; the bit set; and the folding of letters.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "reference.h"
#include "text/bits.h"
#include "text/emoji.h"
#include "text/fold.h"
#include "text/utf8.h"
#include "text/varint.h"

namespace {

const unsigned char *bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char *>(text.data());
}

// Each byte pattern with what the strict decoder says of its start (the size of its first
// character; 0: the first byte begins none; -1: cut short by the end) and the characters the lax
// decoder reads from it, one byte each for every byte that begins none.
struct Pattern {
  std::string text;
  int strict;
  std::u32string lax;
};
const Pattern patterns[] = {
    {"A", 1, U"A"},
    {std::string("\0", 1), 1, std::u32string(1, U'\0')},
    {"\x7F", 1, U"\x7F"},
    {"\xC2\x80", 2, U"\u0080"},
    {"\xC3\xA9!", 2, U"é!"},
    {"\xDF\xBF", 2, U"\u07FF"},
    {"\xE0\xA0\x80", 3, U"\u0800"},
    {"\xED\x9F\xBF", 3, U"\uD7FF"},
    {"\xEE\x80\x80", 3, U"\uE000"},
    {"\xEF\xBF\xBF", 3, U"\uFFFF"},
    {"\xF0\x90\x80\x80", 4, U"\U00010000"},
    {"\xF0\x9F\x98\x84", 4, U"\U0001F604"},
    {"\xF4\x8F\xBF\xBF", 4, U"\U0010FFFF"},
    // A continuation byte alone, and lead bytes that no well-formed sequence has.
    {"\x80", 0, U"\uFFFD"},
    {"\xBF!", 0, U"\uFFFD!"},
    {"\xC0\x80", 0, U"\uFFFD\uFFFD"}, // U+0000, overlong
    {"\xC1\xBF", 0, U"\uFFFD\uFFFD"},
    {"\xF5\x80\x80\x80", 0, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"\xF8\x88\x80\x80", 0, U"\uFFFD\uFFFD\uFFFD\uFFFD"}, // U+8000 in an old five-byte form
    {"\xFC\x84\x80\x80\x80\x80", 0, std::u32string(6, U'\uFFFD')},
    {"\xFE\xFF", 0, U"\uFFFD\uFFFD"},
    // A second byte out of its lead's range: overlong, surrogate, past U+10FFFF.
    {"\xE0\x80\x80", 0, U"\uFFFD\uFFFD\uFFFD"},
    {"\xE0\x9F\xBF", 0, U"\uFFFD\uFFFD\uFFFD"},
    {"\xED\xA0\x80", 0, U"\uFFFD\uFFFD\uFFFD"}, // U+D800
    {"\xED\xBF\xBF", 0, U"\uFFFD\uFFFD\uFFFD"},
    {"\xF0\x80\x80\x80", 0, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"\xF0\x8F\xBF\xBF", 0, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"\xF4\x90\x80\x80", 0, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    // Cut short by a byte that cannot continue it, or by the end.
    {"\xE2\x82!", 0, U"\uFFFD\uFFFD!"},
    {"\xF0\x9F\x98!", 0, U"\uFFFD\uFFFD\uFFFD!"},
    {"\xC3\xC3\xA9", 0, U"\uFFFDé"},
    {"\xC3", -1, U"\uFFFD"},
    {"\xE2\x82", -1, U"\uFFFD\uFFFD"},
    {"\xF0\x9F\x98", -1, U"\uFFFD\uFFFD\uFFFD"},
};

TEST(Utf8, EachBytePatternDecodesAsItsContractSays) {
  for (const Pattern &p : patterns) {
    SCOPED_TRACE(testing::PrintToString(p.text));
    const int size = utf8::sequenceAt(bytes(p.text), bytes(p.text) + p.text.size());
    EXPECT_EQ(size, p.strict);
    EXPECT_EQ(characterSize(p.text), static_cast<std::size_t>(size > 0 ? size : 0));
    if (size > 0) {
      EXPECT_EQ(utf8::decode(bytes(p.text), size), p.lax[0]);
    }
    // The word-wise form agrees on every sequence of 2 to 4 bytes, padded as its callers pad.
    if (static_cast<unsigned char>(p.text[0]) >= 0x80) {
      const std::string padded = p.text + std::string(4, '\0');
      const utf8::Point point = utf8::pointAt(bytes(padded));
      EXPECT_EQ(point.size, static_cast<std::size_t>(size > 0 ? size : 0));
      if (point.size > 0) {
        EXPECT_EQ(point.c, p.lax[0]);
      }
    }
    std::u32string lax;
    std::size_t taken = 0;
    for (std::string_view rest = p.text; !rest.empty();) {
      std::size_t step;
      lax += utf8::decodeLax(rest, step);
      ASSERT_GE(step, 1u);
      rest.remove_prefix(step);
      taken += step;
    }
    EXPECT_EQ(lax, p.lax);
    EXPECT_EQ(taken, p.text.size());
  }
}

// Every code point: the encoder writes Unicode's form of it, which each decoder reads back, and
// which the emoji byte tests tell apart exactly where the code point is theirs.
TEST(Utf8, EveryCodePointRoundTrips) {
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c < 0xE000)
      continue;
    char out[utf8::maxSize + 4] = {};
    const std::size_t size = utf8::encode(c, out);
    const std::string_view text(out, size);
    ASSERT_EQ(text, reference::encode(c)) << static_cast<unsigned>(c);
    ASSERT_EQ(utf8::sequenceAt(bytes(text), bytes(text) + size), static_cast<int>(size));
    ASSERT_EQ(utf8::decode(bytes(text), static_cast<int>(size)), c);
    std::size_t laxSize;
    ASSERT_EQ(utf8::decodeLax(text, laxSize), c);
    ASSERT_EQ(laxSize, size);
    if (size > 1) {
      const utf8::Point point = utf8::pointAt(bytes(text));
      ASSERT_EQ(point.c, c);
      ASSERT_EQ(point.size, size);
    }
    ASSERT_EQ(isSelectorAt(text, 0), c == 0xFE0F);
    ASSERT_EQ(skinToneAt(text, 0), c >= 0x1F3FB && c <= 0x1F3FF ? c - 0x1F3FA : 0);
    ASSERT_EQ(isSkinTone(c), c >= 0x1F3FB && c <= 0x1F3FF);
    ASSERT_EQ(isPersonAt(text, 0), (c >= 0x1F466 && c <= 0x1F469) || c == 0x1F9D1);
  }
}

TEST(EmojiBytes, TonesSelectorsAndPersonsWithinAText) {
  const std::string thumbs = "\U0001F44D\U0001F3FD"; // 👍🏽
  EXPECT_EQ(skinToneAt(thumbs, 4), 3u);
  EXPECT_EQ(skinToneAt(thumbs.substr(0, 7), 4), 0u); // cut short
  for (unsigned tone = 1; tone <= skinToneCount; ++tone) {
    char out[skinToneSize];
    EXPECT_EQ(std::string(out, putSkinTone(out, tone) - out), reference::encode(0x1F3FA + tone));
  }
  const std::string heart = "\uFE0F\u2764\uFE0F\uFE0F"; // selectors around ❤
  EXPECT_EQ(skipSelectors(heart, 0), 3u);
  EXPECT_EQ(skipSelectors(heart, 6), heart.size());
  EXPECT_FALSE(isSelectorAt(heart.substr(0, 2), 0));
  EXPECT_EQ(zeroWidthJoinerBytes, reference::encode(zeroWidthJoiner));
  EXPECT_EQ(emojiSelectorBytes, reference::encode(emojiSelector));
  EXPECT_FALSE(isPersonAt("\U0001F469", 1));
  EXPECT_FALSE(isPersonAt(std::string("\U0001F469").substr(0, 3), 0));
}

TEST(Varint, NumbersRoundTripAndDamageIsCaught) {
  const std::pair<std::uint32_t, std::size_t> numbers[] = {
      {0, 1},
      {1, 1},
      {127, 1},
      {128, 2},
      {16383, 2},
      {16384, 3},
      {(1u << 21) - 1, 3},
      {1u << 21, 4},
      {(1u << 28) - 1, 4},
      {1u << 28, 5},
      {UINT32_MAX, 5},
  };
  for (const auto &[number, expected] : numbers) {
    SCOPED_TRACE(number);
    unsigned char stream[2 * varint::maxSize];
    const std::size_t size = varint::write(number, stream);
    ASSERT_EQ(size, expected);
    varint::write(7, stream + size); // a number after it, which no reader may take in
    std::size_t at = 0;
    EXPECT_EQ(varint::read(stream, at), number);
    EXPECT_EQ(at, size);
    at = 0;
    varint::skip(stream, at);
    EXPECT_EQ(at, size);
    std::uint32_t read = 0;
    at = 0;
    EXPECT_TRUE(varint::readChecked(stream, at, size + 1, read));
    EXPECT_EQ(read, number);
    EXPECT_EQ(at, size);
    // Cut short by the end.
    at = 0;
    EXPECT_FALSE(varint::readChecked(stream, at, size - 1, read));
  }
  // Longer than any number of 32 bits.
  const unsigned char endless[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
  std::size_t at = 0;
  std::uint32_t read;
  EXPECT_FALSE(varint::readChecked(endless, at, sizeof endless, read));
}

TEST(BitSet, NamedOperations) {
  using Set = BitSet<130>;
  constexpr Set every = Set::every();
  std::vector<std::size_t> all;
  every.forEach([&](std::size_t i) { all.push_back(i); });
  ASSERT_EQ(all.size(), 130u);
  EXPECT_EQ(all.front(), 0u);
  EXPECT_EQ(all.back(), 129u);
  EXPECT_EQ(every.words[2], 3u); // nothing past the last number
  Set a, b;
  EXPECT_TRUE(a.empty());
  for (std::size_t i : {0, 63, 64, 129})
    a.add(i);
  for (std::size_t i : {1, 64, 129})
    b.add(i);
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(a.has(63) && a.has(64) && !a.has(65));
  Set both = a, either = a;
  both.intersect(b);
  either.unite(b);
  std::vector<std::size_t> inBoth, inEither;
  both.forEach([&](std::size_t i) { inBoth.push_back(i); });
  either.forEach([&](std::size_t i) { inEither.push_back(i); });
  EXPECT_EQ(inBoth, (std::vector<std::size_t>{64, 129}));
  EXPECT_EQ(inEither, (std::vector<std::size_t>{0, 1, 63, 64, 129}));
  EXPECT_NE(a, b);
  b.unite(a);
  EXPECT_EQ(b, either);
}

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
  std::ifstream in(std::string(TEXT_DIR) + "/fold.inc");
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
