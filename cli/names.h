#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "codemap/codes.h"
#include "output/output.h"
#include "output/sink.h"

// What the front end writes of the names a run reads (codemap/codes.h) where they are others than
// classic's alone, and how it chooses them: out of the lookup's way, its code built for size.

// The usage listing's lines (":name: emoji"), or the completion list's names (each followed by a
// space), of every name of the walk (codes.h), to `sink`.
void listNames(const Codes &codes, bool usage, Sink &sink);

// What a name means, as a lookup writes it: the classic table's value (in `tone` where its emoji
// takes one), or the emoji in its own tones, else in `tone` where it takes one.
std::string_view valueInTone(const Hit &hit, unsigned tone);

// What a lookup of `text` writes, a name bare or in colons, in `tone` (valueInTone); none where it
// names nothing.
std::optional<std::string_view> valueOfName(const Codes &codes, std::string_view text,
                                            unsigned tone);
// What -a writes for `text` (findContaining), in `tone`; none where no name holds it.
std::optional<std::string_view> valueContaining(const Codes &codes, const char *text,
                                                unsigned tone);

// A search result's line: the emoji, its names in colons (namesOf), its name.
void writeResult(Sink &sink, const Codes &codes, std::uint16_t emoji, std::string_view sequence,
                 std::string_view name);

// -aliases: the aliases as read, "name emoji" a line in the order of their lines, then each line
// left out as "line N: reason", to `sink`, flushed. 1 where a line was left out or a write failed,
// else 0.
int listAliases(const Codes &codes, Sink sink);

// A usage error of a value given with an option, "emoji: OPTION=VALUE: WHAT" and the value again
// where `again`, the value shown safely (text/utf8.h: shown), as one line to `err`; gives 2.
int usageError(Output &err, std::string_view option, std::string_view value, std::string_view what,
               bool again);

// A -codes= that choose (codes.h) refused, as usageError writes it: "emoji: -codes=X: no such set
// (classic, github, slack, discord, cldr, emojibase)" or "emoji: -codes=X: no data for X"; gives 2.
int badCodes(Output &err, Chosen chosen, std::string_view bad);

// Chooses the sets of every -codes= among the arguments in turn, so that the last holds and each
// is checked (badCodes where one fails): 1, or 0 where there is none, or 2 after a usage error.
int chooseGiven(int argc, const char *const argv[], Codes &codes, Output &err);
