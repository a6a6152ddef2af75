/*
 * Turns names and their emoji into the text a run writes, and settles which code sets it reads. A
 * walk or lookup yields a Hit, valueInTone makes that the emoji's text, and the pieces go to a
 * Sink in order. Refused option values go to an Output instead, through usageError, whose status 2
 * travels back up through chooseGiven. Static buffers back some of the returned text, so a value
 * has to be used before the next one is asked for.
 */
#include "names.h"

#include <cstring>
#include <initializer_list>

#include "text/utf8.h"

namespace {

// Where a walk over the names writes them.
struct Listing {
  Sink &sink;
  bool usage; // lines "key value", else names and a space each
};

bool listName(void *context, std::string_view name, const Hit &hit) {
  Listing &listing = *static_cast<Listing *>(context);
  if (listing.usage) {
    for (std::string_view piece : {std::string_view(":"), name, std::string_view(": "),
                                   valueInTone(hit, 0), std::string_view("\n")})
      write(listing.sink, piece);
  } else {
    write(listing.sink, name);
    write(listing.sink, " ");
  }
  return !listing.sink.failed;
}

} // namespace

void listNames(const Codes &codes, bool usage, Sink &sink) {
  Listing listing{sink, usage};
  walk(codes, listName, &listing);
}

// The view may point into `toned`, which the next call reuses; being static, the buffer outlives
// the return.
std::string_view valueInTone(const Hit &hit, unsigned tone) {
  static char toned[maxTonedSize];
  // A classic name's emoji is its row's.
  if (const std::uint16_t emoji = hit.meaning.emoji;
      hit.row != noRow && (tone == 0 || emoji == noEmoji || !takesTone(emoji)))
    return classicEntry(hit.row).value;
  // Reached by a name without a classic row, or by a classic one given a nonzero tone that its
  // emoji takes.
  return sequenceOf(hit.meaning, tone, toned);
}

std::optional<std::string_view> valueOfName(const Codes &codes, std::string_view text,
                                            unsigned tone) {
  // A name in colons, or bare; a colon at one end only names nothing, as no name holds one.
  const bool colons = text.starts_with(':') || text.ends_with(':');
  // ":cat:" has size 5 and gives the 3 bytes from offset 1, "cat"; ":", "::" and ":cat" give an
  // empty name, which is never looked up.
  const std::string_view name = !colons ? text
                                : text.size() >= 3 && text.starts_with(':') && text.ends_with(':')
                                    ? std::string_view(text.data() + 1, text.size() - 2)
                                    : std::string_view();
  if (Hit hit; !name.empty() && lookUp(codes, name, hit))
    return valueInTone(hit, tone);
  return {};
}

std::optional<std::string_view> valueContaining(const Codes &codes, const char *text,
                                                unsigned tone) {
  std::string_view name;
  if (Hit hit; findContaining(codes, text, name, hit))
    return valueInTone(hit, tone);
  return {};
}

void writeResult(Sink &sink, const Codes &codes, std::uint16_t emoji, std::string_view sequence,
                 std::string_view name) {
  write(sink, sequence);
  namesOf(
      codes, emoji,
      [](void *context, std::string_view key, const Hit &) {
        Sink &sink = *static_cast<Sink *>(context);
        write(sink, " :");
        write(sink, key);
        write(sink, ":");
        // Goes on to the next name even after a failed write, unlike listName; the caller learns
        // of the failure from the sink.
        return true;
      },
      &sink);
  write(sink, " ");
  write(sink, name);
  write(sink, "\n");
}

// The sink is a copy, so what it buffers is unknown to the caller's own and has to be flushed
// here.
int listAliases(const Codes &codes, Sink sink) {
  const aliases::Aliases &file = codes.aliases;
  char number[24], room[maxTonedSize];
  bool leftOut = false;
  // The kept lines, then the others.
  for (const bool kept : {true, false})
    for (std::size_t i = 0; i < file.lineCount; ++i) {
      const aliases::Line &line = file.lines[i];
      if ((line.reason == aliases::Reason::kept) != kept)
        continue;
      if (kept) {
        write(sink, line.name);
        write(sink, " ");
        write(sink, sequenceOf(line.meaning, 0, room));
      } else {
        // Digits fill `number` from its end: 120 puts '0' at 23, '2' at 22 and '1' at 21, so the
        // text starts at 24 - 3. The size == 0 test makes a zero print one digit.
        std::size_t size = 0;
        for (std::uint32_t n = line.number; n > 0 || size == 0; n /= 10)
          number[sizeof number - 1 - size++] = static_cast<char>('0' + n % 10);
        write(sink, "line ");
        write(sink, {number + sizeof number - size, size});
        write(sink, ": ");
        write(sink, aliases::reasonText(line.reason));
      }
      write(sink, "\n");
      leftOut = leftOut || !kept;
    }
  // The flush stands first so that it also runs when lines were left out.
  return flush(sink) && !leftOut ? 0 : 1;
}

int usageError(Output &err, std::string_view option, std::string_view value, std::string_view what,
               bool again) {
  static char room[shownRoom];
  const std::string_view shownValue = shown(value, room);
  for (std::string_view piece :
       {std::string_view("emoji: "), option, shownValue, std::string_view(": "), what})
    put(err, piece);
  if (again)
    put(err, shownValue);
  put(err, "\n");
  flush(err);
  return 2;
}

int badCodes(Output &err, Chosen chosen, std::string_view bad) {
  // Any other value is reported as missing data, so Chosen::ok must be ruled out before the call.
  const bool none = chosen == Chosen::noSuchSet;
  return usageError(err, "-codes=", bad,
                    none ? "no such set (classic, github, slack, discord, cldr, emojibase)"
                         : "no data for ",
                    !none);
}

int chooseGiven(int argc, const char *const argv[], Codes &codes, Output &err) {
  int given = 0;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "-codes=", 7) == 0) {
      std::string_view bad;
      if (const Chosen chosen = choose(argv[i] + 7, codes, bad); chosen != Chosen::ok)
        return badCodes(err, chosen, bad);
      // Kept apart from 0 so that chooseCodes passes over the environment's sets; a later bad
      // value still returns 2.
      given = 1;
    }
  return given;
}
