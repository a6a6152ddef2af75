#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codemap/codes.h"
#include "keys.h"
#include "lang/language.h"
#include "recent.h"
#include "search/search.h"

// What the picker holds between keys: the query and its cursor, the rows of the list (which
// stay with the caller) and the tones each is shown in, which row is selected and which one is the
// first shown, the marked emoji and the skin tone; and, while Ctrl-O's tone chooser is open, its
// rows in place of the list's.
inline constexpr std::size_t queryRoom = 1024;
inline constexpr std::size_t markRoom = 64;
inline constexpr unsigned toneCount = 6; // none, then U+1F3FB to U+1F3FF

// A row is an emoji's position in the catalogue, or a header: headerRow + a group's number, or
// recentHeader, favouriteHeader and toneHeader for the recent picks', the favourites' and the tone
// chooser's. A header is never selected.
inline constexpr std::uint16_t headerRow = 0xff00;
inline constexpr std::uint16_t recentHeader = headerRow + groupCount,
                               favouriteHeader = recentHeader + 1, toneHeader = recentHeader + 2;
inline bool isHeader(std::uint16_t row) { return row >= headerRow; }

struct Model {
  char query[queryRoom] = {};
  std::size_t querySize = 0;
  std::size_t cursor = 0; // a byte offset into the query, at a code point's start
  const std::uint16_t *rows = nullptr;
  // The tones of each row, one byte a row, as recent.h's Form has them; 0 where the row is shown
  // in the emoji's own tone: the one chosen for it (ownTones), else the model's. Null: every row
  // is.
  std::uint8_t *tones = nullptr;
  std::size_t count = 0;
  std::size_t selected = 0;
  std::size_t top = 0;
  std::uint16_t marks[markRoom] = {};
  std::uint8_t markTones[markRoom] = {}; // each mark's tones, as a row's
  std::size_t markCount = 0;
  unsigned tone = 0;
  bool pasting = false; // between a bracketed paste's start and end
  // The tone chosen for each emoji, by position, as a row's tones (0: none chosen); null: none.
  const std::uint8_t *ownTones = nullptr;
  // The favourites' emoji, for the status line; null: none.
  const EmojiSet *pinned = nullptr;
  // The user's languages beside English, for their words and names; null: English only.
  lang::Languages *languages = nullptr;
  // The search that found the rows, for what its words matched in them; null: none.
  const Search *search = nullptr;
  // The names shown beside each emoji; null: classic's.
  const Codes *codes = nullptr;
  // While the tone chooser is open: its rows, and the list's, given back when it closes.
  bool choosing = false;
  std::uint16_t choiceRows[1 + toneCount] = {};
  std::uint8_t choiceTones[1 + toneCount] = {};
  struct {
    const std::uint16_t *rows;
    std::uint8_t *tones;
    std::size_t count, selected, top;
  } list{};
  // The form of Step::pin and Step::toned.
  Form chosen{};
};

// The tones row `at` is shown in, as Model::tones has them.
std::uint8_t rowTones(const Model &model, std::size_t at);

// The emoji as the picker shows and writes it: in `tones` (as Model::tones has them), or where
// that is 0 in its own tone (Model::tones); `out` has room for maxTonedSize bytes. And its name in
// those tones, as -search names a result (search/languages.h: resultName), written to `out`
// (maxResultNameSize bytes) or a view of the catalogue or a language's data.
std::size_t shownSequence(const Model &model, std::uint16_t emoji, std::uint8_t tones, char *out);
std::string_view shownName(const Model &model, std::uint16_t emoji, std::uint8_t tones, char *out);
// The tones it is shown in, as a form of its own (untoned for none).
std::uint8_t shownTones(const Model &model, std::uint16_t emoji, std::uint8_t tones);

enum class Step {
  stay,      // nothing to do but draw again
  edited,    // the query changed: search again, then call found
  chosen,    // Enter on the selected result, or with marks
  cancelled, // Esc, Ctrl-C, Ctrl-G, or Enter with no result and no mark
  suspend,   // Ctrl-Z
  pin,       // Ctrl-S: pin Model::chosen, or unpin it
  toned,     // a tone chosen for an emoji: Model::chosen
};

// Sets the query to the text of `query` as the key decoder reads it (so without control
// characters or bytes that are no UTF-8), as far as it fits in whole code points, with the cursor
// at its end.
void setQuery(Model &model, std::string_view query);

// Takes in the rows for a new query, and their tones (null: all in the model's tone): the selection
// goes back to the first emoji.
void found(Model &model, const std::uint16_t *rows, std::uint8_t *tones, std::size_t count);

// Selects row `at`, held within the rows; a header gives way to the emoji after it (before it at
// the end).
void selectRow(Model &model, std::size_t at);

// Applies one decoded key, whose bytes are `bytes`. `page` (at least 1) is how many rows the window
// shows. Text goes into the query at the cursor when it fits whole; Backspace takes off the code
// point before the cursor and Delete the one after it, Ctrl-U all before the cursor. As readline
// does, Ctrl-W deletes back to white space (and the spaces before the cursor), Alt-Backspace back
// to the start of a word (cut as the search cuts words: text/words.h), Alt-D to the end of the
// word at or after the cursor, and Alt-B and Alt-F move to a word's start and end; Left, Right,
// Home and End move the cursor. Within a bracketed paste, a line's end or a tab is a space (none
// after a space), and no other key does anything but Esc, Ctrl-C and Ctrl-G. Up and Down move the
// selection a row, passing over headers, and never past either end. Page Down moves it to the last
// row shown, and from there by a page; Page Up likewise to the first row shown. A group starts
// after a header, or in a list without headers where the emoji's group changes: Ctrl-Down moves to
// the next group's start, Ctrl-Up to this group's, or from there to the previous one's. Tab marks
// the selected row's emoji in the row's tones, or unmarks it, and moves down; Shift-Tab moves up.
// Ctrl-T turns to the next tone, after dark none, and Alt-T to the one before. Enter picks where
// there is a result or a mark. Ctrl-S gives Step::pin for the selected row's emoji in its tones.
//
// Ctrl-O on an emoji that takes a tone opens the tone chooser: a header, then the emoji without a
// tone and in each of the five, the one it is shown in selected. There the moves, Tab, Ctrl-T and
// Alt-T work as in the list, and no other key but these: Enter chooses the selected tone for the
// emoji (Step::toned) and closes the chooser, back to the list as it was, the row in that tone;
// Esc and Ctrl-O close it; Ctrl-C and Ctrl-G leave the picker.
Step apply(Model &model, Key key, std::string_view bytes, std::size_t page);

// A click on row `row` of the list (0 the first shown): it selects that row, or on the selected
// row picks it (in the tone chooser, chooses its tone); on a header it selects the group's first
// emoji. Rows past the list do nothing.
Step click(Model &model, std::size_t row);

// Moves the first row shown as little as it can so that the selected row, and a header just above
// it, are among the `page` rows shown (page at least 1), and the window stays full when there are
// rows enough.
void keepInView(Model &model, std::size_t page);

// Whether the emoji of row `at` is marked in the row's tones.
bool isMarked(const Model &model, std::size_t at);
