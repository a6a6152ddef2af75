#include "names.h"

#include <cstring>
#include <initializer_list>

#include "text/utf8.h"

namespace {

// The value of a name: the classic table's own for one of its rows, else the emoji in its tones.
std::string_view valueOf(const Hit &hit, char *room) {
  if (hit.row != noRow) {
    const Entry entry = entryAt(emojiCodeMap, hit.row);
    return entry.value;
  }
  return sequenceOf(hit.meaning, 0, room);
}

// Where a walk over the names writes them.
struct Listing {
  Sink &sink;
  bool usage; // lines "key value", else names and a space each
};

bool listName(void *context, std::string_view name, const Hit &hit) {
  Listing &listing = *static_cast<Listing *>(context);
  char room[maxTonedSize];
  if (listing.usage) {
    for (std::string_view piece : {std::string_view(":"), name, std::string_view(": "),
                                   valueOf(hit, room), std::string_view("\n")})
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

std::string_view valueInTone(const Hit &hit, unsigned tone) {
  static char toned[maxTonedSize];
  if (hit.row != noRow) {
    const std::string_view value = entryAt(emojiCodeMap, hit.row).value;
    const std::uint16_t emoji = emojiOfRow(hit.row);
    if (tone == 0 || emoji == noEmoji || !takesTone(emoji))
      return value;
    return {toned, tonedSequence(emoji, tone, toned)};
  }
  return sequenceOf(hit.meaning, tone, toned);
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
        return true;
      },
      &sink);
  write(sink, " ");
  write(sink, name);
  write(sink, "\n");
}

int listAliases(const Codes &codes, Sink sink) {
  const aliases::Aliases &file = codes.aliases;
  char number[24], room[maxTonedSize];
  for (std::size_t i = 0; i < file.count; ++i) {
    const aliases::Alias &alias = file.list[file.byLine[i] & 0xFFFFFFFF];
    for (std::string_view piece : {alias.name, std::string_view(" "),
                                   sequenceOf(alias.meaning, 0, room), std::string_view("\n")})
      write(sink, piece);
  }
  for (std::size_t left = 0; left < file.leftOutCount; ++left) {
    std::size_t size = 0;
    for (std::uint32_t n = file.leftOut[left].line; n > 0 || size == 0; n /= 10)
      number[sizeof number - 1 - size++] = static_cast<char>('0' + n % 10);
    for (std::string_view piece :
         {std::string_view("line "), std::string_view(number + sizeof number - size, size),
          std::string_view(": "), aliases::reasonText(file.leftOut[left].reason),
          std::string_view("\n")})
      write(sink, piece);
  }
  return flush(sink) && file.leftOutCount == 0 ? 0 : 1;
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
