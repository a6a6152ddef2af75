#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "filter/filter.h"
#include "filter/pieces.h"
#include "filter/vector.h"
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

// Runs a filter over the pieces, with output blocks of blockSize bytes. Each piece is fed from a
// copy followed by bytes that begin no code point, so that a filter reading past its piece gives
// itself away.
template <class Filter>
Drained filtered(const std::vector<std::string_view> &pieces, std::size_t blockSize = 65536) {
  Drained drained;
  std::vector<char> buffer(blockSize + sinkSlack);
  Sink sink{buffer.data(), blockSize, collect, &drained};
  Filter state;
  for (std::string_view piece : pieces) {
    std::string copy = std::string(piece) + std::string(128, '\xFF');
    feed(state, std::string_view(copy).substr(0, piece.size()), sink);
  }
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

// Each vector path that this processor runs: the filters must give what the plain rules give on
// every one of them.
class EveryPath : public testing::TestWithParam<VectorPath> {
protected:
  void SetUp() override {
    if (!vectorPathRuns(GetParam()))
      GTEST_SKIP() << "not on this processor";
    useVectorPath(GetParam());
  }
  void TearDown() override { useVectorPath(before); }
  const VectorPath before = vectorPath();
};
std::string pathName(const testing::TestParamInfo<VectorPath> &info) {
  constexpr const char *names[] = {"plain", "sse2", "avx2", "neon"};
  return names[static_cast<int>(info.param)];
}
INSTANTIATE_TEST_SUITE_P(Paths, EveryPath,
                         testing::Values(VectorPath::plain, VectorPath::sse2, VectorPath::avx2,
                                         VectorPath::neon),
                         pathName);

template <class Filter>
void expectCases(std::initializer_list<std::pair<const char *, const char *>> cases) {
  for (const auto &[input, expected] : cases) {
    EXPECT_EQ(whole<Filter>(input), expected) << input;
    EXPECT_EQ(whole<Filter>(around + input + after), around + expected + after) << input;
    expectSameInPieces<Filter>(input, expected);
  }
}

TEST_P(EveryPath, EmojizeCases) {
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
      // Every set's names, classic's first; a set's toned names; Discord's toned form of any
      // name whose emoji takes a tone; Slack's only after a name without a tone of its own.
      {":pleading_face: :flag-us: :running_man:", "\U0001F97A \U0001F1FA\U0001F1F8 \U0001F3C3"},
      {"a:thumbsup_tone3:b", "a\U0001F44D\U0001F3FDb"},
      {":raising_hand_man_tone3::v_tone2:",
       "\U0001F64B\U0001F3FD\u200D\u2642\uFE0F\u270C\U0001F3FC"},
      {":smile_tone2: :v_tone6: :v_tone0: :_tone3:", ":smile_tone2: :v_tone6: :v_tone0: :_tone3:"},
      {":thumbsup_tone1::skin-tone-3: :+1::skin-tone-3:",
       "\U0001F44D\U0001F3FB:skin-tone-3: \U0001F44D\U0001F3FC"},
      {":handshake_tone1_tone5:", "\U0001FAF1\U0001F3FB\u200D\U0001FAF2\U0001F3FF"},
      // Names up to 78 bytes with their colons, and none longer.
      {"x:couple_with_heart_person_person_medium_light_skin_tone_medium_dark_skin_tone:y",
       "x\U0001F9D1\U0001F3FC\u200D\u2764\uFE0F\u200D\U0001F9D1\U0001F3FEy"},
      {":couple_with_heart_person_person_medium_light_skin_tone_medium_dark_skin_tonex:",
       ":couple_with_heart_person_person_medium_light_skin_tone_medium_dark_skin_tonex:"},
      // Lone modifiers, components and regional indicators name no emoji.
      {":skin-tone-3: :tone3: :light_skin_tone: :red_hair: :regional_indicator_a:",
       ":skin-tone-3: :tone3: :light_skin_tone: :red_hair: :regional_indicator_a:"},
  });
  // Bytes that a C string cannot hold.
  const std::string nul("a\0:joy:\0", 8);
  EXPECT_EQ(whole<Emojizer>(nul), std::string("a\0\U0001F602\0", 7));
}

