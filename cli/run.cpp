#include "run.h"

#include <cstring>

#include "codemap/codemap.h"
#include "filter/filter.h"

namespace {

int flushed(Output &out, int status) { return flush(out) ? status : 1; }

int showUsage(Output &out) {
  put(out, "== Supported Emoji ==\n");
  put(out, emojiCodeMap.listing);
  return flushed(out, 0);
}

void printCompletionList(Output &out) { put(out, emojiCodeMap.names); }

int writeLine(Output &out, std::string_view value) {
  put(out, value);
  put(out, "\n");
  return flushed(out, 0);
}

enum class Filter { none, emojize, demojize };

bool isOption(std::string_view arg) {
  return arg == "-a" || arg == "-completion-list" || arg == "-emojize" || arg == "-demojize";
}

// Blocks of this size are read and written, so a filter makes few system calls on any input.
constexpr std::size_t blockSize = 64 * 1024;
char inputBlock[blockSize];
char outputBlock[blockSize + sinkSlack];

bool drainTo(void *context, std::string_view block) {
  Output &out = *static_cast<Output *>(context);
  put(out, block);
  return flush(out);
}

template <class State>
int filter(int argc, const char *const argv[], bool words, Input &in, Output &out) {
  State state;
  Sink sink{outputBlock, blockSize, drainTo, &out};
  bool readFailed = false;
  if (words) {
    const char *separator = "";
    for (int i = 1; i < argc; ++i)
      if (!isOption(argv[i])) {
        feed(state, separator, sink);
        feed(state, argv[i], sink);
        separator = " ";
      }
    feed(state, "\n", sink);
  } else {
    while (!sink.failed) {
      if (sink.size > 0 && in.wouldWait && in.wouldWait(in.context))
        flush(sink);
      const long size = in.read(in.context, inputBlock, blockSize);
      if (size <= 0) {
        readFailed = size < 0;
        break;
      }
      feed(state, {inputBlock, static_cast<std::size_t>(size)}, sink);
    }
  }
  finish(state, sink);
  return flushed(out, flush(sink) && !readFailed ? 0 : 1);
}

} // namespace

int run(int argc, const char *const argv[], Input &in, Output &out) {
  if (argc < 2 || std::string_view(argv[1]).ends_with("-help"))
    return showUsage(out);

  const CodeMap &allEmoji = emojiCodeMap;
  bool getApprox = false;
  Filter filterKind = Filter::none;
  bool words = false; // a plain word after the invocation name
  const char *searchText = "";
  // The scan starts at the invocation name, which is the search text when no other word is given.
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-a")
      getApprox = true;
    else if (arg == "-completion-list")
      printCompletionList(out);
    else if (arg == "-emojize")
      filterKind = Filter::emojize;
    else if (arg == "-demojize")
      filterKind = Filter::demojize;
    else {
      searchText = argv[i];
      words = words || i > 0;
    }
  }
  if (filterKind == Filter::emojize)
    return filter<Emojizer>(argc, argv, words, in, out);
  if (filterKind == Filter::demojize)
    return filter<Demojizer>(argc, argv, words, in, out);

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
  return flushed(out, 1);
}
