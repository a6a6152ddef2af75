// Checks the compiled-in catalogue against Unicode's published files, the filters' round trip over
// every emoji Unicode lists, and the search's skin tones.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "codemap/codemap.h"
#include "filter/filter.h"
#include "reference.h"
#include "search/search.h"
#include "unicode_files.h"

namespace {

std::string encode(const CodePoints &cps) {
  std::string out;
  for (char32_t c : cps)
    out += reference::encode(c);
  return out;
}

CodePoints withoutSelectors(CodePoints cps) {
  std::erase(cps, char32_t{0xFE0F});
  return cps;
}

struct Listed {
  CodePoints sequence;
  std::string name, group, subgroup;
  unsigned version; // in tenths
};

// The fully-qualified sequences of emoji-test.txt 18.0 (as the catalogue's generator writes its
// table), in its order, with their names, groups and versions.
std::vector<Listed> fullyQualified() {
  std::vector<Listed> out;
  std::ifstream file(CATALOGUE_DIR "/emoji-test.txt");
  std::string group, subgroup;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("# group: "))
      group = line.substr(9);
    else if (line.starts_with("# subgroup: "))
      subgroup = line.substr(12);
    if (line.find("; fully-qualified") == std::string::npos || line[0] == '#')
      continue;
    std::istringstream fields(line.substr(0, line.find(';')) + " ;");
    const std::string comment = line.substr(line.find('#') + 2);
    // "# 😀 E1.0 grinning face": the name follows the version.
    const std::size_t version = comment.find(" E"), dot = comment.find('.', version);
    out.push_back({parseHex(fields), comment.substr(comment.find(' ', version + 1) + 1), group,
                   subgroup,
                   static_cast<unsigned>(std::stoul(comment.substr(version + 2)) * 10 +
                                         std::stoul(comment.substr(dot + 1)))});
  }
  EXPECT_EQ(out.size(), 3963u);
  return out;
}

bool hasSkinTone(const CodePoints &cps) {
  return std::any_of(cps.begin(), cps.end(),
                     [](char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; });
}

TEST(Catalogue, IsUnicodesFullyQualifiedEmojiWithoutSkinTones) {
  std::size_t i = 0;
  for (const Listed &e : fullyQualified()) {
    if (hasSkinTone(e.sequence))
      continue;
    ASSERT_LT(i, emojiCount);
    EXPECT_EQ(emojiSequence(i), encode(e.sequence)) << show(e.sequence);
    EXPECT_EQ(emojiName(i), e.name) << show(e.sequence);
    EXPECT_EQ(groupName(emojiGroup(i)), e.group) << e.name;
    EXPECT_EQ(subgroupName(emojiSubgroup(i)), e.subgroup) << e.name;
    EXPECT_EQ(emojiVersion(i), e.version) << e.name;
    ++i;
  }
  EXPECT_EQ(i, emojiCount);
}

// Every toned form the catalogue gives, in every tone and pair of tones its emoji takes, is one of
// emoji-test.txt's fully-qualified emoji with its name, group and subgroup, and together with the
// emoji themselves they are all of them, each once.
TEST(Catalogue, TonedFormsAreUnicodesFullyQualifiedEmoji) {
  std::multiset<std::string> listed, given;
  for (const Listed &e : fullyQualified())
    listed.insert(encode(e.sequence) + " " + e.name + " " + e.group + " " + e.subgroup);
  std::size_t toned = 0, longest = 0;
  for (std::size_t i = 0; i < emojiCount; ++i) {
    const std::string where =
        std::string(groupName(emojiGroup(i))) + " " + std::string(subgroupName(emojiSubgroup(i)));
    const auto add = [&](unsigned first, unsigned second) {
      char sequence[maxTonedSize], name[maxNameSize];
      const std::size_t sequenceSize = tonedSequence(i, first, second, sequence);
      const std::size_t nameSize = tonedName(i, first, second, name);
      ASSERT_LE(sequenceSize, maxTonedSize);
      ASSERT_LE(nameSize, maxNameSize);
      std::size_t points = 0;
      for (std::size_t b = 0; b < sequenceSize; ++b)
        points += (static_cast<unsigned char>(sequence[b]) & 0xC0) != 0x80;
      const std::string_view text(sequence, sequenceSize);
      for (std::size_t at = text.find("\uFE0F"); at != text.npos; at = text.find("\uFE0F", at + 1))
        --points;
      longest = std::max(longest, points);
      given.insert(std::string(sequence, sequenceSize) + " " + std::string(name, nameSize) + " " +
                   where);
    };
    add(0, 0);
    EXPECT_EQ(takesTwoTones(i), takesTwoTones(i) && takesTone(i));
    for (unsigned first = 1; first <= 5 && takesTone(i); ++first)
      for (unsigned second = 1; second <= 5; ++second)
        if (second == first || takesTwoTones(i)) {
          add(first, second);
          ++toned;
        }
    // One tone is both persons' tone; no tone, or one an emoji does not take, leaves it as it is.
    char one[maxTonedSize], both[maxTonedSize];
    EXPECT_EQ(std::string_view(one, tonedSequence(i, 3, one)),
              std::string_view(both, tonedSequence(i, 3, 3, both)));
    EXPECT_EQ(std::string_view(one, tonedSequence(i, 0, one)), emojiSequence(i));
    if (!takesTwoTones(i)) {
      EXPECT_EQ(std::string_view(one, tonedSequence(i, 2, 4, one)),
                std::string_view(both, tonedSequence(i, 2, both)));
    }
  }
  EXPECT_EQ(toned, 2040u);
  EXPECT_EQ(given, listed);
  EXPECT_EQ(longest, maxTonedPoints);
}