TEST_P(EveryPath, DemojizeCases) {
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
      {"\uFE0F \uFE0F\uFE0F x", "\uFE0F \uFE0F\uFE0F x"},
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
      // Nothing joins across a control character, a joiner before a newline included.
      {"\U0001F469\u200D\n\u200D\U0001F469", ":woman:\u200D\n\u200D:woman:"},
      {"\U0001F469\u200D\r\n\U0001F469\u200D\u0085", ":woman:\u200D\r\n:woman:\u200D\u0085"},
      {"\u0085\uFE0F\U0001F604 1\n\u20E3", "\u0085\uFE0F:smile: 1\n\u20E3"},
      // Code points that begin no emoji may still begin a cluster that holds one.
      {"caf\u00E9\u200D\U0001F469 \u00E9\uFE0F\U0001F604",
       "caf\u00E9\u200D\U0001F469 \u00E9\uFE0F:smile:"},
      {"\u65E5\u672C\u200D\U0001F469\u65E5\U0001F469", "\u65E5\u672C\u200D\U0001F469\u65E5:woman:"},
      {"\u043C\u0438\u0440 #\u20E3 \U0010FFFF\uFE0F\u20E3\xA9\uFE0F",
       "\u043C\u0438\u0440 :hash: \U0010FFFF\uFE0F\u20E3\xA9\uFE0F"},
  });
}

