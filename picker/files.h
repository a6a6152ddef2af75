#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The user's folders as the picker keeps files in them, all untrusted input: the state
// ($XDG_STATE_HOME/emoji, else ~/.local/state/emoji) and the configuration ($XDG_CONFIG_HOME/emoji,
// else ~/.config/emoji). A variable holds only an absolute path; a relative one is ignored, as
// unset.
enum class Folder { state, config };

// The folder, open (a descriptor), or -1 where there is no home or it is missing. Made first, as
// the user's alone, where `make` is set. It must be the user's where `trust` is owned, and also
// writable by no one else (not by its group, not by all) where it is alone, who could put in it
// what the picker then reads or replaces: otherwise -1.
enum class Trust { any, owned, alone };
int openFolder(Folder folder, bool make, Trust trust);

// Reads the file `name` of the folder whole into `data` (room for `room` bytes), never waiting on
// a FIFO or a device in its place, and gives it in `text`, with the time it last changed in
// `changed` where given. False where the file is there but is no regular file, is larger than
// `room` or cannot be read whole; a missing file gives true and no text.
bool readFile(int folder, const char *name, char *data, std::size_t room, std::string_view &text,
              std::int64_t *changed = nullptr);

// Writes the file `name` whole under a new name of this process's, made so that nothing already
// there (a link, a file left by an earlier process) is written through, then renames it over the
// name, so that a reader sees the old file or the new one whole. False, with nothing changed,
// where that fails.
bool writeFile(int folder, const char *name, std::string_view content);

// Takes the state folder's lock (flock on `lock` in it), which pickers that read a file and write
// it again hold from the read to the rename, so that none loses what another wrote: a descriptor
// to close to let it go, or -1 where it cannot be had. Where `wait` is not set (the picker still
// holds the terminal, and the signals with it), it gives up after lockWait milliseconds rather
// than wait on a lock that someone keeps.
inline constexpr int lockWait = 500;
int lockFolder(int folder, bool wait = true);
