#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model.h"

inline constexpr std::size_t frameRoom = 64 * 1024;
// No list row takes more bytes than this, escape sequences included, besides the highlight's
// spaces across the selected row.
inline constexpr std::size_t rowRoom = 640;

// How many list rows a frame of `rows` rows has: below the prompt, and the status line when there
// are three rows or more; at least 1, for the keys that move by a page.
std::size_t listRows(std::size_t rows);

// The bytes that draw the model in `rows` rows of `width` columns (at least 1 each), which start
// where `origin` puts the cursor, column 1 (the alternate screen's home, or the inline area's
// first row), on a terminal with automatic margins off. `results` is how many emoji the query
// found. The cursor is hidden until it ends in the query, where the model's cursor is.
//
// The first row is the prompt "> " and the query, as much of it around the cursor as leaves the
// last column free, counted in columns (text.h). The second is the status line: the count against
// all emoji ("12/1923"), the marks and the tone where there are any, the tone key, "pinned" where
// the selected emoji is a favourite, and its group, name, keys and code points ("Smileys & Emotion
// › grinning face :grinning:  U+1F600"). Then the list from the model's top on, one row each: a
// header's name in bold (a group's, "Favourites", "Recently picked", or the tone chooser's "Skin
// tone: Enter keeps it for this emoji, Esc goes back"), or an emoji's mark ("*"), the emoji (in the
// row's tones) from column 2, and from column 7, or after the emoji where it takes more than four
// columns (text.h), its keys and name (in the user's language where it has one, else in the row's
// tones), placed there by the cursor so that the terminal's idea of the emoji's width matters less,
// cut by width, with the parts that the model's search matched (search.h: matchedParts) in bold and
// underlined; the selected row in reverse video across the whole row. With no result, a row that
// says so. Every other row is cleared. No row reaches past the width. Writes at most frameRoom
// bytes to `frame`, leaving blank the rows that would not fit, and gives how many; and in
// `cursorColumn`, where given, the column the cursor ends in.
std::size_t drawFrame(const Model &model, std::size_t results, std::size_t width, std::size_t rows,
                      std::string_view origin, char *frame, std::size_t *cursorColumn = nullptr);