std::string utf8(char32_t c) {
  if (c < 0x10000)
    return {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
  return {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
          static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
}

// Every code point of U+2000..U+2FFF and U+1F000..U+1FFFF, where nearly every emoji is, alone,
// with U+FE0F, with a tone and before a joiner: the bulk takes the lone ones from a table and
// cuts the rest, and all must give what the rules give.
TEST_P(EveryPath, DemojizeEveryCodePointOfThePlane) {
  std::string text;
  for (char32_t first : {0x2000, 0x1F000})
    for (char32_t c = first; c < first + 0x1000; ++c) {
      const std::string point = utf8(c);
      text += point + " " + point + "\uFE0F x" + point + "\U0001F3FD." + point + "\u200D\u2640 ";
    }
  EXPECT_EQ(whole<Demojizer>(text), reference::demojize(text));
}

// Clusters at every place of a 64-byte window, after a space or a keycap base and before ASCII
// or more of a cluster: a lone code point, a flag or a longer value is taken whole only when ASCII
// ends it, and a longer value only as the listing holds it.
TEST_P(EveryPath, DemojizeAtEveryPlaceOfAWindow) {
  for (const char *cluster :
       {"\U0001F604", "\u2615", "\u2708\uFE0F", "\U0001F573\uFE0F", "\U0001F44D\U0001F3FD",
        "\u261D\U0001F3FD", "\U0001F604\uFE0F\uFE0F", "\U0001F1FA\U0001F1F8", "\u20E3",
        "\U0001F468\u200D\U0001F469", "\U0001F3F3\uFE0F\u200D\U0001F308",
        "\U0001F3F3\u200D\U0001F308", "\U0001F469\u200D\U0001F527\u200D\U0001F469"}) {
    for (std::size_t place = 0; place < 140; ++place) {
      for (const char *before : {" ", "#"}) {
        std::string text = std::string(place, 'a') + before + cluster + "b" + cluster + cluster;
        text += " " + text + std::string(130, 'c');
        ASSERT_EQ(whole<Demojizer>(text), reference::demojize(text)) << text;
      }
    }
  }
}

// A cluster of 50 bytes, longer than the bulk cuts in place, whose last code point straddles the
// end of a 64 KiB read: it stays whole, however the input is cut.
TEST_P(EveryPath, DemojizeALongClusterAtTheEndOfARead) {
  std::string cluster = "\U0001F44D";
  for (int i = 0; i < 14; ++i)
    cluster += "\uFE0F";
  cluster += "\U0001F3FD end\n";
  const std::string text = std::string(65487, 'a') + cluster;
  const std::string_view view = text;
  EXPECT_EQ(filtered<Demojizer>({view.substr(0, 65536), view.substr(65536)}).bytes, text);
  const std::string tail = std::string(80, 'a') + cluster;
  expectSameInPieces<Demojizer>(tail, tail);
}

// A keycap base before a byte that begins no emoji, near the end of the input or of an output
// block, where the bulk path hands over to the general one: it once looped there for ever.
TEST_P(EveryPath, DemojizeAKeycapBaseBeforeAStrayByteNearAnEnd) {
  for (const char *stray : {"1\xC3", "#\xC3\xA9", "9\xE2\x82\xAC"})
    for (std::size_t before = 0; before < 80; ++before)
      for (std::size_t after = 0; after < 24; ++after) {
        const std::string text = std::string(before, 'a') + stray + std::string(after, 'b');
        EXPECT_EQ(whole<Demojizer>(text), text);
        for (std::size_t block : {before + 1, before + 2, std::size_t{16}})
          EXPECT_EQ(filtered<Demojizer>({text}, block).bytes, text);
      }
  // Far from the end, with a byte of room left in the block, after a byte that begins no code
  // point: the bulk once stood still there.
  const std::string text = "\xF0"
                           "0\x91\xBB" +
                           std::string(200, 'b');
  for (std::size_t block = 1; block < 4; ++block)
    EXPECT_EQ(filtered<Demojizer>({text}, block).bytes, text);
}

// An emojizer that writes in a skin tone.
template <unsigned Tone> struct TonedEmojizer : Emojizer {
  TonedEmojizer() { tone = Tone; }
};

// Slack's ":skin-tone-N:" right after a shortcode whose emoji takes a tone gives it that tone,
// whatever tone the run asks for; anywhere else it is text.
TEST_P(EveryPath, EmojizeInASkinTone) {
  expectCases<Emojizer>({
      {":wave::skin-tone-3:", "\U0001F44B\U0001F3FC"},
      {":+1::skin-tone-6: :smile::skin-tone-2:", "\U0001F44D\U0001F3FF \U0001F604:skin-tone-2:"},
      {":skin-tone-3: x:skin-tone-2:", ":skin-tone-3: x:skin-tone-2:"},
      {":wave::skin-tone-7: :wave::skin-tone-1:",
       "\U0001F44B:skin-tone-7: \U0001F44B:skin-tone-1:"},
      {":wave::skin-tone-2::skin-tone-3:", "\U0001F44B\U0001F3FB:skin-tone-3:"},
      {":wave::skin-tone-3::wave: :wave::Skin-tone-3:",
       "\U0001F44B\U0001F3FC\U0001F44B \U0001F44B:Skin-tone-3:"},
      {":wave::ski: :wave::skin-tone-", "\U0001F44B\U0001F3BF \U0001F44B:skin-tone-"},
      {":wave::skin-tone-3", "\U0001F44B:skin-tone-3"},
  });
  expectCases<TonedEmojizer<3>>({
      {":wave: :smile: :one: :+1::skin-tone-2:",
       "\U0001F44B\U0001F3FD \U0001F604 1\uFE0F\u20E3 \U0001F44D\U0001F3FB"},
      {":couple: :wave::skin-tone-6:", "\U0001F46B\U0001F3FD \U0001F44B\U0001F3FF"},
      {":wave::skin-tone-", "\U0001F44B\U0001F3FD:skin-tone-"},
  });
}

// What a filter writes before it is handed more input: all but a colon and the key bytes after it.
TEST(Emojize, WritesSettledTextAtOnce) {
  const std::pair<const char *, const char *> cases[] = {
      {"ERROR: disk full\n", "ERROR: disk full\n"},
      {"12:00:01 build done", "12:00:01 build done"},
      {"Meeting at 10:30", "Meeting at 10"},
      {"see http://x.org/a", "see http://x.org/a"},
      {"x :smile", "x "},
      {":smile: :+1", "\U0001F604 "},
      {"a:b", "a"},
      {":Smile", ":Smile"},
      // A shortcode whose emoji takes a tone waits for the byte after it.
      {":wave:", ""},
      {":wave: x", "\U0001F44B x"},
      {":wave::skin-tone-3:", "\U0001F44B\U0001F3FC"},
      {":wave::skin", ""},
      {":wave::skit", "\U0001F44B"},
  };
  for (const auto &[input, settled] : cases)
    for (std::size_t block : {1, 65536}) {
      Drained drained;
      std::vector<char> buffer(block + sinkSlack);
      Sink sink{buffer.data(), block, collect, &drained};
      Emojizer state;
      feed(state, input, sink);
      flush(sink);
      EXPECT_EQ(drained.bytes, settled) << input;
    }
  // The rule holds only as keys hold nothing else.
  walk(emojiCodeMap, [](const Entry &e) {
    EXPECT_EQ(e.key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_+-", 1),
              e.key.size() - 1)
        << e.key;
    return true;
  });
}

// Generated texts, against the plain versions of the rules: every key, plain words, times, and
// the emoji and a few awkward neighbours.
std::string corpus() {
  std::string text;
  int n = 0;
  walk(emojiCodeMap, [&](const Entry &e) {
    ++n;
    text.append(e.key).append(n % 4 == 0 ? ":skin-tone-4:" : "").append(n % 7 == 0 ? "\n" : " ");
    text.append(e.value).append(n % 5 == 0 ? "\uFE0F" : "").append(n % 11 == 0 ? "1" : " ");
    text.append(n % 13 == 0 ? "10:30" : "word").append(n % 17 == 0 ? "\u200D" : " ");
    // Other scripts, and what may join them.
    text.append(n % 3   ? ""
                : n % 2 ? "caf\u00E9"
                        : "\u65E5\u672C\u043C")
        .append(n % 19 ? " " : "\u200D");
    return true;
  });
  return text;
}

TEST_P(EveryPath, FiltersAgreeWithThePlainRulesOnAWholeText) {
  const std::string text = corpus(), emojized = reference::emojize(text);
  EXPECT_EQ(whole<Emojizer>(text), emojized);
  EXPECT_EQ(whole<TonedEmojizer<5>>(text), reference::emojize(text, 5));
  EXPECT_EQ(whole<Demojizer>(text), reference::demojize(text));
  EXPECT_EQ(whole<Demojizer>(emojized), reference::demojize(emojized));
  // Pieces of a few awkward sizes, and blocks smaller than what one write holds.
  for (std::size_t size : {1, 7, 64, 100}) {
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < emojized.size(); at += size)
      pieces.push_back(std::string_view(emojized).substr(at, size));
    EXPECT_EQ(filtered<Demojizer>(pieces, size).bytes, reference::demojize(emojized)) << size;
    EXPECT_EQ(filtered<Emojizer>(pieces, size).bytes, reference::emojize(emojized)) << size;
    EXPECT_EQ(filtered<TonedEmojizer<2>>(pieces, size).bytes, reference::emojize(emojized, 2))
        << size;
  }
}

// Lines converted one by one, each by a filter of its own, give what the whole text gives.
TEST_P(EveryPath, ATextCutAtNewlinesConvertsAsTheWholeDoes) {
  std::string text;
  int n = 0;
  walk(emojiCodeMap, [&](const Entry &e) {
    ++n;
    text.append(e.value).append(n % 3 == 0 ? "\u200D" : "").append(n % 2 ? "\n" : "\r\n");
    text.append(n % 5 == 0 ? "\u200D" : "").append(e.key).append(n % 7 == 0 ? "\n" : " ");
    return true;
  });
  const std::string emojized = reference::emojize(text);
  for (const std::string *whole : std::initializer_list<const std::string *>{&text, &emojized}) {
    std::string emojizedLines, demojizedLines;
    for (std::size_t at = 0; at < whole->size();) {
      const std::size_t next = std::min(whole->find('\n', at), whole->size() - 1) + 1;
      const std::string_view line = std::string_view(*whole).substr(at, next - at);
      emojizedLines += filtered<Emojizer>({line}).bytes;
      demojizedLines += filtered<Demojizer>({line}).bytes;
      at = next;
    }
    EXPECT_EQ(emojizedLines, reference::emojize(*whole));
    EXPECT_EQ(demojizedLines, reference::demojize(*whole));
    EXPECT_EQ(filtered<Demojizer>({*whole}).bytes, reference::demojize(*whole));
  }
}

// A change to the file during a run, made at the run's first write: it shrinks (as logrotate's
// copytruncate leaves a log) or grows.
struct Change {
  off_t shrinkTo = -1;
  std::string_view appended;
};

// What a run over a file has written.
struct FromFile {
  std::string bytes;
  int file = -1;
  Change change;
};

bool gather(void *context, std::span<const std::string_view> pieces) {
  auto &f = *static_cast<FromFile *>(context);
  for (std::string_view piece : pieces)
    f.bytes.append(piece);
  const Change change = std::exchange(f.change, {});
  struct stat status;
  return (change.shrinkTo < 0 || ftruncate(f.file, change.shrinkTo) == 0) &&
         (change.appended.empty() ||
          (fstat(f.file, &status) == 0 &&
           pwrite(f.file, change.appended.data(), change.appended.size(), status.st_size) ==
               static_cast<ssize_t>(change.appended.size())));
}

bool drainTo(void *context, std::string_view block) {
  auto &out = *static_cast<Output *>(context);
  put(out, block);
  return flush(out);
}

// What the tool does with a file: the pieces on threads, then the rest as a stream, in 4 KiB
// blocks, from the state and the place where the pieces stopped. A run that never ends fails the
// test on a generous timeout (SIGALRM ends the process) rather than hanging it.
template <class Filter> std::string fromFile(int file, const char *threads, Change change = {}) {
  alarm(300);
  FromFile got{{}, file, change};
  const Drain drain{gather, &got};
  Output out{&drain};
  Filter state;
  prepare(state);
  EXPECT_TRUE(convertInPieces(state, file, threads, out));
  std::vector<char> buffer(4096 + sinkSlack);
  Sink sink{buffer.data(), 4096, drainTo, &out};
  char block[4096];
  for (ssize_t size; (size = read(file, block, sizeof block)) > 0;)
    feed(state, {block, static_cast<std::size_t>(size)}, sink);
  finish(state, sink);
  EXPECT_TRUE(flush(sink) && flush(out));
  alarm(0);
  return got.bytes;
}

// Whether two long outputs are the same; where not, the sizes and where they first differ, rather
// than the whole of both.
testing::AssertionResult sameBytes(const std::string &got, const std::string &expected) {
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin());
  if (got == expected)
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << got.size() << " bytes, " << expected.size() << " expected; from " << at << ": \""
         << got.substr(at, 40) << "\", expected \"" << expected.substr(at, 40) << "\"";
}