TEST(Catalogue, PresentationIsUnicodes) {
  std::set<char32_t> presented;
  for (const std::string &line : readLines(emojiProperties())) {
    if (line.find("; Emoji_Presentation") == std::string::npos)
      continue;
    const std::string range = line.substr(0, line.find(' '));
    const std::size_t dots = range.find("..");
    const char32_t first = std::stoul(range.substr(0, dots), nullptr, 16);
    const char32_t last =
        dots == range.npos ? first : std::stoul(range.substr(dots + 2), nullptr, 16);
    for (char32_t c = first; c <= last; ++c)
      presented.insert(c);
  }
  ASSERT_GT(presented.size(), 1000u);
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    ASSERT_EQ(hasEmojiPresentation(c), presented.count(c) == 1) << show({c});
}

TEST(Catalogue, KeysAreTheRowsOfEachEmoji) {
  std::map<CodePoints, std::vector<std::uint16_t>> byValue;
  for (std::size_t row = 0; row < entryCount(emojiCodeMap); ++row)
    if (const Entry e = entryAt(emojiCodeMap, row); !e.value.empty())
      byValue[withoutSelectors(decode(e.value))].push_back(static_cast<std::uint16_t>(row));
  std::size_t keyed = 0;
  for (std::size_t i = 0; i < emojiCount; ++i) {
    const auto keys = emojiKeys(i);
    const auto found = byValue.find(withoutSelectors(decode(emojiSequence(i))));
    const std::vector<std::uint16_t> expected =
        found == byValue.end() ? std::vector<std::uint16_t>{} : found->second;
    EXPECT_EQ(std::vector<std::uint16_t>(keys.begin(), keys.end()), expected) << emojiName(i);
    for (std::uint16_t row : keys)
      EXPECT_EQ(emojiOfRow(row), i);
    keyed += !keys.empty();
  }
  EXPECT_EQ(keyed, byValue.size());
}

std::string filtered(bool emojize, std::string_view text) {
  std::string out;
  std::vector<char> buffer(4096 + sinkSlack);
  Sink sink{buffer.data(), 4096,
            [](void *to, std::string_view block) {
              static_cast<std::string *>(to)->append(block);
              return true;
            },
            &out};
  if (emojize) {
    Emojizer state;
    feed(state, text, sink);
    finish(state, sink);
  } else {
    Demojizer state;
    feed(state, text, sink);
    finish(state, sink);
  }
  flush(sink);
  return out;
}

// Demojize gives the first key of every emoji Unicode lists with a shortcode, and emojize gives
// back the same bytes: Unicode's fully-qualified form.
TEST(Filters, RoundTripEveryFullyQualifiedEmoji) {
  std::map<CodePoints, std::string_view> firstKey;
  walk(emojiCodeMap, [&](const Entry &e) {
    if (!e.value.empty())
      firstKey.emplace(withoutSelectors(decode(e.value)), e.key);
    return true;
  });
  std::size_t checked = 0;
  for (const Listed &e : fullyQualified()) {
    const auto key = firstKey.find(withoutSelectors(e.sequence));
    if (key == firstKey.end())
      continue;
    const std::string bytes = encode(e.sequence);
    EXPECT_EQ(filtered(false, bytes), key->second) << show(e.sequence);
    EXPECT_EQ(filtered(true, key->second), bytes) << key->second;
    ++checked;
  }
  EXPECT_EQ(checked, firstKey.size());
}

