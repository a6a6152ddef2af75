#include "run.h"

#include <cstring>

#include "codemap/codemap.h"

namespace {

int finish(Output &out, int status) { return flush(out) ? status : 1; }

int showUsage(Output &out) {
  put(out, "== Supported Emoji ==\n");
  put(out, emojiCodeMap.listing);
  return finish(out, 0);
}

void printCompletionList(Output &out) { put(out, emojiCodeMap.names); }

int writeLine(Output &out, std::string_view value) {
  put(out, value);
  put(out, "\n");
  return finish(out, 0);
}

} // namespace

int run(int argc, const char *const argv[], Output &out) {
  if (argc < 2 || std::string_view(argv[1]).ends_with("-help"))
    return showUsage(out);

  const CodeMap &allEmoji = emojiCodeMap;
  bool getApprox = false;
  const char *searchText = "";
  // The scan starts at the invocation name, which is the search text when no other word is given.
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-a")
      getApprox = true;
    else if (arg == "-completion-list")
      printCompletionList(out);
    else
      searchText = argv[i];
  }

  const std::string_view text = searchText;
  std::optional<std::string_view> value;
  if (text.starts_with(':') || text.ends_with(':')) {
    value = find(allEmoji, text);
  } else if (text.size() + 2 <= maxKeySize) { // a longer key is absent without a lookup
    char lookupKey[maxKeySize];
    lookupKey[0] = ':';
    std::memcpy(lookupKey + 1, text.data(), text.size());
    lookupKey[text.size() + 1] = ':';
    value = find(allEmoji, {lookupKey, text.size() + 2});
  }
  if (value)
    return writeLine(out, *value);

  if (getApprox)
    if (const auto hit = findContaining(allEmoji, searchText))
      return writeLine(out, hit->value);
  return finish(out, 1);
}