// The corpus again and again, up to at least `size` bytes, in lines.
std::string manyLines(std::size_t size) {
  std::string text;
  for (const std::string lines = corpus(); text.size() < size;)
    text += lines;
  return text;
}

// A temporary file that holds the text, read from `start` on.
class TextFile {
public:
  explicit TextFile(std::string_view text) {
    EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    std::fflush(file);
  }
  ~TextFile() { std::fclose(file); }
  int at(off_t start) {
    lseek(fileno(file), start, SEEK_SET);
    return fileno(file);
  }

private:
  std::FILE *file = std::tmpfile();
};

// A file of some MiB, read from an offset inside it: pieces cut at newlines, a line longer than a
// piece, and a last line without a newline, on a few threads, give what one stream gives.
TEST(Threads, ABigFileConvertsOnThreadsAsOneStreamDoes) {
  const std::string lines = corpus(), emojized = reference::emojize(lines);
  std::string text = "\U0001F604:smile:", longLine;
  while (longLine.size() < (1536u << 10))
    longLine += ":smile:\U0001F44D\u200D";
  while (text.size() < (9u << 19))
    text += lines + emojized + (text.size() < (2u << 20) ? longLine : "") + "\n";
  text += lines.substr(0, 1000);
  TextFile file(text);
  for (off_t start : {0, 4}) {
    const std::string emojized = reference::emojize(text.substr(start)),
                      demojized = reference::demojize(text.substr(start));
    for (const char *threads : std::initializer_list<const char *>{"1", "3", nullptr}) {
      const char *label = threads ? threads : "default";
      EXPECT_TRUE(sameBytes(fromFile<Emojizer>(file.at(start), threads), emojized))
          << label << " " << start;
      EXPECT_TRUE(sameBytes(fromFile<Demojizer>(file.at(start), threads), demojized))
          << label << " " << start;
    }
  }
}

