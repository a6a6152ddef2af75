#pragma once

#include <cstddef>
#include <cstdint>

// The picker's state between runs, in $XDG_STATE_HOME/emoji (an absolute path; else
// ~/.local/state/emoji): `recent`, the emoji picked, one a line as its fully-qualified sequence
// without a tone, most recent first, each once, at most recentRoom lines; and `tone`, the tone of
// the last pick, one digit 0 to 5. Both are untrusted: a file that is missing, unreadable, over
// 64 KiB or not what it should be counts as no recents and no tone, and a line that is no emoji
// is passed over. A file is written whole under another name in the same folder and then renamed,
// so that a reader, or another picker writing at the same time, never sees part of it; where
// that cannot be done, nothing changes.
inline constexpr std::size_t recentRoom = 64;

struct Recent {
  std::uint16_t emoji[recentRoom] = {}; // positions in the catalogue
  std::size_t count = 0;
  unsigned tone = 0;
};

Recent readRecent();

// Records a pick: the `count` emoji picked come first, in their order, then the recent ones read
// from the file now that are not among them; and the tone.
void saveRecent(const std::uint16_t *picked, std::size_t count, unsigned tone);