std::vector<std::string> searched(std::initializer_list<std::string_view> arguments) {
  Search search;
  for (std::string_view a : arguments)
    addArgument(search, a);
  std::vector<std::uint16_t> found(emojiCount);
  found.resize(results(search, found.data()));
  std::vector<std::string> names;
  for (std::uint16_t i : found)
    names.emplace_back(emojiName(i));
  return names;
}

std::vector<std::string> firstOf(const std::vector<std::string> &names, std::size_t n) {
  return {names.begin(), names.begin() + std::min(n, names.size())};
}

// Each result of a search in `tone` as its emoji and name, in the tones it is shown in.
std::vector<std::string> tonedSearched(std::initializer_list<std::string_view> arguments,
                                       unsigned tone = 0) {
  TonedSearch search;
  search.tone = tone;
  for (std::string_view a : arguments)
    addArgument(search, a);
  std::vector<Found> found(maxFound);
  found.resize(results(search, found.data()));
  std::vector<std::string> lines;
  for (const Found &f : found) {
    char sequence[maxTonedSize], name[maxNameSize];
    lines.push_back(std::string(sequence, tonedSequence(f.emoji, f.first, f.second, sequence)) +
                    " " + std::string(name, tonedName(f.emoji, f.first, f.second, name)));
  }
  return lines;
}

TEST(Search, Tones) {
  using Lines = std::vector<std::string>;
  // Every toned form of emoji-test.txt, pasted, finds itself alone, mixed tones too.
  std::size_t pasted = 0;
  for (const Listed &e : fullyQualified())
    if (hasSkinTone(e.sequence)) {
      const std::string bytes = encode(e.sequence);
      ASSERT_EQ(tonedSearched({bytes}, 2), Lines{bytes + " " + e.name}) << e.name;
      ++pasted;
    }
  EXPECT_EQ(pasted, 2040u);
  // In a tone, each result that takes one is in it, at its base's rank, and nothing else is added.
  const Lines thumbs = tonedSearched({"thumbs"}, 2);
  EXPECT_EQ(thumbs.size(), searched({"thumbs"}).size());
  EXPECT_EQ(thumbs[0], "\U0001F44D\U0001F3FC thumbs up: medium-light skin tone");
  EXPECT_EQ(tonedSearched({"pleading"}, 5), Lines{"\U0001F97A pleading face"});
  // Words naming a tone find the toned forms by name; a tone only by its whole name.
  EXPECT_EQ(firstOf(tonedSearched({"thumbs", "up", "dark", "skin", "tone"}), 1),
            Lines{"\U0001F44D\U0001F3FF thumbs up: dark skin tone"});
  EXPECT_EQ(firstOf(tonedSearched({"dark skin tone thumbs up"}, 3), 1),
            Lines{"\U0001F44D\U0001F3FF thumbs up: dark skin tone"});
  for (const std::string &line : tonedSearched({"thumbs", "medium", "skin", "tone"}))
    EXPECT_EQ(line.find("medium-"), line.npos) << line;
  EXPECT_EQ(firstOf(tonedSearched({"thumbs up medium-dark skin tone"}), 1),
            Lines{"\U0001F44D\U0001F3FE thumbs up: medium-dark skin tone"});
  EXPECT_EQ(firstOf(tonedSearched({"handshake light skin tone dark skin tone"}), 1),
            Lines{"\U0001FAF1\U0001F3FB\u200D\U0001FAF2\U0001F3FF handshake: light skin tone, dark "
                  "skin tone"});
  EXPECT_EQ(
      firstOf(tonedSearched({"handshake medium skin tone, dark skin tone"}), 1),
      Lines{"\U0001FAF1\U0001F3FD\u200D\U0001FAF2\U0001F3FF handshake: medium skin tone, dark "
            "skin tone"});
  EXPECT_EQ(firstOf(tonedSearched({"kiss", "medium", "light", "skin", "tone"}), 1),
            Lines{"\U0001F48F\U0001F3FC kiss: medium-light skin tone"});
  // "skin tone" with no tone named: all five forms of each emoji, first.
  EXPECT_EQ(firstOf(tonedSearched({"thumbs", "up", "skin", "tone"}), 5),
            (Lines{"\U0001F44D\U0001F3FB thumbs up: light skin tone",
                   "\U0001F44D\U0001F3FC thumbs up: medium-light skin tone",
                   "\U0001F44D\U0001F3FD thumbs up: medium skin tone",
                   "\U0001F44D\U0001F3FE thumbs up: medium-dark skin tone",
                   "\U0001F44D\U0001F3FF thumbs up: dark skin tone"}));
  // Without "skin" or "tone", toned forms stay folded into their emoji.
  for (const std::string &line : tonedSearched({"dark"}))
    EXPECT_EQ(line.find("skin tone"), line.npos) << line;
}

} // namespace
