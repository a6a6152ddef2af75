/*
 * Checks the built-in emoji code map through its exact lookup, its ordered walk, its loose search
 * and the two texts written from it. The walk serves as the reference: once its order and entries
 * are checked, the listing, the name list and the loose search are each compared with what a walk
 * gives. A walk hands entries to a callback until that returns false.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "codemap/codemap.h"

namespace {

TEST(CodeMap, FindGivesExactKeysOnly) {
  const struct {
    const char *key;
    // An empty string and nullopt differ here: `:octocat:` is a known key with an empty value,
    // while `::` is no key.
    std::optional<std::string_view> value;
  } cases[] = {
      {":+1:", "\U0001F44D"},
      {":thumbsup:", "\U0001F44D"},
      {":smile:", "\U0001F604"},
      {":one:", "1\uFE0F\u20E3"},
      {":jp:", "\U0001F1EF\U0001F1F5"},
      {":couplekiss_man_man:", "\U0001F468\u200D\u2764\uFE0F\u200D\U0001F48B\u200D\U0001F468"},
      {":octocat:", ""},
      {"::", std::nullopt},
      {":smile", std::nullopt},
      {"smile", std::nullopt},
      {":SMILE:", std::nullopt},
      {"", std::nullopt},
      {":smile: ", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(find(emojiCodeMap, c.key), c.value) << c.key;
  // Bytes, not characters: three 4-byte emoji, the heart and one variation selector at 3 each, and
  // three joiners at 3 each give 12 + 6 + 9 = 27.
  EXPECT_EQ(find(emojiCodeMap, ":couplekiss_man_man:")->size(), 27u);
}

TEST(CodeMap, WalkVisitsEveryKeyOnceInAscendingNameOrder) {
  std::set<std::string_view> seen;
  std::string_view previous;
  std::size_t longest = 0;
  walk(emojiCodeMap, [&](const Entry &e) {
    // Order holds for names without their colons. Since ':' sorts after the digits, whole keys
    // would put `:a1:` before `:a:`, though a comes before a1.
    const std::string_view name = e.key.substr(1, e.key.size() - 2);
    EXPECT_TRUE(e.key.front() == ':' && e.key.back() == ':' && !name.empty()) << e.key;
    EXPECT_LT(previous, name);
    EXPECT_TRUE(seen.insert(e.key).second) << e.key;
    EXPECT_EQ(find(emojiCodeMap, e.key), e.value) << e.key;
    previous = name;
    longest = std::max(longest, e.value.size());
    return true;
  });
  EXPECT_EQ(seen.size(), 1508u);
  EXPECT_EQ(longest, 27u);

  int visited = 0;
  // The entry whose callback returns false still counts: the calls return true, true, false, so
  // the walk stops at 3.
  walk(emojiCodeMap, [&](const Entry &) { return ++visited < 3; });
  EXPECT_EQ(visited, 3);
}

TEST(CodeMap, ListingAndNamesAreTheWalkWritten) {
  std::string listing, names;
  walk(emojiCodeMap, [&](const Entry &e) {
    listing.append(e.key).append(" ").append(e.value).append("\n");
    names.append(e.key.substr(1, e.key.size() - 2)).append(" ");
    return true;
  });
  // Must match byte for byte, so an entry with an empty value still keeps the space after its key.
  EXPECT_EQ(emojiCodeMap.listing, listing);
  EXPECT_EQ(classicNames(), names);
}

TEST(CodeMap, SharedValues) {
  for (auto [a, b] : {std::pair{":uk:", ":gb:"},
                      {":eu:", ":european_union:"},
                      {":ng_man:", ":no_good_man:"},
                      {":ng_woman:", ":no_good:"},
                      {":poop:", ":shit:"},
                      {":email:", ":envelope:"}})
    EXPECT_EQ(find(emojiCodeMap, a), find(emojiCodeMap, b)) << a << " " << b;
  // Two missing names would also compare equal above, so exact values are needed too.
  EXPECT_EQ(find(emojiCodeMap, ":gb:"), "\U0001F1EC\U0001F1E7");
  EXPECT_EQ(find(emojiCodeMap, ":ng_woman:"), "\U0001F645");
  EXPECT_EQ(find(emojiCodeMap, ":ng_man:"), "\U0001F645\u200D\u2642");
  EXPECT_EQ(find(emojiCodeMap, ":basketball_woman:"), "\u26F9\uFE0F\u200D\u2640\uFE0F");
  EXPECT_EQ(find(emojiCodeMap, ":running_woman:"), "\U0001F3C3\u200D\u2640");
  EXPECT_NE(find(emojiCodeMap, ":e-mail:"), find(emojiCodeMap, ":email:"));
}

// The loose search must pick what a plain walk would pick first.
std::optional<std::string_view> firstContaining(std::string_view text) {
  std::optional<std::string_view> key;
  walk(emojiCodeMap, [&](const Entry &e) {
    if (e.key.find(text) != std::string_view::npos)
      key = e.key;
    // Goes on only while no key is held, so a later match can't replace the first.
    return !key;
  });
  return key;
}

TEST(CodeMap, FindContainingPicksTheFirstKeyInWalkOrder) {
  // Some texts, such as ": ", "\n" and the bytes of U+1F604, occur in the listing but in no key,
  // so they must find nothing.
  for (const char *text : {"",
                           "smi",
                           ":smi",
                           ":smile:",
                           "smile:",
                           ":",
                           "::",
                           "e_",
                           "+",
                           "-1:",
                           "zzz",
                           ":zzz:",
                           ": ",
                           " ",
                           "\n",
                           "1: ",
                           "\xF0\x9F\x98\x84",
                           "\xF0",
                           "o\n:",
                           ":zap:",
                           ":+1:",
                           "a:\n",
                           "zzz:",
                           ":zimbabwe",
                           "e:",
                           ":e",
                           "_",
                           "tiger2:",
                           "x:y"}) {
    const auto hit = findContaining(emojiCodeMap, text);
    EXPECT_EQ(hit ? std::optional(hit->key) : std::nullopt, firstContaining(text))
        << '"' << text << '"';
  }
  EXPECT_EQ(findContaining(emojiCodeMap, "")->key, ":+1:");
  // A match may start anywhere in a key, so this one, under k, comes before `:smile:`.
  EXPECT_EQ(findContaining(emojiCodeMap, "smi")->key, ":kissing_smiling_eyes:");
}

} // namespace
