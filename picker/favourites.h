#pragma once

#include <cstddef>
#include <string_view>

#include "recent.h"

// The user's favourites: the file `favourites` of the configuration folder (files.h), which the
// user may write by hand. One emoji a line, U+FE0F aside (❤ for ❤️), in a tone or two where
// it takes them (then shown in them, else in the emoji's own tone); white space around it; a # at
// the start of a line or after white space begins a comment, unless it begins a keycap (#️⃣).
// Any other line is none, and is kept: an emoji a line names again (in any form) is shown once, in
// its first line's form. At most favouriteRoom emoji.
//
// The file is untrusted: one that is missing, unreadable, over fileRoom bytes, holding a NUL byte
// (a binary file), or no regular file (a FIFO is never waited on) holds no favourites, and is
// never written.
inline constexpr std::size_t favouriteRoom = 256;
inline constexpr std::size_t favouritesFileRoom = 64 * 1024;

struct Favourites {
  Form form[favouriteRoom] = {}; // in the file's order
  std::size_t count = 0;
  EmojiSet pinned{};
};

// The favourites that `text` holds.
Favourites favouritesOf(std::string_view text);

// The favourites of the file.
Favourites readFavourites();

// What pinning `form` (unpinning it where `text` names its emoji) makes of the file's text: the
// form's line added at the end; or every line that names its emoji taken out, or only its emoji
// where it has a comment. Every other line stays as it was. Written to `out`, which has room for
// `text` and a line more; gives its size.
std::size_t pinned(std::string_view text, Form form, char *out);

// Pins or unpins the form's emoji in the file as it is now, read again (so that the user's edits
// since are kept), under the state folder's lock where it can be had within lockWait (files.h), in
// a folder that the user owns (made where it is missing). The file is written whole, then renamed,
// never through a link: where the file is a link, or was not read whole, nothing changes. Gives the
// favourites of the file as it is then.
Favourites togglePin(Form form);
