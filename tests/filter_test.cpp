#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/filter.h"
#include "reference.h"

namespace {

struct Drained {
  std::string bytes;
  std::vector<std::size_t> blocks;
  bool fail = false;
};

bool collect(void *context, std::string_view block) {
  auto &d = *static_cast<Drained *>(context);
  d.bytes.append(block);
  d.blocks.push_back(block.size());
  return !d.fail;
}

// Runs a filter over the pieces, with output blocks of blockSize bytes.
template <class Filter>
Drained filtered(const std::vector<std::string_view> &pieces, std::size_t blockSize = 65536) {
  Drained drained;
  std::vector<char> buffer(blockSize + sinkSlack);
  Sink sink{buffer.data(), blockSize, collect, &drained};
  Filter state;
  for (std::string_view piece : pieces)
    feed(state, piece, sink);
  finish(state, sink);
  flush(sink);
  return drained;
}

template <class Filter> std::string whole(std::string_view text) {
  return filtered<Filter>({text}).bytes;
}

// The text fed one byte at a time, and cut in two at every place.
template <class Filter>
void expectSameInPieces(std::string_view text, const std::string &expected) {
  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < text.size(); ++i)
    bytes.push_back(text.substr(i, 1));
  EXPECT_EQ(filtered<Filter>(bytes, 1).bytes, expected) << "byte by byte: " << text;
  for (std::size_t cut = 0; cut <= text.size(); ++cut)
    ASSERT_EQ(filtered<Filter>({text.substr(0, cut), text.substr(cut)}).bytes, expected)
        << "cut at " << cut << ": " << text;
}

// The filters take a shortcut through long stretches of text and the general way near the ends
// of a piece; plain text around a case sends it the short way, and pieces the general one. The
// byte that begins no code point ends a case as its end of input would: nothing joins it.
const std::string around(100, 'x'), after = "\xFF" + around;

template <class Filter>
void expectCases(std::initializer_list<std::pair<const char *, const char *>> cases) {
  for (const auto &[input, expected] : cases) {
    EXPECT_EQ(whole<Filter>(input), expected) << input;
    EXPECT_EQ(whole<Filter>(around + input + after), around + expected + after) << input;
    expectSameInPieces<Filter>(input, expected);
  }
}

TEST(Emojize, Cases) {
  expectCases<Emojizer>({
      {"10:30:smile:", "10:30\U0001F604"},
      {"::smile::", ":\U0001F604:"},
      {":smile::joy:", "\U0001F604\U0001F602"},
      {"x:smile:y", "x\U0001F604y"},
      {"a:b:c", "a\U0001F171\uFE0Fc"},
      {":octocat:", ":octocat:"},
      {":octocat:smile:", ":octocat\U0001F604"},
      {":+1: :-1: :100:", "\U0001F44D \U0001F44E \U0001F4AF"},
      {":Smile: :smile :smile", ":Smile: :smile :smile"},
      {":", ":"},
      {"", ""},
      {"no colon\r\n", "no colon\r\n"},
      {":south_georgia_south_sandwich_islands:", "\U0001F1EC\U0001F1F8"},
      {":south_georgia_south_sandwich_islands_:", ":south_georgia_south_sandwich_islands_:"},
      {"\xFF:smile:\xC3", "\xFF\U0001F604\xC3"},
      // Unicode's fully-qualified form, whatever U+FE0F the table's value holds.
      {":hole: :coffee: :man_pilot:", "\U0001F573\uFE0F \u2615 \U0001F468\u200D\u2708\uFE0F"},
  });
  // Bytes that a C string cannot hold.
  const std::string nul("a\0:joy:\0", 8);
  EXPECT_EQ(whole<Emojizer>(nul), std::string("a\0\U0001F602\0", 7));
}