// Files with one newline or none, at sizes around the one below which a file streams (the newline
// at the end then falls on the last byte of a block read and on the first of the next): two
// threads, more than the cap and the default number each give the bytes of one thread, and end.
// (Such a file never keeps more than two threads busy, whatever the number.)
TEST(Threads, FilesWithFewNewlinesConvertAsOnOneThread) {
  if (!FILE_THREADS)
    GTEST_SKIP() << "a build without threads";
  std::string spaces = corpus(), returns = spaces;
  std::replace(spaces.begin(), spaces.end(), '\n', ' ');
  std::replace(returns.begin(), returns.end(), '\n', '\r');
  const struct {
    const char *name;
    const std::string &text;
    std::string_view first, last;
  } shapes[] = {{"no newline", spaces, "", ""},
                {"CR only", returns, "", ""},
                {"a newline at the end only", spaces, "", "\n"},
                {"a newline at the start only", spaces, "\n", ""}};
  constexpr std::size_t MiB = 1 << 20;
  for (const auto &shape : shapes)
    for (std::size_t size : {4 * MiB - 1, 4 * MiB, 4 * MiB + 1}) {
      std::string text(shape.first);
      while (text.size() + shape.last.size() < size)
        text += shape.text;
      text.resize(size - shape.last.size());
      text += shape.last;
      TextFile file(text);
      const std::string emojized = fromFile<Emojizer>(file.at(0), "1"),
                        demojized = fromFile<Demojizer>(file.at(0), "1");
      for (const char *threads : {"2", "99999", static_cast<const char *>(nullptr)}) {
        const char *label = threads ? threads : "default";
        EXPECT_TRUE(sameBytes(fromFile<Emojizer>(file.at(0), threads), emojized))
            << shape.name << " " << size << " " << label;
        EXPECT_TRUE(sameBytes(fromFile<Demojizer>(file.at(0), threads), demojized))
            << shape.name << " " << size << " " << label;
      }
    }
}

