#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sets.h"

// The user's own names: $XDG_CONFIG_HOME/emoji/aliases (an absolute path; else
// ~/.config/emoji/aliases), one alias a line: a name, white space (spaces or tabs), then an emoji
// of the catalogue (in a tone or two, if it takes them) or the :name: of any set (`python 🐍`,
// `shipit :rocket:`), perhaps followed by white space. A # at the start of a line or after white
// space begins a comment, unless it begins a keycap (#️⃣). A name is what a shortcode's name
// may be, [a-z0-9_+-], at most maxAliasSize bytes.
//
// A line that is no alias is left out, and the good lines still count: a bad name, one over
// maxAliasSize bytes, no emoji after the name, more after it, an emoji that the catalogue does not
// hold, an unknown :name:, a :name: that is an alias of the file (an alias of an alias), and a name
// that an earlier good line has. The file is read, never written: one that is missing, empty, over
// fileRoom bytes, unreadable or no regular file (a directory, a FIFO: never waited on) holds no
// aliases.

namespace aliases {

inline constexpr std::size_t maxAliasSize = 64;
inline constexpr std::size_t fileRoom = 1 << 20;

// What became of a line: kept, or why it was left out.
enum class Reason : std::uint8_t {
  kept,
  badName,    // a byte that no name holds
  longName,   // over maxAliasSize bytes
  noEmoji,    // nothing after the name
  moreText,   // more than an emoji after the name
  notEmoji,   // what follows the name is no emoji of the catalogue
  unknown,    // a :name: of no set
  ofAlias,    // a :name: of an alias
  givenTwice, // an earlier line has the name
};
// The words `-aliases` writes for a reason left out: "a name of other bytes than a-z, 0-9, _, +
// and -", ...
std::string_view reasonText(Reason reason);

struct Alias {
  std::string_view name; // a view of the file's text
  sets::Meaning meaning;
};
// A line of the file that holds a word, as read.
struct Line {
  std::string_view name, value;
  std::uint32_t number; // from 1
  Reason reason;
  sets::Meaning meaning; // where kept
};

// The aliases of one file: the good ones in ascending byte order of name, and every line that holds
// a word in their order. Their memory lives as long as the process.
struct Aliases {
  const Alias *list = nullptr;
  std::size_t count = 0;
  const Line *lines = nullptr;
  std::size_t lineCount = 0;
};

// Reads the aliases from `text`, a :name: meaning what `resolve` (non-null) gives it: false where
// no set has the name.
using Resolve = bool (*)(void *context, std::string_view name, sets::Meaning &meaning);
Aliases fromText(std::string_view text, Resolve resolve, void *context);

// Reads the file in the folder of the configuration, `config` (XDG_CONFIG_HOME's value, or null)
// where it is an absolute path, else `home`/.config (HOME's, where it is one), as fromText does;
// no aliases where there is no such file.
Aliases read(const char *config, const char *home, Resolve resolve, void *context);

// The alias named `name`, or null.
const Alias *find(const Aliases &aliases, std::string_view name);

} // namespace aliases