TEST(Demojize, Cases) {
  expectCases<Demojizer>({
      {"\u2708\uFE0F", ":airplane:"},
      // A lone code point by its presentation: emoji by default, or asked for with U+FE0F.
      {"\u2615 \u2615\uFE0F \u2615\uFE0E", ":coffee: :coffee: \u2615\uFE0E"},
      {"\u2B50\u26A1\u2757", ":star::zap::exclamation:"},
      {"\u23F8 \u23F8\uFE0F", "\u23F8 :pause_button:"},
      {"\U0001F573 \U0001F573\uFE0F", "\U0001F573 :hole:"},
      {"\u2708 \u2708\uFE0E", "\u2708 \u2708\uFE0E"},
      {"\U0001F44D", ":+1:"},
      {"\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD"},
      {"\U0001F9D1\u200D\U0001F680", "\U0001F9D1\u200D\U0001F680"},
      {"\U0001F3F3\u200D\U0001F308 \U0001F3F3\uFE0F\u200D\U0001F308",
       ":rainbow_flag: :rainbow_flag:"},
      {"1\uFE0F\u20E3 1\u20E3 1", ":one: :one: 1"},
      {"\u00A9 \u00A9\uFE0F", "\u00A9 :copyright:"},
      {"\U0001F1FA\U0001F1F8\U0001F1EB\U0001F1F7", ":us::fr:"},
      {"\U0001F604\uFE0F", ":smile:"},
      {"\U0001F604\uFE0F\uFE0F\uFE0F\uFE0F", ":smile:"},
      {"\U0001F604\U0001F602", ":smile::joy:"},
      {"10:30 #\uFE0F\u20E3*\u20E3", "10:30 :hash::asterisk:"},
      {"\U0001F1FA", "\U0001F1FA"},
      {"\U0001F1FA\U0001F1F8\U0001F1EB", ":us:\U0001F1EB"},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", ":family_man_woman_girl:"},
      // A joiner with no code point after it joins nothing.
      {"\U0001F468\u200D", ":man:\u200D"},
      {"\U0001F468\u200D\xFF", ":man:\u200D\xFF"},
      {"\U0001F468\u200Da", "\U0001F468\u200Da"},
      {"\u200D\U0001F604", "\u200D:smile:"},
      {"\uFE0F\U0001F604", "\uFE0F:smile:"},
      {"\u26F9\uFE0F\u200D\u2640\uFE0F \u26F9\u200D\u2640",
       ":basketball_woman: :basketball_woman:"},
      // More code points than any value holds: the cluster stays whole.
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466\u200D\U0001F466",
       "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466\u200D\U0001F466"},
      {"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F",
       "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"},
      // Not UTF-8: overlong, surrogate, past U+10FFFF, cut short, a lone continuation byte.
      {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xF0\x9F\x98 \x80",
       "\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xF0\x9F\x98 \x80"},
      {"\xF0\x9F\x98\x84\xF0\x9F\x98", ":smile:\xF0\x9F\x98"},
      {"caf\u00E9 \r\n", "caf\u00E9 \r\n"},
  });
}

// Generated texts, against the plain versions of the rules: every key, plain words, times, and
// the emoji and a few awkward neighbours.
std::string corpus() {
  std::string text;
  int n = 0;
  walk(emojiCodeMap, [&](const Entry &e) {
    text.append(e.key).append(++n % 7 == 0 ? "\n" : " ");
    text.append(e.value).append(n % 5 == 0 ? "\uFE0F" : "").append(n % 11 == 0 ? "1" : " ");
    text.append(n % 13 == 0 ? "10:30" : "word").append(n % 17 == 0 ? "\u200D" : " ");
    return true;
  });
  return text;
}

TEST(Filters, AgreeWithThePlainRulesOnAWholeText) {
  const std::string text = corpus(), emojized = reference::emojize(text);
  EXPECT_EQ(whole<Emojizer>(text), emojized);
  EXPECT_EQ(whole<Demojizer>(text), reference::demojize(text));
  EXPECT_EQ(whole<Demojizer>(emojized), reference::demojize(emojized));
  // Pieces of a few awkward sizes, and blocks smaller than what one write holds.
  for (std::size_t size : {1, 7, 64, 100}) {
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < emojized.size(); at += size)
      pieces.push_back(std::string_view(emojized).substr(at, size));
    EXPECT_EQ(filtered<Demojizer>(pieces, size).bytes, reference::demojize(emojized)) << size;
    EXPECT_EQ(filtered<Emojizer>(pieces, size).bytes, reference::emojize(emojized)) << size;
  }
}

TEST(Filters, RoundTripGivesTheFirstKeyOfEachValue) {
  std::map<std::string_view, std::string_view> firstKey;
  walk(emojiCodeMap, [&](const Entry &e) {
    firstKey.emplace(e.value, e.key);
    return true;
  });
  std::string keys, expected;
  walk(emojiCodeMap, [&](const Entry &e) {
    if (!e.value.empty()) {
      keys.append(e.key).append(" ");
      expected.append(firstKey[e.value]).append(" ");
    }
    return true;
  });
  EXPECT_EQ(whole<Demojizer>(whole<Emojizer>(keys)), expected);
  EXPECT_EQ(whole<Demojizer>(":thumbsup: :shit: :uk:"), ":thumbsup: :shit: :uk:");
  EXPECT_EQ(whole<Demojizer>(whole<Emojizer>(":thumbsup: :shit: :uk:")), ":+1: :hankey: :gb:");
}

TEST(Filters, OutputLeavesInFullBlocks) {
  const std::string text = corpus();
  for (std::size_t block : {1, 5, 4096}) {
    const Drained d = filtered<Emojizer>({text}, block);
    ASSERT_FALSE(d.blocks.empty());
    for (std::size_t i = 0; i + 1 < d.blocks.size(); ++i)
      ASSERT_GE(d.blocks[i], block) << i;
  }
}

TEST(Filters, AFailedDrainStopsTheOutput) {
  Drained drained;
  drained.fail = true;
  char buffer[16 + sinkSlack];
  Sink sink{buffer, 16, collect, &drained};
  Emojizer state;
  feed(state, corpus(), sink);
  finish(state, sink);
  EXPECT_FALSE(flush(sink));
  EXPECT_EQ(drained.blocks.size(), 1u);
}

} // namespace
