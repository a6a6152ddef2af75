#include "run.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "codemap/codemap.h"
#include "codemap/codes.h"
#include "desktop/desktop.h"
#include "filter/filter.h"
#include "filter/pieces.h"
#include "lang/locale.h"
#include "names.h"
#include "picker/picker.h"
#include "search/languages.h"
#include "text/utf8.h"

namespace {

int flushed(Output &out, int status) { return flush(out) ? status : 1; }

// Blocks of this size are read and written, so a filter makes few system calls on any input.
constexpr std::size_t blockSize = 64 * 1024;
char inputBlock[blockSize];
char outputBlock[blockSize + sinkSlack];

bool drainTo(void *context, std::string_view block) {
  Output &out = *static_cast<Output *>(context);
  put(out, block);
  return flush(out);
}

// The usage listing, flushed, or the completion list: classic's compiled in (the completion list
// then left for the run's one write), else every name of the walk. 0, or 1 where a write failed.
[[gnu::noinline]] int listTo(const Codes &codes, bool usage, Output &out) {
  if (usage)
    put(out, "== Supported Emoji ==\n");
  if (classicOnly(codes)) {
    put(out, usage ? emojiCodeMap.listing : classicNames());
    return usage ? flushed(out, 0) : 0;
  }
  Sink sink{outputBlock, blockSize, drainTo, &out};
  listNames(codes, usage, sink);
  return flushed(out, flush(sink) ? 0 : 1);
}

int writeLine(Output &out, std::string_view value) {
  put(out, value);
  put(out, "\n");
  return flushed(out, 0);
}

enum class Mode { lookup, emojize, demojize, search, pick, aliases };

// Whether arg begins with the option word `prefix` ("-tone="). Its length is known here, where
// string_view's starts_with of a C string may be a copy built for size that counts it on every run.
template <std::size_t N> bool beginsWith(std::string_view arg, const char (&prefix)[N]) {
  return arg.size() >= N - 1 && std::memcmp(arg.data(), prefix, N - 1) == 0;
}

bool isOption(std::string_view arg) {
  return arg == "-a" || arg == "-completion-list" || arg == "-emojize" || arg == "-demojize" ||
         arg == "-search" || arg == "-pick" || arg == "-copy" || arg == "-inline" ||
         arg == "-type" || arg == "-n" || arg == "-aliases" || beginsWith(arg, "-tone=") ||
         beginsWith(arg, "-lang=") || beginsWith(arg, "-codes=");
}

// The skin tone that -tone= names: 0 (none) to 5, or badTone for anything else.
constexpr unsigned badTone = 6;
unsigned parseTone(std::string_view value) {
  constexpr std::string_view names[] = {"none",   "light",       "medium-light",
                                        "medium", "medium-dark", "dark"};
  for (unsigned t = 0; t < 6; ++t)
    if (value == names[t] || (value.size() == 1 && value[0] == static_cast<char>('0' + t)))
      return t;
  return badTone;
}

// The emoji of the key `key` in `tone`, where it takes one; otherwise the key's own value.
std::string_view inTone(std::string_view key, unsigned tone, std::string_view value) {
  static char toned[maxTonedSize];
  const std::uint16_t emoji = emojiOfKey(key);
  if (emoji == noEmoji || !takesTone(emoji))
    return value;
  return {toned, tonedSequence(emoji, tone, toned)};
}

// The modes other than a lookup are functions of their own, so that their state does not deepen a
// lookup's stack frame (a lookup then touches one stack page fewer).
template <class State>
[[gnu::noinline]] int filter(int argc, const char *const argv[], bool words, unsigned tone,
                             const Codes &codes, const Input &in, Output &out, Output &err) {
  State state;
  state.codes = &codes;
  // -emojize writes in the tone where its state takes one.
  if constexpr (requires { state.tone; })
    state.tone = static_cast<decltype(state.tone)>(tone);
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
    struct stat status, target;
    const bool regular = in.file >= 0 && fstat(in.file, &status) == 0 && S_ISREG(status.st_mode);
    // Reading the file that the output is appended to would grow it without end, as cat's "input
    // file is output file" says.
    if (regular && in.outputFile >= 0 && fstat(in.outputFile, &target) == 0 &&
        target.st_dev == status.st_dev && target.st_ino == status.st_ino &&
        lseek(in.file, 0, SEEK_CUR) < status.st_size) {
      put(err, "emoji: standard input is standard output\n");
      flush(err);
      return 1;
    }
    // A big file goes on several threads; the stream goes on from where they stop, in their state.
    if (regular && !convertInPieces(state, in.file, std::getenv("EMOJI_THREADS"), out))
      return flushed(out, 1);
    while (!sink.failed) {
      if (sink.size > 0 && !regular && in.wouldWait && in.wouldWait(in.context))
        flush(sink);
      // A pipe is read half a block at a time: it holds 64 KiB at most, and a stream's memory
      // then stays well within its bound for a system call more per 32 KiB.
      const long size = in.read(in.context, inputBlock, regular ? blockSize : blockSize / 2);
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

// Copies in whole 32-byte pieces, which the catalogue's and the listing's padding cover: a line
// costs a few fixed-size copies rather than a library call for each of its parts.
char *copyPadded(char *to, std::string_view from) {
  for (std::size_t at = 0; at < from.size(); at += 32)
    std::memcpy(to + at, from.data() + at, 32);
  return to + from.size();
}

struct Arguments {
  int argc;
  const char *const *argv;
};
void addArguments(void *context, TonedSearch &search) {
  const Arguments &arguments = *static_cast<const Arguments *>(context);
  for (int i = 1; i < arguments.argc; ++i)
    if (!isOption(arguments.argv[i]))
      addArgument(search, arguments.argv[i]);
}

// One line a result: the emoji, its keys in colons and its name, each in the result's tones; the
// name in the user's language where it has one, else Unicode's.
// With -type or -copy, the first result's emoji is typed instead, or copied too.
[[gnu::noinline]] int searchFor(int argc, const char *const argv[], unsigned tone,
                                lang::Languages &languages, const Codes &codes,
                                const Delivery &delivery, Output &out, Output &err) {
  static Found found[maxFound];
  std::size_t count;
  // Every name shown is checked before anything is written.
  Arguments arguments{argc, argv};
  searchIn(&languages, tone, true, addArguments, &arguments, found, count, nullptr,
           classicOnly(codes) ? nullptr : &codes);
  static_assert(listingPadding >= 32 && sequencePadding >= 32);
  static char tonedSequenceAt[maxTonedSize + 32], nameAt[maxResultNameSize + 32];
  int copied = 0;
  if ((delivery.type || delivery.copy) && count > 0) {
    const Found &f = found[0];
    const std::string_view first =
        f.first == 0 ? emojiSequence(f.emoji)
                     : std::string_view{tonedSequenceAt,
                                        tonedSequence(f.emoji, f.first, f.second, tonedSequenceAt)};
    if (delivery.type)
      return deliver(first, delivery, out, err);
    copied = copyText(first, delivery.environment, err);
  }
  Sink sink{outputBlock, blockSize, drainTo, &out};
  for (std::size_t k = 0; k < count; ++k) {
    const Found &f = found[k];
    std::string_view sequence = emojiSequence(f.emoji);
    if (f.first != 0)
      sequence = {tonedSequenceAt, tonedSequence(f.emoji, f.first, f.second, tonedSequenceAt)};
    const std::string_view name = resultName(&languages, f, nameAt);
    if (!classicOnly(codes)) {
      writeResult(sink, codes, f.emoji, sequence, name);
      continue;
    }
    const auto keys = emojiKeys(f.emoji);
    // Room for the line and what its last piece copies past it.
    const std::size_t room =
        sequence.size() + keys.size() * (maxClassicKeySize + 1) + name.size() + 2 + 32;
    if (sink.size + room > blockSize + sinkSlack)
      flush(sink);
    char *at = copyPadded(sink.buffer + sink.size, sequence);
    for (std::uint16_t row : keys) {
      *at++ = ' ';
      at = copyPadded(at, entryAt(emojiCodeMap, row).key);
    }
    *at++ = ' ';
    at = copyPadded(at, name);
    *at++ = '\n';
    sink.size = static_cast<std::size_t>(at - sink.buffer);
    if (sink.size >= blockSize)
      flush(sink);
  }
  return flushed(out, flush(sink) && count > 0 ? copied : 1);
}

// The picker's query starts as the plain words joined by spaces, as far as it holds them.
[[gnu::noinline]] int pickFrom(int argc, const char *const argv[], PickOptions options,
                               const Delivery &delivery, Output &out, Output &err) {
  static char query[1024];
  std::size_t size = 0;
  for (int i = 1; i < argc; ++i)
    if (!isOption(argv[i])) {
      const std::string_view word = argv[i];
      if (size + (size > 0) + word.size() > sizeof query)
        break;
      if (size > 0)
        query[size++] = ' ';
      std::memcpy(query + size, word.data(), word.size());
      size += word.size();
    }
  if (!flush(out))
    return 1;
  options.query = {query, size};
  std::string_view picked;
  if (const int status = pick(options, picked, err); status != 0)
    return status;
  const int status = deliver(picked, delivery, out, err);
  rememberPick();
  return status;
}

// The sets a run reads: those of -codes= (chooseGiven, where `scan`), else EMOJI_CODES's; then
// the user's aliases. 0, or 2 after a usage error. Built for speed, as every lookup reads the
// environment here.
int chooseCodes(int argc, const char *const argv[], const char *const *environment, Codes &codes,
                Output &err, bool scan) {
  const int given = scan ? chooseGiven(argc, argv, codes, err) : 0;
  if (given == 2)
    return 2;
  const Environment variables = environmentOf(environment);
  if (!given && variables.codes)
    chooseLeniently(variables.codes, codes);
  readAliases(codes, variables);
  return 0;
}

} // namespace

int run(int argc, const char *const argv[], const Input &in, Output &out, Output &err,
        const char *const *environment) {
  // Made here, in zeroed memory: a static with its initial values would cost a file its bytes.
  alignas(Codes) static unsigned char codesRoom[sizeof(Codes)];
  Codes &codes = *::new (codesRoom) Codes;
  if (argc < 2 || std::string_view(argv[1]).ends_with("-help")) {
    if (const int status = chooseCodes(argc, argv, environment, codes, err, true))
      return status;
    return listTo(codes, true, out);
  }
  // Like -help, only the first argument: anywhere else the word is looked up, as it always was.
  if (const std::string_view first = argv[1]; first == "-version" || first == "--version")
    return writeLine(out, "emoji " EMOJI_VERSION);

  const CodeMap &allEmoji = emojiCodeMap;
  bool getApprox = false;
  PickOptions picking;
  Delivery delivery;
  unsigned tone = 0;
  bool badToneGiven = false;
  int completionLists = 0; // written once the arguments are known to be sound
  Mode mode = Mode::lookup;
  bool words = false; // a plain word after the invocation name
  const char *searchText = "";
  const char *language = nullptr; // -lang=, the last one
  bool codesGiven = false;
  // The scan starts at the invocation name, which is the search text when no other word is given.
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-a")
      getApprox = true;
    else if (arg == "-completion-list")
      ++completionLists;
    else if (arg == "-emojize")
      mode = Mode::emojize;
    else if (arg == "-demojize")
      mode = Mode::demojize;
    else if (arg == "-search")
      mode = Mode::search;
    else if (arg == "-pick")
      mode = Mode::pick;
    else if (arg == "-copy")
      delivery.copy = true;
    else if (arg == "-type")
      delivery.type = true;
    else if (arg == "-n")
      delivery.newline = false;
    else if (arg == "-inline")
      picking.inlineArea = true;
    else if (arg == "-aliases")
      mode = Mode::aliases;
    else if (beginsWith(arg, "-tone=")) { // the last one holds; a bad one anywhere is an error
      // Not substr, which may throw: the runtime that throws is not linked.
      badToneGiven = (tone = parseTone(argv[i] + 6)) == badTone || badToneGiven;
      picking.tone = static_cast<int>(tone);
    } else if (beginsWith(arg, "-lang="))
      language = argv[i] + 6;
    else if (beginsWith(arg, "-codes="))
      codesGiven = true;
    else {
      searchText = argv[i];
      words = words || i > 0;
    }
  }
  if (badToneGiven) {
    put(err, "emoji: -tone= takes 0-5 or none, light, medium-light, medium, medium-dark, dark\n");
    flush(err);
    return 2;
  }
  if (delivery.type && (mode == Mode::emojize || mode == Mode::demojize)) {
    put(err, "emoji: -type does not go with -emojize or -demojize\n");
    flush(err);
    return 2;
  }
  delivery.environment = environment;
  if (const int status = chooseCodes(argc, argv, environment, codes, err, codesGiven))
    return status;
  // Only the search and the picker read language data, and the environment's only for them.
  static lang::Languages languages;
  // Reset only where it is read: a lookup then writes to no page of its own beyond the C library's.
  if (language || mode == Mode::search || mode == Mode::pick) {
    languages.count = 0; // choose() fills in what it adds
    languages.newlyFailed = false;
  }
  if (language && !lang::choose(language, nullptr, languages)) {
    static char room[shownRoom];
    const std::string_view value = shown(language, room);
    for (std::string_view piece : {std::string_view("emoji: -lang="), value,
                                   std::string_view(": no language data for "), value})
      put(err, piece);
    put(err, "\n");
    flush(err);
    return 2;
  }
  if (!language && (mode == Mode::search || mode == Mode::pick))
    lang::choose(nullptr, environment, languages);
  for (; completionLists > 0; --completionLists)
    listTo(codes, false, out);
  switch (mode) {
  case Mode::emojize:
    return filter<Emojizer>(argc, argv, words, tone, codes, in, out, err);
  case Mode::demojize:
    return filter<Demojizer>(argc, argv, words, 0, codes, in, out, err);
  case Mode::search:
    return searchFor(argc, argv, tone, languages, codes, delivery, out, err);
  case Mode::pick:
    picking.languages = &languages;
    picking.codes = &codes;
    return pickFrom(argc, argv, picking, delivery, out, err);
  case Mode::aliases:
    return listAliases(codes, {outputBlock, blockSize, drainTo, &out});
  case Mode::lookup:
    break;
  }

  // -type and -copy with no word act on what a menu or a file gives them.
  termios terminal;
  const bool given = !words && (delivery.type || delivery.copy) &&
                     !(in.file >= 0 && syscall(SYS_ioctl, in.file, TCGETS, &terminal) == 0);
  if (given) {
    const std::string_view field = firstField(in.read, in.context);
    if (field.empty())
      return flushed(out, 1);
    searchText = field.data();
  }
  const std::string_view text = searchText;
  std::optional<std::string_view> value;
  if (classicOnly(codes)) {
    char lookupKey[maxClassicKeySize];
    std::string_view key = text;
    if (text.starts_with(':') || text.ends_with(':')) {
      value = find(allEmoji, text);
    } else if (text.size() + 2 <= maxClassicKeySize) { // a longer key is absent without a lookup
      lookupKey[0] = ':';
      std::memcpy(lookupKey + 1, text.data(), text.size());
      lookupKey[text.size() + 1] = ':';
      key = {lookupKey, text.size() + 2};
      value = find(allEmoji, key);
    }
    if (value && tone != 0)
      value = inTone(key, tone, *value);
  } else
    value = valueOfName(codes, text, tone);
  if (!value && getApprox)
    value = valueContaining(codes, searchText, tone);
  // A field that names no shortcode is the emoji itself (one picked, or a menu's line), where it
  // holds more than ASCII; never an option to the tool that types it.
  if (!value && given && !text.starts_with('-') &&
      std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; }))
    value = text;
  if (!value)
    return flushed(out, 1);
  if (!delivery.type && !delivery.copy && delivery.newline)
    return writeLine(out, *value);
  return deliver(*value, delivery, out, err);
}
