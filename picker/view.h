#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model.h"

inline constexpr std::size_t frameRoom = 64 * 1024;
// No result row takes more bytes than this, escape sequences included.
inline constexpr std::size_t rowRoom = 256;

// The bytes that draw the model over a window of `width` columns and `height` rows (at least 1
// each), for a terminal on its alternate screen with automatic margins off; `results` are the
// positions in the catalogue of the model's results, as the search gives them. The cursor is
// hidden until it ends after the query. Below the first row come the results from the model's top
// on, one a row: the emoji, its keys and its Unicode name, each after a space, the selected one in
// reverse video; with no result, a row that says so; the rest of the window is cleared. The first
// row is the prompt "> " and the query, showing the query's end when it is too long, and keeping
// the last column for the cursor. No row is ever longer than the width: an emoji counts as two
// columns, and so does, in the query, any code point of four UTF-8 bytes, where U+FE0F and U+200D
// count none and other code points one. Writes at most frameRoom bytes to `frame`, leaving blank
// the rows that would not fit, and gives how many.
std::size_t drawFrame(const Model &model, const std::uint16_t *results, std::size_t width,
                      std::size_t height, char *frame);
