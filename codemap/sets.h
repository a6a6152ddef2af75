#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The shortcode sets: `classic`, the 1508 names compiled in (codemap.h), and the platforms' sets,
// each a data file (codemap/setformat.h) made at build time from the tables in codemap/sets/ and
// installed in share/emoji/ beside the language files: `github` (GitHub's names), `slack`
// (Slack's), `discord` (JoyPixels', which Discord follows), `cldr` (CLDR's English short names)
// and `emojibase` (emojibase's own). A set's name means one emoji of the catalogue, untoned or in
// one or two skin tones (`thumbsup_tone3`).
//
// A data file is untrusted input, opened as datafile.h says and checked: its header and where its
// sections lie. Every entry is checked where it is read (its name inside the name text, its emoji
// in the catalogue, its tones 0 to 5); one that fails is passed over, as if absent.

namespace sets {

enum Id : std::uint8_t { classic, github, slack, discord, cldr, emojibase };
inline constexpr std::size_t setCount = 6;
// Their names, in this order, which is also the order in which -emojize gives a name to the first
// set that has it (setName). Their text and where each starts: no pointers, so nothing for the
// start-up to relocate.
inline constexpr char setNameText[] = "classicgithubslackdiscordcldremojibase";
inline constexpr unsigned char setNameStarts[setCount + 1] = {0, 7, 13, 18, 25, 29, 38};
inline std::string_view setName(std::size_t id) {
  return {setNameText + setNameStarts[id], std::size_t{setNameStarts[id + 1]} - setNameStarts[id]};
}
// The set named `name`, or setCount.
std::size_t setNamed(std::string_view name);

// No set's name is longer, nor an alias's, nor any name the tool reads in colons: 78 bytes with
// them (JoyPixels' couple_with_heart_person_person_medium_light_skin_tone_medium_dark_skin_tone).
inline constexpr std::size_t maxNameSize = 76;

// What a name means: an emoji of the catalogue and its tones, 1 to 5 each (0: none; second is 0
// where the form has one tone).
struct Meaning {
  std::uint16_t emoji;
  std::uint8_t first = 0, second = 0;
};

// A set's data file, checked.
struct Set {
  const unsigned char *data = nullptr;
  std::size_t size = 0;
  std::uint32_t count = 0; // names
  std::uint32_t entries = 0, byEmoji = 0, names = 0, namesEnd = 0;
  std::uint32_t newNames = 0; // as its file says: not to be trusted beyond sizing what it adds
};

// Takes a memory image of the data file of set `name` ("github"), or fails its checks: false.
bool fromMemory(const unsigned char *data, std::size_t size, std::string_view name, Set &set);

// Opens the data file of set `id` (not classic) as datafile::open finds it (SET.codes), from `dir`
// where given. False when none opens and passes the checks.
bool open(Id id, Set &set, const char *dir = nullptr);

// Entry i (< set.count), in ascending byte order of name: false where it fails its checks.
bool entryAt(const Set &set, std::size_t i, std::string_view &name, Meaning &meaning);

// The meaning of `name` (without colons) in the set: false where it has none.
bool find(const Set &set, std::string_view name, Meaning &meaning);

// The positions k (first ≤ k < last) of by-emoji order whose entries name exactly this emoji in
// these tones, in the set's own order; empty where it names none. Entry of k: byEmojiAt(set, k).
struct Run {
  std::size_t first = 0, last = 0;
};
Run namesOf(const Set &set, const Meaning &meaning);
std::size_t byEmojiAt(const Set &set, std::size_t k);

// Whether `name` is what a shortcode's name may be: [a-z0-9_+-], 1 to maxNameSize bytes.
bool isName(std::string_view name);

} // namespace sets
