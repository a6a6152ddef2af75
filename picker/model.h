#pragma once

#include <cstddef>
#include <string_view>

#include "keys.h"

// What the picker holds between keys: the query, how many results it has, which one is selected
// and which one is the first shown. The results themselves stay with the caller.
inline constexpr std::size_t queryRoom = 1024;

struct Model {
  char query[queryRoom] = {};
  std::size_t querySize = 0;
  std::size_t count = 0;
  std::size_t selected = 0;
  std::size_t top = 0;
};

enum class Step {
  stay,      // nothing to do but draw again
  edited,    // the query changed: search again, then call found
  chosen,    // Enter on the selected result
  cancelled, // Esc, Ctrl-C, Ctrl-G, or Enter with no result
};

// Sets the query to the text of `query` as the key decoder reads it (so without control
// characters or bytes that are no UTF-8), as far as it fits in whole code points.
void setQuery(Model &model, std::string_view query);

// Takes in a new result count for the query: the selection goes back to the first row.
void found(Model &model, std::size_t count);

// Applies one decoded key, whose bytes are `bytes`. `page` (at least 1) is how many result rows
// the window shows, which Page Up and Page Down move by. Text is appended to the query when it
// fits whole; Backspace takes off the last code point, Ctrl-W the last word and the spaces after
// it, Ctrl-U everything. The selection moves within the results and never past either end.
Step apply(Model &model, Key key, std::string_view bytes, std::size_t page);

// Moves the first row shown as little as it can so that the selected row is among the `page`
// rows shown (page at least 1), and the window stays full when there are results enough.
void keepInView(Model &model, std::size_t page);
