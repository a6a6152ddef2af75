// Checks the compiled-in table against known answers: the row list in data/ and Unicode's
// published emoji data. It fails, never skips, when a data file is missing.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codemap/codemap.h"
#include "unicode_files.h"

namespace {

// One line of rows.txt without its name: the form picks which check the value gets, and the
// detail, empty when the line has none, pins the exact value.
struct Expected {
  std::string form;
  std::string detail;
};

std::map<std::string, Expected> expectedRows() {
  std::map<std::string, Expected> rows;
  for (const std::string &line : readLines(TEST_DATA_DIR "/rows.txt")) {
    std::istringstream fields(line);
    std::string name;
    Expected row;
    // The extraction stops right after the form, so getline takes the rest of the line with its
    // separator in front, and the erase below drops that one character. A line that ends at its
    // form leaves the detail empty.
    fields >> name >> row.form;
    std::getline(fields, row.detail);
    if (!row.detail.empty())
      row.detail.erase(0, 1);
    // A repeated name overwrites the earlier row, so the map comes out smaller and the count of
    // 1508 catches it.
    rows[name] = row;
  }
  return rows;
}

std::map<std::string, CodePoints> tableRows() {
  std::map<std::string, CodePoints> rows;
  walk(emojiCodeMap, [&](const Entry &e) {
    // The key's first and last characters, its delimiters, are cut off, because rows.txt gives
    // names bare.
    rows[std::string(e.key.substr(1, e.key.size() - 2))] = decode(e.value);
    return true;
  });
  return rows;
}

constexpr char32_t vs16 = 0xFE0F, zwj = 0x200D, keycapMark = 0x20E3;

// With both sizes equal and each expected name found in the table, the two hold the same names, so
// a surplus row fails as well.
TEST(Table, EveryNameHasItsDeclaredForm) {
  const auto expected = expectedRows();
  const auto table = tableRows();
  ASSERT_EQ(expected.size(), 1508u);
  ASSERT_EQ(table.size(), 1508u);
  std::map<std::string, int> perForm;
  for (const auto &[name, row] : expected) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(table.count(name));
    const CodePoints &v = table.at(name);
    ++perForm[row.form];
    if (row.form == "empty") {
      EXPECT_TRUE(v.empty());
    } else if (row.form == "single") {
      EXPECT_EQ(v.size(), 1u) << show(v);
    } else if (row.form == "selector") {
      EXPECT_TRUE(v.size() == 2 && v[1] == vs16) << show(v);
    } else if (row.form == "keycap") {
      EXPECT_TRUE(v.size() == 3 && v[1] == vs16 && v[2] == keycapMark) << show(v);
    } else if (row.form == "flag") {
      ASSERT_EQ(row.detail.size(), 2u);
      // Regional indicators run in step with A to Z: "JP" gives 0x1F1E6 + 9 = 0x1F1EF and 0x1F1E6
      // + 15 = 0x1F1F5. The letters must be upper case.
      const CodePoints flag = {char32_t(0x1F1E6 + row.detail[0] - 'A'),
                               char32_t(0x1F1E6 + row.detail[1] - 'A')};
      EXPECT_EQ(v, flag) << show(v);
    } else {
      // Whatever reaches this branch has to be "joined", so an unknown or misspelt form fails
      // here.
      ASSERT_EQ(row.form, "joined");
      EXPECT_GE(std::count(v.begin(), v.end(), zwj), 1) << show(v);
    }
    // A flag's detail is two letters, checked above; any other detail is code points in hex.
    if (!row.detail.empty() && row.form != "flag") {
      std::istringstream detail(row.detail + " ;");
      EXPECT_EQ(show(v), show(parseHex(detail)));
    }
  }
  // The counts add up to 1508. Comparing whole maps means a form that moves from one kind to
  // another shows up twice.
  EXPECT_EQ(perForm, (std::map<std::string, int>{{"empty", 18},
                                                 {"single", 990},
                                                 {"selector", 135},
                                                 {"keycap", 12},
                                                 {"flag", 249},
                                                 {"joined", 104}}));
}

TEST(Table, EveryValueIsAnEmojiThatUnicodeLists) {
  const auto tests = sequencesIn(CATALOGUE_DIR "/emoji-test.txt");
  const auto variations = sequencesIn(UNICODE_EMOJI_DIR "/emoji-variation-sequences.txt");
  const auto expected = expectedRows();
  for (const auto &[name, v] : tableRows()) {
    SCOPED_TRACE(name);
    const std::string &form = expected.at(name).form;
    if (form == "empty")
      continue;
    // A character followed by U+FE0F is looked up among the variation sequences, the other forms
    // in emoji-test.txt.
    if (form == "selector")
      EXPECT_TRUE(variations.count(v)) << show(v) << " is not an emoji variation sequence";
    else
      EXPECT_TRUE(tests.count(v)) << show(v) << " is not in emoji-test.txt";
  }
}

TEST(Table, SharedValuesAreSharedExactlyAsListed) {
  const auto table = tableRows();
  std::map<CodePoints, std::set<std::string>> byValue;
  // Empty values are left out, or the 18 empty rows would count as one group sharing a value.
  for (const auto &[name, v] : table)
    if (!v.empty())
      byValue[v].insert(name);
  std::set<std::set<std::string>> groups;
  for (const std::string &line : readLines(TEST_DATA_DIR "/shared.txt")) {
    std::istringstream names(line);
    std::set<std::string> group;
    for (std::string name; names >> name;)
      group.insert(name);
    groups.insert(group);
  }
  // A set keeps a repeated line once, so this count also catches a group listed twice.
  ASSERT_EQ(groups.size(), 52u);
  std::set<std::set<std::string>> shared;
  for (const auto &[value, names] : byValue)
    if (names.size() > 1)
      shared.insert(names);
  // Equality works both ways: an unlisted sharing fails, and so does a listed group whose names no
  // longer share a value. The order of names and lines doesn't matter.
  EXPECT_EQ(shared, groups);
}

} // namespace
