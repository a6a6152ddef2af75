// Checks the compiled-in table against known answers: the row list in data/ and Unicode's
// published emoji data. It fails, never skips, when a data file is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codemap/codemap.h"

namespace {

using CodePoints = std::vector<char32_t>;

CodePoints decode(std::string_view bytes) {
  CodePoints out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = size == 1 ? lead : lead & (0x3F >> (size - 1));
    for (int k = 1; k < size; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    out.push_back(cp);
    i += size;
  }
  return out;
}

std::string show(const CodePoints &cps) {
  std::string out;
  for (char32_t cp : cps) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(cp));
    out += buf;
  }
  return out;
}

std::vector<std::string> readLines(const std::string &path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#')
      lines.push_back(line);
  return lines;
}

CodePoints parseHex(std::istream &in) {
  CodePoints cps;
  for (std::string word; in >> word && word != ";";)
    cps.push_back(static_cast<char32_t>(
        std::stoul(word.substr(word.starts_with("U+") ? 2 : 0), nullptr, 16)));
  return cps;
}

// Every sequence a file lists in its first field, as code points.
std::set<CodePoints> sequencesIn(const std::string &file) {
  std::set<CodePoints> sequences;
  for (const std::string &line : readLines(std::string(UNICODE_EMOJI_DIR) + "/" + file)) {
    std::istringstream fields(line.substr(0, line.find(';')) + " ;");
    sequences.insert(parseHex(fields));
  }
  EXPECT_GT(sequences.size(), 100u) << file;
  return sequences;
}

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
    fields >> name >> row.form;
    std::getline(fields, row.detail);
    if (!row.detail.empty())
      row.detail.erase(0, 1);
    rows[name] = row;
  }
  return rows;
}

std::map<std::string, CodePoints> tableRows() {
  std::map<std::string, CodePoints> rows;
  walk(emojiCodeMap, [&](const Entry &e) {
    rows[std::string(e.key.substr(1, e.key.size() - 2))] = decode(e.value);
    return true;
  });
  return rows;
}

constexpr char32_t vs16 = 0xFE0F, zwj = 0x200D, keycapMark = 0x20E3;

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
      const CodePoints flag = {char32_t(0x1F1E6 + row.detail[0] - 'A'),
                               char32_t(0x1F1E6 + row.detail[1] - 'A')};
      EXPECT_EQ(v, flag) << show(v);
    } else {
      ASSERT_EQ(row.form, "joined");
      EXPECT_GE(std::count(v.begin(), v.end(), zwj), 1) << show(v);
    }
    if (!row.detail.empty() && row.form != "flag") {
      std::istringstream detail(row.detail + " ;");
      EXPECT_EQ(show(v), show(parseHex(detail)));
    }
  }
  EXPECT_EQ(perForm, (std::map<std::string, int>{{"empty", 18},
                                                 {"single", 990},
                                                 {"selector", 135},
                                                 {"keycap", 12},
                                                 {"flag", 249},
                                                 {"joined", 104}}));
}

TEST(Table, EveryValueIsAnEmojiThatUnicodeLists) {
  const auto tests = sequencesIn("emoji-test.txt");
  const auto variations = sequencesIn("emoji-variation-sequences.txt");
  const auto expected = expectedRows();
  for (const auto &[name, v] : tableRows()) {
    SCOPED_TRACE(name);
    const std::string &form = expected.at(name).form;
    if (form == "empty")
      continue;
    if (form == "selector")
      EXPECT_TRUE(variations.count(v)) << show(v) << " is not an emoji variation sequence";
    else
      EXPECT_TRUE(tests.count(v)) << show(v) << " is not in emoji-test.txt";
  }
}

TEST(Table, SharedValuesAreSharedExactlyAsListed) {
  const auto table = tableRows();
  std::map<CodePoints, std::set<std::string>> byValue;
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
  ASSERT_EQ(groups.size(), 52u);
  std::set<std::set<std::string>> shared;
  for (const auto &[value, names] : byValue)
    if (names.size() > 1)
      shared.insert(names);
  EXPECT_EQ(shared, groups);
}

} // namespace
