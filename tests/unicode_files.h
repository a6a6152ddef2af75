#pragma once

// Reading Unicode's published emoji files, for the tests that check compiled-in data against them.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using CodePoints = std::vector<char32_t>;

[[maybe_unused]] CodePoints decode(std::string_view bytes) {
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

[[maybe_unused]] std::string show(const CodePoints &cps) {
  std::string out;
  for (char32_t cp : cps) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(cp));
    out += buf;
  }
  return out;
}

[[maybe_unused]] std::vector<std::string> readLines(const std::string &path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#')
      lines.push_back(line);
  return lines;
}

[[maybe_unused]] CodePoints parseHex(std::istream &in) {
  CodePoints cps;
  for (std::string word; in >> word && word != ";";)
    cps.push_back(static_cast<char32_t>(
        std::stoul(word.substr(word.starts_with("U+") ? 2 : 0), nullptr, 16)));
  return cps;
}

// The file that gives Unicode 18.0's emoji properties in emoji-data.txt's form: Unicode's own
// where it is vendored, else the one extracted from npm (catalogue/generate says when).
[[maybe_unused]] std::string emojiProperties() {
  const std::string own = CATALOGUE_DIR "/unicode-18.0/emoji-data.txt";
  return std::ifstream(own) ? own : CATALOGUE_DIR "/unicode-18.0/emoji-properties.txt";
}

// Every sequence a file lists in its first field, as code points.
[[maybe_unused]] std::set<CodePoints> sequencesIn(const std::string &path) {
  std::set<CodePoints> sequences;
  for (const std::string &line : readLines(path)) {
    std::istringstream fields(line.substr(0, line.find(';')) + " ;");
    sequences.insert(parseHex(fields));
  }
  EXPECT_GT(sequences.size(), 100u) << path;
  return sequences;
}

} // namespace
