#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Everything a frame is drawn from.
struct Screen {
  std::string_view query; // text, as the key decoder reads it, of at most 1024 bytes
  const std::uint16_t *results = nullptr; // positions in the catalogue, as the search gives them
  std::size_t count = 0;
  std::size_t top = 0;      // the result on the first row below the prompt
  std::size_t selected = 0; // the result shown highlighted
  std::size_t width = 80;   // at least 1, as the height
  std::size_t height = 24;
};

inline constexpr std::size_t frameRoom = 64 * 1024;

// The bytes that draw `screen` over the whole window, for a terminal on its alternate screen with
// automatic margins off, with the cursor hidden until it ends after the query. Below the first row
// come the results from `top` on, one a row: the emoji, its keys and its Unicode name, each after
// a space, the selected one in reverse video; with no result, a row that says so; the rest of the
// window is cleared. The first row is the prompt "> " and the query, showing the query's end when
// it is too long, and keeping the last column for the cursor. No row is ever longer than the
// width: an emoji counts as two columns, and so does, in the query, any code point of four UTF-8
// bytes, where U+FE0F and U+200D count none and other code points one. Writes at most frameRoom
// bytes to `frame`, leaving blank the rows that would not fit, and gives how many.
std::size_t drawFrame(const Screen &screen, char *frame);