// A file that shrinks during the run, its new end inside a shortcode or an emoji, and one that
// grows, its old end there: every number of threads gives what one stream gives over the file as
// it ends up, and succeeds. No thread reads more than two pieces (a MiB each) ahead of the first
// write, where the file changes, so the new end lies past what was read before.
TEST(Threads, AFileThatShrinksOrGrowsDuringTheRunConvertsAsOnOneThread) {
  if (!FILE_THREADS)
    GTEST_SKIP() << "a build without threads";
  const std::string text = manyLines(16u << 20);
  const std::size_t inKey = text.find(":smile:", 8u << 20) + 3,
                    inEmoji = text.find("\U0001F604", 8u << 20) + 2;
  const std::string keyCut = text.substr(0, inKey), emojiCut = text.substr(0, inEmoji);
  const std::string keyRest = text.substr(inKey, 1000), emojiRest = text.substr(inEmoji, 1000);
  const struct {
    bool emojize;
    const std::string &text;
    Change change;
  } cases[] = {{true, text, {static_cast<off_t>(inKey), {}}},
               {false, text, {static_cast<off_t>(inEmoji), {}}},
               {true, keyCut, {-1, keyRest}},
               {false, emojiCut, {-1, emojiRest}}};
  for (const auto &c : cases) {
    TextFile changed(c.change.shrinkTo < 0
                         ? c.text + std::string(c.change.appended)
                         : c.text.substr(0, static_cast<std::size_t>(c.change.shrinkTo)));
    const std::string expected = c.emojize ? fromFile<Emojizer>(changed.at(0), "1")
                                           : fromFile<Demojizer>(changed.at(0), "1");
    for (const char *threads : {"1", "2", "4"}) {
      TextFile file(c.text);
      EXPECT_TRUE(sameBytes(c.emojize ? fromFile<Emojizer>(file.at(0), threads, c.change)
                                      : fromFile<Demojizer>(file.at(0), threads, c.change),
                            expected))
          << threads << " " << c.text.size() << " " << c.change.shrinkTo;
    }
  }
}

bool failing(void *context, std::span<const std::string_view>) {
  ++*static_cast<int *>(context);
  return false;
}

// A write that fails stops every thread: nothing more is written, and the run says so.
TEST(Threads, AFailedWriteStopsThemAll) {
  if (!FILE_THREADS)
    GTEST_SKIP() << "a build without threads";
  const std::string text = manyLines(16u << 20);
  TextFile file(text);
  for (const char *threads : {"2", "4"}) {
    int writes = 0;
    const Drain drain{failing, &writes};
    Output out{&drain};
    Demojizer state;
    alarm(300);
    EXPECT_FALSE(convertInPieces(state, file.at(0), threads, out)) << threads;
    alarm(0);
    EXPECT_EQ(writes, 1) << threads;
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
