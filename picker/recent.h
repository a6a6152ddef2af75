#pragma once

#include <cstddef>
#include <cstdint>

// The picker's state between runs, in $XDG_STATE_HOME/emoji (an absolute path; else
// ~/.local/state/emoji): `recent`, the emoji picked, one a line as its fully-qualified sequence
// without a tone, most recent first, each once, at most recentRoom lines; and `tone`, the tone of
// the last pick, one digit 0 to 5. Both are untrusted: a file that is missing, unreadable, over
// 64 KiB or not what it should be counts as no recents and no tone, and a line that is no emoji
// is passed over. A folder that others may write to (not the user's own, or writable by its group
// or by all) is not used: nothing is read from it or written to it. A file is written whole under
// a new name in the same folder, made so that nothing already there is written through, and then
// renamed, so that a reader never sees part of it; a saving picker holds a lock (flock on `lock`
// in the folder) from its read to its last rename, so that pickers saving at the same time each
// add their picks to what the other wrote. Where that cannot be done, nothing changes.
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
