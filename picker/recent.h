#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/catalogue.h"
#include "search/search.h"

// The picker's state between runs, in the state folder (files.h): `recent`, the picks; `tone`, the
// tone of the last pick, one digit 0 to 5; and `tones`, the tone chosen for an emoji (Ctrl-O), one
// emoji a line in that tone (without one for none). All are untrusted: a file that is missing,
// unreadable, over 64 KiB or not what it should be counts as no picks or tones, and a line that is
// not what it should be is passed over. A folder that others may write to (files.h: Trust::alone)
// is not used. Each file is written whole, then renamed (files.h: writeFile), and a saving picker
// holds the folder's lock from its read to its last rename, adding its picks to what another wrote
// meanwhile. Where that cannot be done, nothing changes.
//
// `recent` holds a line for each form picked, by its latest pick, newest first: the emoji in that
// exact form, then the time of each of its picks (seconds since 1970, in decimal, within 32 bits),
// newest first, each after a space ("👍🏿 1718000000 1717990000"). A line of the earlier form,
// the emoji alone without a tone, counts as one pick at the time the file last changed, a second
// before the line above it, in whatever tone the picker shows; saved again, it is written in the
// picker's tone.
//
// Frecency: an emoji's score is the sum, over its picks, of a weight by the pick's age: up to 4
// days 100, 14 days 70, 31 days 50, 90 days 30, older 10 (a pick of the future is of age 0). The
// recent emoji are those picked, highest score first, ties by the latest pick, then by the file's
// order; each in the form of its latest pick. At most recentRoom emoji are kept, each with its
// latest pickRoom picks: a save drops the lowest of the others before an emoji it picks.
inline constexpr std::size_t recentRoom = 64, pickRoom = 10;

// A form of an emoji: its position in the catalogue and its tones, the first and the second times
// 8, untoned for a form without a tone, 0 for one of the earlier form (in no tone of its own).
inline constexpr std::uint8_t untoned = 64;
struct Form {
  std::uint16_t emoji;
  std::uint8_t tones;
};
inline constexpr std::uint8_t uniformTones(unsigned tone) {
  return tone == 0 ? untoned : static_cast<std::uint8_t>(tone * 9);
}

// The emoji of the catalogue that `text` is, in its tones: as a file line spells it, exactly
// fully-qualified, or where `loose`, U+FE0F aside (❤ for ❤️). noEmoji where it is none.
Form formOf(std::string_view text, bool loose);

// The weight of a pick `age` seconds old.
inline unsigned pickWeight(std::int64_t age) {
  constexpr std::int64_t day = 24 * 60 * 60;
  return age <= 4 * day    ? 100
         : age <= 14 * day ? 70
         : age <= 31 * day ? 50
         : age <= 90 * day ? 30
                           : 10;
}

struct Recent {
  Form form[recentRoom] = {};          // by frecency, highest first
  std::uint8_t picks[recentRoom] = {}; // how many picks each has kept
  std::size_t count = 0;
  unsigned tone = 0;
};

// The state as of `now`; the picks only where `picks` is set (else only the tone); and where
// `tones` is given, the tone chosen for each emoji into it, by position, as Form::tones has it (0
// for none chosen).
Recent readRecent(std::int64_t now, bool picks, std::uint8_t (*tones)[emojiCount] = nullptr);

// Records a pick at `now`: the `count` forms picked, in their order, each a pick of its own; and
// the tone. The picks only where `picks` is set.
void saveRecent(const Form *picked, std::size_t count, unsigned tone, std::int64_t now, bool picks);

// Puts the recent emoji picked at least twice first among the `count` results of equal rank (as
// search.h's results give them and their ranks), in the recents' order, the others after them in
// theirs. Results of rank 0 keep their place.
void recentFirst(const Recent &recent, Found *results, const std::uint32_t *ranks,
                 std::size_t count);

// Records the tone chosen for an emoji, keeping those chosen for the others. While the picker runs:
// where the lock is held longer than lockWait (files.h), nothing changes.
void saveTone(Form chosen);
