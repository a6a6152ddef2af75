// libFuzzer target: the input, split at NUL bytes, is an argument vector (element 0 included) for
// one in-process run; the checks are what must hold for every argument vector.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/run.h"
#include "codemap/codemap.h"
#include "search/search.h"
#include "tests/reference.h"

namespace {

bool capture(void *context, std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces)
    static_cast<std::string *>(context)->append(piece);
  return true;
}

const std::set<std::string_view> &tableValues() {
  static const std::set<std::string_view> values = [] {
    std::set<std::string_view> all;
    walk(emojiCodeMap, [&](const Entry &e) { return all.insert(e.value), true; });
    return all;
  }();
  return values;
}

void check(bool holds) {
  if (!holds)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::string> words;
  if (size > 0) {
    words.emplace_back();
    for (std::size_t i = 0; i < size; ++i)
      if (data[i] == 0)
        words.emplace_back();
      else
        words.back() += static_cast<char>(data[i]);
  }
  // A run that reaches the picker (its mode is the last one given, and the usage gate comes first)
  // would take the fuzzer's terminal.
  std::string_view mode;
  // The scan starts at the invocation name, as the run's does.
  for (const std::string &word : words)
    if (word == "-emojize" || word == "-demojize" || word == "-search" || word == "-pick" ||
        word == "-aliases")
      mode = word;
  // So would a -copy with no display, for OSC 52.
  bool copying = false, typing = false, newline = true;
  for (const std::string &word : words) {
    copying = copying || word == "-copy";
    typing = typing || word == "-type";
    newline = newline && word != "-n";
  }
  if ((mode == "-pick" || copying) && words.size() >= 2 &&
      !std::string_view(words[1]).ends_with("-help"))
    return 0;
  // Each word in a heap block of exactly its size, as the filters read the words they are handed:
  // AddressSanitizer then reports a read past one.
  std::vector<std::unique_ptr<char[]>> copies;
  std::vector<const char *> argv;
  for (const std::string &word : words) {
    copies.emplace_back(new char[word.size() + 1]);
    std::memcpy(copies.back().get(), word.c_str(), word.size() + 1);
    argv.push_back(copies.back().get());
  }

  std::string written;
  std::string errors;
  const Drain toWritten{capture, &written}, toErrors{capture, &errors};
  Output out{&toWritten}, err{&toErrors};
  // Standard input is empty.
  Input in{[](void *, char *, std::size_t) { return 0L; }};
  const int status = run(static_cast<int>(argv.size()), argv.data(), in, out, err);

  // -tone= with any value but these is a usage error, once past the usage and version gates.
  const std::set<std::string_view> tones = {
      "-tone=0",      "-tone=1",           "-tone=2",
      "-tone=3",      "-tone=4",           "-tone=5",
      "-tone=none",   "-tone=light",       "-tone=medium-light",
      "-tone=medium", "-tone=medium-dark", "-tone=dark"};
  bool badTone = false, toned = false;
  unsigned tone = 0; // the last one's
  for (const std::string &word : words)
    if (word.starts_with("-tone=")) {
      badTone = badTone || !tones.count(word);
      toned = word != "-tone=0" && word != "-tone=none";
      constexpr const char *names[] = {"none",   "light",       "medium-light",
                                       "medium", "medium-dark", "dark"};
      for (unsigned t = 0; t < 6; ++t)
        if (word.substr(6) == names[t] ||
            word.substr(6) == std::string(1, static_cast<char>('0' + t)))
          tone = t;
    }
  const bool gated = argv.size() < 2 || std::string_view(argv[1]).ends_with("-help") ||
                     words[1] == "-version" || words[1] == "--version";
  if (badTone && !gated) {
    check(status == 2 && written.empty() &&
          errors == "emoji: -tone= takes 0-5 or none, light, medium-light, medium, medium-dark, "
                    "dark\n");
    return 0;
  }
  if (typing && !gated && (mode == "-emojize" || mode == "-demojize")) {
    check(status == 2 && written.empty() &&
          errors == "emoji: -type does not go with -emojize or -demojize\n");
    return 0;
  }
  // Any other usage error (a -lang= without data) writes one line to standard error alone.
  const std::string typeNeeds = "emoji: -type needs wtype (Wayland) or xdotool (X11)\n";
  if (status == 2 && errors != typeNeeds) {
    check(written.empty() && errors.ends_with('\n') && errors.find('\n') == errors.size() - 1);
    return 0;
  }
  // Without an environment nothing can type what is found, and -type writes nothing itself.
  if (typing && !gated) {
    std::string lists;
    for (const std::string &word : words)
      if (word == "-completion-list")
        lists += classicNames();
    check(written == lists && (status == 2 ? errors == typeNeeds : errors.empty()));
    return 0;
  }
  check((status == 0 || status == 1) && errors.empty());

  const std::string_view text = written;
  if (argv.size() < 2 || std::string_view(argv[1]).ends_with("-help")) {
    check(status == 0 && text == "== Supported Emoji ==\n" + std::string(emojiCodeMap.listing));
    return 0;
  }
  if (words[1] == "-version" || words[1] == "--version") {
    check(status == 0 && text == "emoji " PROJECT_VERSION "\n");
    return 0;
  }
  std::size_t lists = 0;
  for (const std::string &word : words)
    lists += word == "-completion-list";
  const std::string_view names = classicNames();
  std::string_view rest = text;
  for (std::size_t i = 0; i < lists; ++i) {
    check(rest.starts_with(names));
    rest.remove_prefix(names.size());
  }
  // The aliases' listing reads the caller's file, which the fuzzer does not write.
  if (mode == "-aliases")
    return 0;
  // A search writes whole lines, each an emoji of the catalogue and then its keys and name.
  if (mode == "-search") {
    std::size_t lines = 0;
    for (std::string_view line = rest; !line.empty(); ++lines) {
      const std::size_t end = line.find('\n');
      check(end != line.npos);
      const std::size_t space = line.find(' ');
      unsigned first, second;
      check(space < end && (findSequence(line.substr(0, space)) != noEmoji ||
                            findToned(line.substr(0, space), first, second) != noEmoji));
      line.remove_prefix(end + 1);
    }
    check(lines <= maxFound && (status == 0) == (lines > 0));
    return 0;
  }
  // A filter run converts its plain words, joined and ended as echo prints them.
  std::string filter, input;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] == "-emojize" || words[i] == "-demojize")
      filter = words[i];
    else if (i > 0 && words[i] != "-a" && words[i] != "-completion-list" && words[i] != "-search" &&
             words[i] != "-pick" && words[i] != "-copy" && words[i] != "-inline" &&
             words[i] != "-type" && words[i] != "-n" && words[i] != "-aliases" &&
             !words[i].starts_with("-tone=") && !words[i].starts_with("-lang=") &&
             !words[i].starts_with("-codes="))
      input += words[i] + " ";
  if (!filter.empty()) {
    if (!input.empty())
      input.back() = '\n';
    check(status == 0 && rest == (filter == "-emojize" ? reference::emojize(input, tone)
                                                       : reference::demojize(input)));
    return 0;
  }
  // A lookup writes a value of the table, or in a tone the toned form of its emoji; with -n
  // without its newline.
  unsigned first, second;
  const std::string_view value = newline ? rest.substr(0, rest.size() - 1) : rest;
  if (status == 1)
    check(rest.empty());
  else
    check((!newline || rest.ends_with('\n')) &&
          (tableValues().count(value) ||
           (toned && findToned(value, first, second) != noEmoji && first == second)));
  return 0;
}
