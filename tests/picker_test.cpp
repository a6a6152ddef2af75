#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "codemap/codemap.h"
#include "picker/favourites.h"
#include "picker/keys.h"
#include "picker/model.h"
#include "picker/recent.h"
#include "picker/text.h"
#include "picker/view.h"
#include "unicode_files.h"

namespace {

TEST(PickerKeys, Decoding) {
  const struct {
    std::string bytes;
    bool complete;
    Key key;
    std::size_t size;
  } cases[] = {
      {"a", false, Key::text, 1},
      {"ab", false, Key::text, 1},
      {"\xc3\xb4", false, Key::text, 2},            // ô
      {"\xf0\x9f\x98\x84x", false, Key::text, 4},   // 😄
      {"\xf0\x9f\x98", false, Key::more, 0},        // 😄 cut off by the read
      {"\xf0\x9f\x98", true, Key::ignored, 3},      // ... and nothing more came
      {"\xc2\x9b", false, Key::ignored, 2},         // CSI as a C1 control character
      {"\xc0\xaf", false, Key::ignored, 1},         // overlong
      {"\xe0\x80\xaf", false, Key::ignored, 1},     // overlong, of three bytes
      {"\xed\xa0\x80", false, Key::ignored, 1},     // a surrogate
      {"\xf4\x90\x80\x80", false, Key::ignored, 1}, // past U+10FFFF
      {"\xe2\x82!", false, Key::ignored, 1},        // a character broken off, a byte at a time
      {"\x82!", false, Key::ignored, 1},
      {"\x80", false, Key::ignored, 1},
      {"\r", false, Key::enter, 1},
      {"\n", false, Key::enter, 1},
      {"\x03", false, Key::cancel, 1},
      {"\x07", false, Key::cancel, 1},
      {"\x1b", false, Key::more, 0},         // Esc, or the start of a sequence
      {"\x1b", true, Key::cancel, 1},        // Esc alone after the wait
      {"\x1b\x1b[A", false, Key::cancel, 1}, // Esc, then Up
      // Alt with a key: the readline word keys; any other is ignored whole, never Esc.
      {"\x1b\x7f", false, Key::deleteWord, 2}, // Alt-Backspace
      {"\x1b\x08", false, Key::deleteWord, 2},
      {"\x1b"
       "d",
       false, Key::deleteWordOn, 2},
      {"\x1b"
       "B",
       false, Key::wordLeft, 2},
      {"\x1b"
       "f",
       false, Key::wordRight, 2},
      {"\x1b[1;5D", false, Key::wordLeft, 6},  // Ctrl-Left
      {"\x1b[1;3C", false, Key::wordRight, 6}, // Alt-Right
      {"\x1bx", false, Key::ignored, 2},
      {"\x1b\r", false, Key::ignored, 2},
      {"\x1b\x01", false, Key::ignored, 2},
      {"\x1bt", false, Key::toneBack, 2},
      {"\x1bT", false, Key::toneBack, 2},
      {"\x0f", false, Key::chooseTone, 1},
      {"\x13", false, Key::pin, 1},
      {"\x1b\xc3\xa9x", false, Key::ignored, 3}, // Alt-é
      {"\x1b\xc3", false, Key::more, 0},
      {"\x1b(", false, Key::ignored, 2},
      {"\x7f", false, Key::backspace, 1},
      {"\x08", false, Key::backspace, 1},
      {"\x04", false, Key::deleteForward, 1},
      {"\x1b[3~", false, Key::deleteForward, 4},
      {"\x15", false, Key::clear, 1},
      {"\x17", false, Key::deleteToSpace, 1},
      {"\x09", false, Key::mark, 1},
      {"\x1b[Z", false, Key::markUp, 3},
      {"\x14", false, Key::tone, 1},
      {"\x1a", false, Key::suspend, 1},
      {"\x1b[A", false, Key::up, 3},
      {"\x1bOA", false, Key::up, 3},
      {"\x1b[1;5A", false, Key::groupUp, 6},   // Ctrl-Up
      {"\x1b[1;3B", false, Key::groupDown, 6}, // Alt-Down
      {"\x10", false, Key::up, 1},             // Ctrl-P
      {"\x1b[Bx", false, Key::down, 3},
      {"\x1bOB", false, Key::down, 3},
      {"\x0e", false, Key::down, 1}, // Ctrl-N
      {"\x1b[C", false, Key::right, 3},
      {"\x1bOD", false, Key::left, 3},
      {"\x06", false, Key::right, 1},
      {"\x02", false, Key::left, 1},
      {"\x1b[5~", false, Key::pageUp, 4},
      {"\x1b[6~", false, Key::pageDown, 4},
      {"\x1b[H", false, Key::home, 3},
      {"\x1bOH", false, Key::home, 3},
      {"\x1b[1~", false, Key::home, 4},
      {"\x1b[7~", false, Key::home, 4},
      {"\x01", false, Key::home, 1},
      {"\x1b[F", false, Key::end, 3},
      {"\x1bOF", false, Key::end, 3},
      {"\x1b[4~", false, Key::end, 4},
      {"\x1b[8~", false, Key::end, 4},
      {"\x05", false, Key::end, 1},
      {"\x1b[<0;12;5M", false, Key::mouse, 10},
      {"\x1b[<65;1;1m", false, Key::mouse, 10},
      {"\x1b[<0;12", false, Key::more, 0},
      {"\x1b[12;1R", false, Key::cursorAt, 7},
      {"\x1b[2A", false, Key::ignored, 4},
      {"\x1b[15~", false, Key::ignored, 5}, // F5
      {"\x1b[200~", false, Key::pasteStart, 6},
      {"\x1b[201~", false, Key::pasteEnd, 6},
      {"\x1b[", false, Key::more, 0},
      {"\x1b[1;5", false, Key::more, 0},
      {"\x1b[1;5", true, Key::ignored, 5},
      {"\x1bO", false, Key::more, 0},
      {"\x1bO", true, Key::ignored, 2},
      {"\x1b[1\r", false, Key::ignored, 3}, // a sequence broken off by Enter
      {"\x1bOx", false, Key::ignored, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + (c.complete ? " complete" : ""));
    const Decoded d = decodeKey(c.bytes, c.complete);
    EXPECT_EQ(d.key, c.key);
    EXPECT_EQ(d.size, c.size);
  }
  EXPECT_EQ(parameters("\x1b[<64;300;41M").of[2], 41u);
  EXPECT_EQ(parameters("\x1b[<64;300;41M").of[1], 300u);
}

// A query with "|" where its cursor is.
Model withQuery(std::string_view query, const std::vector<std::uint16_t> &rows = {}) {
  Model model;
  const std::size_t cursor = query.find('|');
  std::string text(query);
  if (cursor != text.npos)
    text.erase(cursor, 1);
  setQuery(model, text);
  if (cursor != text.npos)
    model.cursor = cursor;
  // The model keeps a pointer to its results, so they must outlive it: the test's own copies do.
  static std::list<std::vector<std::uint16_t>> kept;
  kept.push_back(rows);
  found(model, kept.back().data(), nullptr, kept.back().size());
  return model;
}

// The reverse of withQuery: the query with the bar put back at the cursor's byte offset.
std::string query(const Model &model) {
  const std::string_view text(model.query, model.querySize);
  return std::string(text.substr(0, model.cursor)) + "|" + std::string(text.substr(model.cursor));
}

// "#1" stands for the header of group 1 and becomes headerRow + 1. Just one digit is read, so
// groups above 9 cannot be written this way.
std::vector<std::uint16_t> emoji(std::initializer_list<std::string_view> sequences) {
  std::vector<std::uint16_t> positions;
  for (std::string_view sequence : sequences)
    positions.push_back(sequence.starts_with("#") ? headerRow + (sequence[1] - '0')
                                                  : findSequence(sequence));
  return positions;
}

TEST(PickerModel, EditingAtTheCursor) {
  const struct {
    std::string before;
    Key key;
    std::string bytes;
    std::string after;
    Step step;
  } cases[] = {
      {"smil|", Key::text, "e", "smile|", Step::edited},
      {"sm|le", Key::text, "i", "smi|le", Step::edited},
      {"|mile", Key::text, "\xf0\x9f\x98\x84", "\xf0\x9f\x98\x84|mile", Step::edited},
      {"a\xf0\x9f\x98\x84|", Key::backspace, "", "a|", Step::edited},
      {"caf\xc3\xa9|!", Key::backspace, "", "caf|!", Step::edited},
      {"|smile", Key::backspace, "", "|smile", Step::stay},
      {"a|\xc3\xa9z", Key::deleteForward, "", "a|z", Step::edited},
      {"smile|", Key::deleteForward, "", "smile|", Step::stay},
      {"thumbs up|", Key::deleteToSpace, "", "thumbs |", Step::edited},
      {"thumbs up  |", Key::deleteToSpace, "", "thumbs |", Step::edited},
      {"thumbs |up", Key::deleteToSpace, "", "|up", Step::edited},
      {"   |", Key::deleteToSpace, "", "|", Step::edited},
      {"|", Key::deleteToSpace, "", "|", Step::stay},
      // Alt-Backspace and Alt-D stop at what is no letter or digit, as Ctrl-W does only at spaces.
      {"heart_eyes|", Key::deleteToSpace, "", "|", Step::edited},
      {"heart_eyes|", Key::deleteWord, "", "heart_|", Step::edited},
      {":thumbs up: |", Key::deleteWord, "", ":thumbs |", Step::edited},
      {"caf\xc3\xa9 au|", Key::deleteWord, "", "caf\xc3\xa9 |", Step::edited},
      {"a caf\xc3\xa9|", Key::deleteWord, "", "a |", Step::edited},
      {"a\xe3\x80\x80"
       "b|",
       Key::deleteWord, "", "a\xe3\x80\x80|", Step::edited}, // U+3000
      {"|", Key::deleteWord, "", "|", Step::stay},
      {"th|umbs up", Key::deleteWordOn, "", "th| up", Step::edited},
      {"thumbs| up", Key::deleteWordOn, "", "thumbs|", Step::edited},
      {"thumbs up|", Key::deleteWordOn, "", "thumbs up|", Step::stay},
      {"thumbs up|", Key::wordLeft, "", "thumbs |up", Step::stay},
      {"thumbs u|p", Key::wordLeft, "", "thumbs |up", Step::stay},
      {"thumbs |up", Key::wordLeft, "", "|thumbs up", Step::stay},
      {"|thumbs up", Key::wordRight, "", "thumbs| up", Step::stay},
      {"thumbs| up", Key::wordRight, "", "thumbs up|", Step::stay},
      {"thumbs| up", Key::clear, "", "| up", Step::edited},
      {"|x", Key::clear, "", "|x", Step::stay},
      {"ab\xc3\xa9|", Key::left, "", "ab|\xc3\xa9", Step::stay},
      {"|ab", Key::left, "", "|ab", Step::stay},
      {"a|\xf0\x9f\x98\x84", Key::right, "", "a\xf0\x9f\x98\x84|", Step::stay},
      {"ab|", Key::right, "", "ab|", Step::stay},
      {"ab|cd", Key::home, "", "|abcd", Step::stay},
      {"ab|cd", Key::end, "", "abcd|", Step::stay},
      {"x|", Key::ignored, "\x1b[15~", "x|", Step::stay},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.before) + " " + testing::PrintToString(c.after));
    Model model = withQuery(c.before, emoji({"😄"}));
    EXPECT_EQ(apply(model, c.key, c.bytes, 3), c.step);
    EXPECT_EQ(query(model), c.after);
  }
}

TEST(PickerModel, QueryStartsAsTheTextOfTheWordsGiven) {
  // The whole escape sequence goes, not just its first byte, and the tab and the stray \xff vanish
  // without leaving a space: "a", "b" and "c" close up to "abc".
  EXPECT_EQ(query(withQuery("a\x1b[31mb\tc\xff d\xc3\xa9")), "abc d\xc3\xa9|");
}

TEST(PickerModel, QueryKeepsWholeCharactersWithinItsRoom) {
  // A 4-byte character that would end one byte past the room is left out whole.
  const std::string start(queryRoom - 3, 'a');
  Model model = withQuery(start + "\xf0\x9f\x98\x84");
  EXPECT_EQ(query(model), start + "|");
  // Typing follows the same rule as the starting text. Three bytes are free, so the four of 😄 are
  // refused whole while the single "b" still fits.
  EXPECT_EQ(apply(model, Key::text, "\xf0\x9f\x98\x84", 3), Step::stay);
  EXPECT_EQ(apply(model, Key::text, "b", 3), Step::edited);
  EXPECT_EQ(query(model), start + "b|");
}

TEST(PickerModel, NoKeyHoldsAWordThreeTimes) {
  // The picker leaves a query's word out once it has come three times (a paste of "a a a ..."),
  // which is sound only while the words joined with "_" can then name no key.
  for (std::size_t i = 0; i < entryCount(emojiCodeMap); ++i) {
    std::string_view key = entryAt(emojiCodeMap, i).key;
    // Takes off the key's first and last character, the colons around its name.
    key = key.substr(1, key.size() - 2);
    std::map<std::string_view, int> times;
    // The bound is <= so that an empty word after a final "_" would be counted too. For
    // "cote_divoire", 12 long, the words end at 4 and 12, and at then becomes 13 and ends the
    // loop.
    for (std::size_t at = 0; at <= key.size();) {
      const std::size_t end = std::min(key.find('_', at), key.size());
      EXPECT_LT(++times[key.substr(at, end - at)], 3) << key;
      at = end + 1;
    }
  }
}

TEST(PickerModel, EnterCancelAndSuspend) {
  Model some = withQuery("party", emoji({"🎉"}));
  EXPECT_EQ(apply(some, Key::enter, "\r", 3), Step::chosen);
  EXPECT_EQ(apply(some, Key::cancel, "\x03", 3), Step::cancelled);
  EXPECT_EQ(apply(some, Key::suspend, "\x1a", 3), Step::suspend);
  Model none = withQuery("xyzzy");
  EXPECT_EQ(apply(none, Key::enter, "\r", 3), Step::cancelled);
  // With marks, Enter writes them whatever the query finds now.
  apply(some, Key::mark, "\t", 3);
  found(some, nullptr, nullptr, 0);
  EXPECT_EQ(apply(some, Key::enter, "\r", 3), Step::chosen);
  for (Key key : {Key::down, Key::up, Key::groupDown, Key::pageDown, Key::mark, Key::markUp}) {
    EXPECT_EQ(apply(none, key, "", 3), Step::stay);
    EXPECT_EQ(none.selected, 0u);
    EXPECT_EQ(none.markCount, 0u);
  }
}

// Moves over a list of 3 rows a page, by the keys, and gives the rows selected after each.
std::vector<std::size_t> moves(const std::vector<std::uint16_t> &rows, std::vector<Key> keys) {
  Model model = withQuery("", rows);
  std::vector<std::size_t> selected;
  for (Key key : keys) {
    apply(model, key, "", 3);
    // Done after each key as in the picker, because the page keys go by the rows now shown, which
    // depend on model.top.
    keepInView(model, 3);
    selected.push_back(model.selected);
  }
  return selected;
}

using Moves = std::vector<std::size_t>;

TEST(PickerModel, MovesPassOverHeaders) {
  // Row 0 a header, 1 to 3 group 0, 4 a header, 5 and 6 group 1, 7 a header, 8 to 12 group 2.
  const auto rows =
      emoji({"#0", "😀", "😃", "😄", "#1", "👋", "🤚", "#2", "🐵", "🐒", "🦍", "🦧", "🐶"});
  // The first row is a header, which cannot be selected, so the selection starts at row 1.
  EXPECT_EQ(withQuery("", rows).selected, 1u);
  using enum Key;
  // Down from row 3 skips the header at 4 and lands on 5. Up from row 1 stays, since only a header
  // lies above it.
  EXPECT_EQ(moves(rows, {down, down, down, down, up, up, up, up, up}),
            (Moves{2, 3, 5, 6, 5, 3, 2, 1, 1}));
  // The last row shown first, then a page; the first row shown first, then a page.
  EXPECT_EQ(moves(rows, {pageDown, pageDown, pageDown, pageDown, pageDown}),
            (Moves{2, 5, 8, 11, 12}));
  // After three pages down rows 6 to 8 are shown with 8 selected. Page up goes first to 6, the top
  // row shown, then three rows on to 3; the next page would reach the header at 0, so it stops at
  // 1.
  EXPECT_EQ(moves(rows, {pageDown, pageDown, pageDown, pageUp, pageUp, pageUp, pageUp}),
            (Moves{2, 5, 8, 6, 3, 1, 1}));
  // Group down goes to the first emoji of the next group, or to the last row when there is none:
  // 5, 8, then 12. Group up goes to the start of its own group first, 12 to 8, and only from there
  // to the group before.
  EXPECT_EQ(moves(rows, {groupDown, groupDown, groupDown, groupUp, groupUp, down, groupUp, groupUp,
                         groupUp}),
            (Moves{5, 8, 12, 8, 5, 6, 5, 1, 1}));
  // Without headers, a group is a run of one group's emoji.
  const auto results = emoji({"😀", "😃", "👋", "🐵", "🐒", "😄"});
  // 😄 at row 5 is of the same group as rows 0 and 1 but stands apart from them, so it forms a run
  // of its own, and group up from it goes to row 3, where the run of 🐵 and 🐒 starts.
  EXPECT_EQ(moves(results, {groupDown, groupDown, groupDown, groupDown, groupUp, down, groupUp}),
            (Moves{2, 3, 5, 5, 3, 4, 3}));
}

TEST(PickerModel, MarksInTheOrderMarked) {
  const auto rows = emoji({"#0", "😀", "😃", "😄", "#1", "👋"});
  Model model = withQuery("", rows);
  for (Key key : {Key::mark, Key::mark, Key::markUp, Key::markUp, Key::mark, Key::mark})
    apply(model, key, "", 3);
  // 😀, 😃 and 😄 marked, then 😃 and 😀 unmarked, then 😃 marked again.
  EXPECT_EQ(std::vector<std::uint16_t>(model.marks, model.marks + model.markCount),
            emoji({"😄", "😃"}));
  EXPECT_EQ(model.selected, 3u);
  EXPECT_TRUE(isMarked(model, 2));
  EXPECT_FALSE(isMarked(model, 1));
}

TEST(PickerModel, ClicksAndTone) {
  const auto rows = emoji({"#0", "😀", "😃", "😄", "#1", "👋"});
  Model model = withQuery("", rows);
  model.top = 2;
  EXPECT_EQ(click(model, 1), Step::stay);
  EXPECT_EQ(model.selected, 3u);
  EXPECT_EQ(click(model, 1), Step::chosen);
  EXPECT_EQ(click(model, 9), Step::stay); // past the list
  EXPECT_EQ(model.selected, 3u);
  EXPECT_EQ(click(model, 2), Step::stay); // a header: its group's first emoji
  EXPECT_EQ(model.selected, 5u);
  std::vector<unsigned> tones;
  for (int i = 0; i < 7; ++i) {
    apply(model, Key::tone, "\x14", 3);
    tones.push_back(model.tone);
  }
  EXPECT_EQ(tones, (std::vector<unsigned>{1, 2, 3, 4, 5, 0, 1}));
}

TEST(PickerModel, ToneBackAndPin) {
  Model model = withQuery("party", emoji({"🎉", "👍"}));
  std::vector<unsigned> tones;
  for (int i = 0; i < 3; ++i) {
    apply(model, Key::toneBack, "\x1bt", 3);
    tones.push_back(model.tone);
  }
  EXPECT_EQ(tones, (std::vector<unsigned>{5, 4, 3}));
  apply(model, Key::down, "", 3);
  EXPECT_EQ(apply(model, Key::pin, "\x13", 3), Step::pin);
  EXPECT_EQ(model.chosen.emoji, findSequence("👍"));
  EXPECT_EQ(model.chosen.tones, 0); // in its own tone, as the row is
  Model none = withQuery("xyzzy");
  EXPECT_EQ(apply(none, Key::pin, "\x13", 3), Step::stay);
}

// The forms the rows of a model show.
std::vector<std::string> shownRows(const Model &model) {
  std::vector<std::string> shown;
  for (std::size_t k = 0; k < model.count; ++k) {
    char out[maxTonedSize];
    shown.push_back(
        isHeader(model.rows[k])
            ? "#"
            : std::string(out, shownSequence(model, model.rows[k], rowTones(model, k), out)));
  }
  return shown;
}

TEST(PickerModel, TheToneChooser) {
  const auto rows = emoji({"🎉", "👍", "🤝"});
  std::vector<std::uint8_t> tones = {0, 0, 1 + 8 * 5};
  static std::uint8_t own[emojiCount] = {};
  Model model = withQuery("x", rows);
  found(model, rows.data(), tones.data(), rows.size());
  model.ownTones = own;
  model.tone = 2;
  // An emoji that takes no tone has none to choose.
  EXPECT_EQ(apply(model, Key::chooseTone, "\x0f", 3), Step::stay);
  EXPECT_FALSE(model.choosing);
  // The emoji without a tone and in the five, the one it is shown in selected.
  apply(model, Key::down, "", 3);
  apply(model, Key::chooseTone, "\x0f", 3);
  ASSERT_TRUE(model.choosing);
  EXPECT_EQ(shownRows(model), (std::vector<std::string>{"#", "👍", "👍🏻", "👍🏼",
                                                        "👍🏽", "👍🏾", "👍🏿"}));
  EXPECT_EQ(model.selected, 3u);
  // The query is not for editing there.
  EXPECT_EQ(apply(model, Key::text, "y", 3), Step::stay);
  EXPECT_EQ(apply(model, Key::clear, "\x15", 3), Step::stay);
  EXPECT_EQ(query(model), "x|");
  apply(model, Key::down, "", 3);
  apply(model, Key::down, "", 3);
  EXPECT_EQ(apply(model, Key::enter, "\r", 3), Step::toned);
  EXPECT_EQ(model.chosen.emoji, rows[1]);
  EXPECT_EQ(model.chosen.tones, 4 * 9);
  EXPECT_FALSE(model.choosing);
  EXPECT_EQ(model.count, 3u);
  EXPECT_EQ(model.selected, 1u);
  // Remembered for the emoji, as the picker does: its rows in the tone, whatever the picker's.
  own[rows[1]] = model.chosen.tones;
  apply(model, Key::tone, "\x14", 3);
  char out[maxTonedSize];
  EXPECT_EQ(std::string(out, shownSequence(model, rows[1], 0, out)), "👍🏾");
  EXPECT_EQ(shownRows(model), (std::vector<std::string>{"🎉", "👍🏾", "🫱🏻‍🫲🏿"}));
  // A pair's chooser, closed with Esc or Ctrl-O: the list as it was.
  apply(model, Key::down, "", 3);
  for (const char *close : {"\x1b", "\x0f"}) {
    apply(model, Key::chooseTone, "\x0f", 3);
    EXPECT_EQ(model.selected, 2u); // its first person's tone
    apply(model, Key::down, "", 3);
    EXPECT_EQ(apply(model, close[0] == '\x1b' ? Key::cancel : Key::chooseTone, close, 3),
              Step::stay);
    EXPECT_FALSE(model.choosing);
    EXPECT_EQ(model.selected, 2u);
    EXPECT_EQ(tones[2], 1 + 8 * 5);
  }
  // A click chooses on the selected row; Ctrl-C leaves the picker.
  apply(model, Key::chooseTone, "\x0f", 3);
  EXPECT_EQ(click(model, 1), Step::stay);
  EXPECT_EQ(click(model, 1), Step::toned);
  EXPECT_EQ(model.chosen.tones, untoned);
  EXPECT_EQ(tones[2], untoned);
  apply(model, Key::chooseTone, "\x0f", 3);
  EXPECT_EQ(apply(model, Key::cancel, "\x03", 3), Step::cancelled);
}

TEST(PickerModel, APasteEditsTheQueryOnly) {
  Model model = withQuery("", emoji({"🎉"}));
  std::vector<Step> steps;
  for (const auto &[key, bytes] : std::vector<std::pair<Key, std::string>>{{Key::pasteStart, ""},
                                                                           {Key::text, "p"},
                                                                           {Key::enter, "\r"},
                                                                           {Key::enter, "\n"},
                                                                           {Key::mark, "\t"},
                                                                           {Key::text, "h"},
                                                                           {Key::enter, "\r"},
                                                                           {Key::clear, "\x15"},
                                                                           {Key::suspend, "\x1a"},
                                                                           {Key::pasteEnd, ""}})
    steps.push_back(apply(model, key, bytes, 3));
  using enum Step;
  EXPECT_EQ(steps, (std::vector<Step>{stay, edited, edited, stay, stay, edited, edited, stay, stay,
                                      stay}));
  EXPECT_EQ(query(model), "p h |");
  // After the paste, keys are keys again; within one, Esc, Ctrl-C and Ctrl-G still leave.
  EXPECT_EQ(apply(model, Key::enter, "\r", 3), Step::chosen);
  apply(model, Key::pasteStart, "", 3);
  EXPECT_EQ(apply(model, Key::cancel, "\x03", 3), Step::cancelled);
}

TEST(PickerModel, RowsAndMarksInTheirOwnTones) {
  const auto rows = emoji({"👍", "👍", "👍"});
  std::vector<std::uint8_t> tones = {1 + 8 * 1, 5 + 8 * 5, 0};
  Model model = withQuery("", rows);
  found(model, rows.data(), tones.data(), rows.size());
  model.tone = 3;
  char out[maxTonedSize];
  EXPECT_EQ(std::string(out, shownSequence(model, rows[0], rowTones(model, 0), out)), "👍🏻");
  EXPECT_EQ(std::string(out, shownSequence(model, rows[2], rowTones(model, 2), out)), "👍🏽");
  apply(model, Key::mark, "\t", 3);
  apply(model, Key::mark, "\t", 3);
  EXPECT_TRUE(isMarked(model, 0) && isMarked(model, 1) && !isMarked(model, 2));
  EXPECT_EQ(std::vector<std::uint8_t>(model.markTones, model.markTones + model.markCount),
            (std::vector<std::uint8_t>{9, 45}));
}

TEST(PickerModel, ResizedWindowKeepsTheSelectionShownAndTheWindowFull) {
  // The same emoji ten times will do, as keepInView goes by row numbers and not by what the rows
  // hold.
  const std::vector<std::uint16_t> rows(10, findSequence("😀"));
  Model model = withQuery("", rows);
  for (int i = 0; i < 9; ++i)
    apply(model, Key::down, "", 3);
  keepInView(model, 3);
  // Ten rows less a window of three makes 7 the last top that leaves no blank row below. The later
  // sizes follow the same sum, 10 - 5 and 10 - 2, and a window larger than the list starts at 0.
  EXPECT_EQ(model.top, 7u);
  keepInView(model, 5); // taller: rows 5 to 9
  EXPECT_EQ(model.top, 5u);
  keepInView(model, 2); // shorter: rows 8 and 9
  EXPECT_EQ(model.top, 8u);
  keepInView(model, 20);
  EXPECT_EQ(model.top, 0u);
  EXPECT_EQ(model.selected, 9u);
}

TEST(PickerText, ColumnsFromEastAsianWidth) {
  // Every code point against the vendored files: W and F take two columns, and so does an emoji
  // that 18.0 adds (Emoji_Presentation, unlisted in EastAsianWidth.txt 17.0); all else one.
  std::vector<bool> wide(0x110000), listed(0x110000);
  std::size_t ranges = 0;
  const auto read = [&](const std::string &path, auto mark) {
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
      if (line.empty() || line[0] == '#')
        continue;
      const std::size_t semicolon = line.find(';');
      const std::string field = line.substr(0, line.find_first_of(" ;"));
      const std::size_t dots = field.find("..");
      const auto first = std::stoul(field.substr(0, dots), nullptr, 16);
      const auto last =
          dots == field.npos ? first : std::stoul(field.substr(dots + 2), nullptr, 16);
      std::string kind = line.substr(semicolon + 1, line.find('#') - semicolon - 1);
      std::erase(kind, ' ');
      for (auto c = first; c <= last; ++c)
        mark(c, kind);
      ++ranges;
    }
  };
  read(UNICODE_EMOJI_DIR "/EastAsianWidth.txt", [&](std::size_t c, const std::string &kind) {
    listed[c] = true;
    wide[c] = kind == "W" || kind == "F";
  });
  EXPECT_GT(ranges, 2000u);
  read(emojiProperties(), [&](std::size_t c, const std::string &kind) {
    wide[c] = wide[c] || (kind == "Emoji_Presentation" && !listed[c]);
  });
  EXPECT_EQ(columns(U'\U0001FADD'), 2u); // pickle, new in 18.0
  EXPECT_EQ(columns(U'\U0001F1EB'), 1u); // a regional indicator, as the file has it
  std::size_t twos = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    const bool unseen = c == 0x200d || c == 0x20e3 || (c >= 0xfe00 && c <= 0xfe0f) ||
                        (c >= 0xe0020 && c <= 0xe007f);
    const std::size_t expected = unseen ? 0 : wide[c] ? 2 : 1;
    ASSERT_EQ(columns(c), expected) << std::hex << static_cast<unsigned>(c);
    twos += expected == 2;
  }
  EXPECT_GT(twos, 180000u);
  // U+2764 is one column wide in the file, and the selector takes none; nor do a keycap's mark and
  // a flag's tags.
  EXPECT_EQ(columns("漢字 ok ❤️👨‍👩‍👦"), 2 + 2 + 4 + 1 + 2 + 2 + 2);
  EXPECT_EQ(columns("#️⃣🏴󠁧󠁢󠁥󠁮󠁧󠁿"), 1 + 2);
}

// The frame read back as text: the prompt's row, with "@n" where the cursor ends (column n); the
// status row; a row per list row, a header's text after "#", "|" where the text goes to column
// 7 ("|n|" to another), the parts matched in {braces} and the selected row in [brackets]; a
// cleared row as an empty line. Anything else the frame could do to a terminal shows as "<?>", so
// a control character let through fails.
std::string readBack(std::string_view frame, std::size_t width) {
  const auto take = [&](std::string_view bytes) {
    if (!frame.starts_with(bytes))
      return false;
    frame.remove_prefix(bytes.size());
    return true;
  };
  if (!take("\x1b[?25l\x1b[H\x1b[2K"))
    return "<no start>";
  std::string text;
  while (!frame.empty()) {
    if (take("\x1b[H\x1b[")) {
      text += "@";
      while (!frame.empty() && frame[0] >= '0' && frame[0] <= '9') {
        text += frame[0];
        frame.remove_prefix(1);
      }
      return take("G\x1b[?25h") && frame.empty() ? text : text + "<bad end>";
    }
    if (take("\r\n\x1b[2K") || take("\r\n")) {
      text += "\n";
    } else if (take("\x1b[7m" + std::string(width, ' ') + "\r")) {
      text += "[";
    } else if (take("\x1b[m")) {
      text += "]";
    } else if (take("\x1b[1m")) {
      text += "#";
    } else if (take("\x1b[7G")) {
      text += "|";
    } else if (take("\x1b[1;4m")) {
      text += "{";
    } else if (take("\x1b[22;24m")) {
      text += "}";
    } else if (frame.size() > 3 && take("\x1b[") && frame.find('G') < 3) {
      text += "|" + std::string(frame.substr(0, frame.find('G'))) + "|";
      frame.remove_prefix(frame.find('G') + 1);
    } else {
      const auto c = static_cast<unsigned char>(frame[0]);
      text += c < 0x20 || c == 0x7f ? std::string("<?>") : std::string(1, frame[0]);
      frame.remove_prefix(1);
    }
  }
  return text + "<no end>";
}

std::string drawn(const Model &model, std::size_t width, std::size_t rows) {
  static char frame[frameRoom];
  // 17 is the count of results for the status row, which shows it as 17/1914 however many rows the
  // model holds.
  return readBack({frame, drawFrame(model, 17, width, rows, "\x1b[H", frame)}, width);
}

TEST(PickerView, Frames) {
  const auto party = emoji({"🎉", "👍", "👎"});
  const auto groups = emoji({"#0", "😀", "#1", "👋"});
  const auto flag = emoji({"🇨🇮"});
  const std::vector<std::uint16_t> none;
  const struct {
    const char *name;
    std::string query;
    const std::vector<std::uint16_t> &rows;
    std::size_t width, height;
    std::vector<Key> keys; // applied to the model before the frame
    std::string screen;
  } cases[] = {
      {"fits",
       "party",
       party,
       60,
       6,
       {},
       "> party\n17/1923  ^T tone  Activities › party popper :tada:  U+1F389\n"
       "[ 🎉|:tada: party popper]\n"
       " 👍|:+1: :thumbsup: thumbs up\n 👎|:-1: :thumbsdown: thumbs down\n@8"},
      {"cut at 16 columns",
       "party",
       party,
       16,
       4,
       {Key::down},
       "> party\n17/1923  ^T tone\n 🎉|:tada: par\n[ 👍|:+1: :thum]@8"},
      {"cut after the emoji", "", party, 6, 3, {}, "> \n17/192\n[ 🎉]@3"},
      {"two columns", "party", party, 2, 2, {}, "> \n[ ]@2"},
      {"only the prompt", "party", party, 40, 1, {}, "> party@8"},
      {"headers, marks and a tone",
       "",
       groups,
       110,
       6,
       {Key::mark, Key::tone, Key::tone, Key::tone},
       "> \n17/1923  1 marked  tone medium  ^T tone  People & Body › waving hand: medium skin tone "
       ":wave:  U+1F44B U+1F3FD\n# Smileys & Emotion]\n*😀|:grinning: grinning face\n"
       "# People & Body]\n[ 👋🏽|:wave: waving hand: medium skin tone]@3"},
      {"the query's end", "abcdefghijkl", party, 10, 1, {}, "> fghijkl@10"},
      {"the cursor kept in view", "abc|defghijkl", party, 8, 1, {}, "> abcde@6"},
      {"and at its end", "abcdefgh|ijkl", party, 8, 1, {}, "> defgh@8"},
      {"a wide query's end", "漢字漢字漢字", party, 9, 1, {}, "> 字漢字@9"},
      {"and where a wide character does not fit", "a漢字漢", party, 9, 1, {}, "> 漢字漢@9"},
      {"selectors and joiners take no column",
       "❤️👨‍👩‍👦",
       party,
       12,
       1,
       {},
       "> ❤️👨‍👩‍👦@10"},
      {"no result", "xyzzy", none, 40, 4, {}, "> xyzzy\n17/1923  ^T tone\nno emoji found\n@8"},
      {"cut inside a name with non-ASCII letters",
       "",
       flag,
       29,
       3,
       {},
       "> \n17/1923  ^T tone  Flags › fla\n[ 🇨🇮|:cote_divoire: flag: Cô]@3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Model model = withQuery(c.query, c.rows);
    // A frame after each key, as keys come when typed.
    for (Key key : c.keys) {
      apply(model, key, "", listRows(c.height));
      keepInView(model, listRows(c.height));
    }
    keepInView(model, listRows(c.height));
    EXPECT_EQ(drawn(model, c.width, c.height), c.screen);
  }
}

TEST(PickerView, FavouritesRecentsAndTheChooser) {
  const auto rows = emoji({"#:", "🎉", "#9", "👍"});
  Model model = withQuery("", rows);
  EmojiSet pinned{};
  pinned.add(rows[1]);
  model.pinned = &pinned;
  EXPECT_EQ(drawn(model, 80, 6), "> \n17/1923  ^T tone  pinned  Activities › party popper :tada:  "
                                 "U+1F389\n# Favourites]\n[ 🎉|:tada: party popper]\n"
                                 "# Recently picked]\n 👍|:+1: :thumbsup: thumbs up@3");
  apply(model, Key::down, "", 4);
  apply(model, Key::chooseTone, "\x0f", 4);
  keepInView(model, 4);
  EXPECT_EQ(drawn(model, 80, 4),
            "> \n17/1923  ^T tone  People & Body › thumbs up :+1: :thumbsup:  "
            "U+1F44D\n# Skin tone: Enter keeps it for this emoji, Esc goes back]\n"
            "[ 👍|:+1: :thumbsup: thumbs up]@3");
}

TEST(PickerView, RowsShowWhatMatchedInTheirTonesWithRoomForWideEmoji) {
  Search search;
  for (const char *word : {"thumbs", "fam", "dark"})
    addArgument(search, word);
  const auto rows = emoji({"👍", "👨‍👩‍👧‍👦", "🤝", "🎉"});
  std::vector<std::uint8_t> tones = {5 + 8 * 5, 0, 1 + 8 * 5, 0};
  Model model = withQuery("thumbs fam dark", rows);
  found(model, rows.data(), tones.data(), rows.size());
  model.search = &search;
  model.tone = 2;
  EXPECT_EQ(
      drawn(model, 120, 6),
      "> thumbs fam dark\n"
      "17/1923  tone medium-light  ^T tone  People & Body › thumbs up: dark skin tone :+1: "
      ":thumbsup:  U+1F44D U+1F3FF\n"
      "[ 👍🏿|:+1: :{thumbs}up: {thumbs} up: {dark} skin tone]\n"
      " 👨‍👩‍👧‍👦|11|:{fam}ily_man_woman_girl_boy: {fam}ily: man, woman, girl, "
      "boy\n"
      " 🫱🏻‍🫲🏿|11|:handshake: handshake: light skin tone, {dark} skin tone\n"
      " 🎉|:tada: party popper@18");
}

TEST(PickerView, AWindowTooBigForTheFrameShowsWholeRowsOnly) {
  const std::vector<std::uint16_t> rows(3000, findSequence("🇨🇮"));
  static char frame[frameRoom + 1];
  // One byte past the room given to drawFrame, so a write beyond the end changes the mark.
  frame[frameRoom] = '!';
  const Model model = withQuery(std::string(queryRoom, 'q'), rows);
  const std::size_t size = drawFrame(model, 3000, 2000, 4000, "\x1b[H", frame);
  EXPECT_LE(size, frameRoom);
  EXPECT_EQ(frame[frameRoom], '!');
  const std::string text = readBack({frame, size}, 2000);
  const std::string row = " 🇨🇮|:cote_divoire: flag: Côte d’Ivoire\n";
  // Skips the prompt and the status row, so at is the start of the first list row. That row is
  // selected and comes in brackets, so it is checked by itself and the count starts with the row
  // after it.
  std::size_t at = text.find('\n', text.find('\n') + 1) + 1, drawn = 0;
  ASSERT_EQ(text.substr(at, 1), "[");
  for (at = text.find('\n', at) + 1; text.compare(at, row.size(), row) == 0; at += row.size())
    ++drawn;
  EXPECT_GT(drawn, 50u);
  // Fewer than the 3000 rows in the list, so the frame's room is what ended the drawing; each row
  // counted was compared whole.
  EXPECT_LT(drawn, 3000u);
  // The rest of the window cleared, and the cursor back in the prompt.
  EXPECT_EQ(text.substr(at).find_first_not_of('\n'), text.substr(at).find('@'));
}

TEST(PickerView, EveryRowFitsItsRoomAndItsWidth) {
  static char frame[frameRoom];
  const std::size_t emptyFrame = drawFrame(withQuery(""), 0, 200, 2, "\x1b[H", frame);
  // Words that begin nearly every word, so that nearly every word is highlighted.
  Search search;
  addArgument(search, "a b c d e f g h i l m p r s t w");
  for (std::uint16_t emoji = 0; emoji < emojiCount; ++emoji) {
    SCOPED_TRACE(emoji);
    Model model = withQuery("", {emoji});
    model.tone = 5;
    model.search = &search;
    ASSERT_LE(drawFrame(model, 1, 200, 2, "\x1b[H", frame) - emptyFrame, rowRoom + 200);
    model.search = nullptr;
    // Narrow: the text from its column (7, or after a wide emoji) takes at most the columns left.
    const std::string text = drawn(model, 24, 2);
    std::string row = text.substr(text.find('|') + 1);
    std::size_t from = 7;
    if (row.find('|') != row.npos && row.find('|') < 3) {
      from = std::stoul(row.substr(0, row.find('|')));
      row = row.substr(row.find('|') + 1);
    }
    EXPECT_LE(columns(row.substr(0, row.find(']'))), 24 - (from - 1)) << row;
  }
}

// The user's folders, for one test: XDG_STATE_HOME and XDG_CONFIG_HOME in a temporary folder.
struct StateFolder {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("picker-test-" + std::to_string(getpid()));
  std::filesystem::path folder = root / "emoji", config = root / "config" / "emoji";
  StateFolder() {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    setenv("XDG_STATE_HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  ~StateFolder() {
    std::filesystem::permissions(root, std::filesystem::perms::owner_all);
    if (std::filesystem::exists(folder))
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(root);
    unsetenv("XDG_STATE_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  void write(const std::string &name, const std::string &text,
             const std::filesystem::path &in = {}) const {
    const auto at = in.empty() ? folder : in;
    // The user's alone, as the picker makes it, whatever the umask.
    if (std::filesystem::create_directories(at))
      std::filesystem::permissions(at, std::filesystem::perms::owner_all);
    std::ofstream(at / name, std::ios::binary) << text;
  }
  std::string read(const std::string &name, const std::filesystem::path &in = {}) const {
    std::ifstream file((in.empty() ? folder : in) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }
};

constexpr std::int64_t day = 24 * 60 * 60, now = 1'750'000'000;

Form form(std::string_view text) { return formOf(text, false); }

// The recent emoji as of `now`, each in the form of its latest pick ("" for one of the earlier
// form, in whatever tone the picker shows), with its picks kept.
std::vector<std::string> recentForms(std::int64_t at = now) {
  const Recent recent = readRecent(at, true);
  std::vector<std::string> forms;
  for (std::size_t k = 0; k < recent.count; ++k) {
    char out[maxTonedSize];
    const Form f = recent.form[k];
    const unsigned tones = f.tones == 0 ? 0 : f.tones;
    forms.push_back(std::string(out, tonedSequence(f.emoji, tones % 8, tones / 8 % 8, out)) +
                    (f.tones == 0 ? "?" : "") + std::to_string(recent.picks[k]));
  }
  return forms;
}

// A line of the recent file: a form and the times of its picks.
template <class... Times> std::string line(std::string_view form, Times... times) {
  std::string text(form);
  for (const std::int64_t time : {std::int64_t{times}...}) {
    text += ' ';
    text += std::to_string(time);
  }
  text += '\n';
  return text;
}

TEST(PickerRecent, PickWeightByAge) {
  const struct {
    std::int64_t age;
    unsigned weight;
  } cases[] = {{0, 100},           {4 * day, 100},  {4 * day + 1, 70},  {14 * day, 70},
               {14 * day + 1, 50}, {31 * day, 50},  {31 * day + 1, 30}, {90 * day, 30},
               {90 * day + 1, 10}, {3650 * day, 10}};
  for (const auto &c : cases)
    EXPECT_EQ(pickWeight(c.age), c.weight) << c.age;
}

TEST(PickerRecent, FrecencyAfterAScriptedSeriesOfPicks) {
  const StateFolder state;
  // 🎉 three times a month ago (3 x 50 = 150), 👍🏿 twice 10 days ago (140), 🚀 today
  // (100), ❤️ once two months ago and once today (130), 🐱 a year ago (10) and 🐶 too, but
  // later.
  state.write("recent", line("🚀", now - 60) + line("❤️", now - 120, now - 60 * day) +
                            line("👍🏿", now - 10 * day, now - 10 * day - 5) +
                            line("🎉", now - 20 * day, now - 21 * day, now - 22 * day) +
                            line("🐶", now - 300 * day) + line("🐱", now - 365 * day));
  EXPECT_EQ(recentForms(),
            (std::vector<std::string>{"🎉3", "👍🏿2", "❤️2", "🚀1", "🐶1", "🐱1"}));
  // Twelve days later every weight has moved: 🎉 150 -> 90, 👍🏿 140 -> 100, ❤️ 130 ->
  // 100, and picked later, 🚀 100 -> 70.
  EXPECT_EQ(recentForms(now + 12 * day),
            (std::vector<std::string>{"❤️2", "👍🏿2", "🎉3", "🚀1", "🐶1", "🐱1"}));
  // Two picks of 🐱 now, in its exact forms, the latest first: 100 + 100 + 10.
  const Form cats[] = {form("🐱"), form("🐱")};
  saveRecent(cats, 2, 0, now, true);
  EXPECT_EQ(recentForms().front(), "🐱3");
  EXPECT_TRUE(
      state.read("recent").starts_with(line("🐱", now, now, now - 365 * day) + line("🚀", now - 60)));
  // A toned pick comes back in its tone, whatever tone the picker is in then.
  const Form thumbs = form("👍🏻");
  saveRecent(&thumbs, 1, 3, now, true);
  EXPECT_EQ(recentForms()[0], "👍🏻3");
  EXPECT_EQ(readRecent(now, true).tone, 3u);
}

TEST(PickerRecent, BoundedInEmojiAndPicks) {
  const StateFolder state;
  // Eleven picks of one emoji keep its latest ten.
  for (int i = 0; i < 11; ++i) {
    const Form party = form("🎉");
    saveRecent(&party, 1, 0, now + i, true);
  }
  const std::string text = state.read("recent");
  EXPECT_EQ(text, line("🎉", now + 10, now + 9, now + 8, now + 7, now + 6, now + 5, now + 4, now + 3,
                       now + 2, now + 1));
  // Seventy emoji, each picked twice lately: the 64 of the highest score stay, and an emoji picked
  // now, whose score is lower, takes the room of the lowest of them.
  std::string lines;
  for (std::uint16_t e = 0; e < 70; ++e) {
    char out[maxTonedSize];
    const std::string sequence(out, tonedSequence(e, 0, out));
    lines += line(sequence, now - e * 60, now - e * 60);
  }
  state.write("recent", lines);
  const Form late = {200, untoned};
  saveRecent(&late, 1, 0, now, true);
  const Recent recent = readRecent(now, true);
  ASSERT_EQ(recent.count, recentRoom);
  EXPECT_EQ(recent.form[0].emoji, 0u);
  EXPECT_EQ(recent.form[recentRoom - 2].emoji, 62u);
  EXPECT_EQ(recent.form[recentRoom - 1].emoji, 200u);
  EXPECT_EQ(readRecent(now, true).count, recentRoom);
}

TEST(PickerRecent, TodaysFormIsStillRead) {
  const StateFolder state;
  // One emoji a line without a tone, newest first: each a pick of no tone of its own, as of the
  // file's last change; saved again in the new form, in the picker's tone.
  state.write("recent", "🎉\n👍\n❤️\n");
  struct stat about;
  ASSERT_EQ(stat((state.folder / "recent").c_str(), &about), 0);
  const std::int64_t at = about.st_mtime;
  EXPECT_EQ(recentForms(at), (std::vector<std::string>{"🎉?1", "👍?1", "❤️?1"}));
  const Form rocket = form("🚀");
  saveRecent(&rocket, 1, 2, at, true);
  EXPECT_EQ(state.read("recent"),
            line("🚀", at) + line("🎉", at) + line("👍🏼", at - 1) + line("❤️", at - 2));
}

TEST(PickerRecent, TimesOfEveryLengthReadExactly) {
  // Eight digits are read at once, the rest one at a time: each length comes back as it was.
  const StateFolder state;
  state.write("recent", line("🎉", 4294967295, 123456789, 12345678, 1234567, 1, 0));
  const Form rocket = form("🚀");
  saveRecent(&rocket, 1, 0, now, true);
  EXPECT_EQ(state.read("recent"),
            line("🎉", 4294967295, 123456789, 12345678, 1234567, 1, 0) + line("🚀", now));
}

TEST(PickerRecent, DamagedFilesCountAsNone) {
  const StateFolder state;
  const struct {
    std::string recent, tone;
    std::vector<std::string> forms;
    unsigned readTone;
  } cases[] = {
      {line("🎉", now) + "not an emoji\n\xff\xfe\n\n" + line("👍", now - 1) + "🐱 \n" +
           line("👍\xef\xb8\x8f", now - 2) + line("👍🏿\xef\xb8\x8f", now - 3) + "🐱 12 x\n" +
           "🐱 12  13\n" + "🐱 -5\n" + line("🏿", now - 4) + "12 🐱\n",
       "5",
       {"🎉1", "👍1"},
       5},
      // Times past 32 bits, a time without a form, a time of the future.
      {"🎉 1234567890123456789\n🐱 4294967296\n" + line("👍", now + 100 * day) + "1750000000\n",
       "6\n",
       {"👍1"},
       0},
      {std::string(200, 'x') + "\n🎉\n", "6\n", {"🎉?1"}, 0},
      {std::string(64 * 1024 + 1, '\n') + "🎉\n", "12", {}, 0},
      {std::string("\0🎉\n", 6) + "👍\r\n", "-1", {}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.recent.substr(0, 40));
    state.write("recent", c.recent);
    state.write("tone", c.tone);
    EXPECT_EQ(recentForms(), c.forms);
    EXPECT_EQ(readRecent(now, true).tone, c.readTone);
  }
  // A folder where the file should be, and a folder that cannot be written.
  std::filesystem::remove(state.folder / "recent");
  std::filesystem::create_directories(state.folder / "recent");
  EXPECT_EQ(readRecent(now, true).count, 0u);
  std::filesystem::remove(state.folder / "recent");
  state.write("recent", "👍\n");
  std::filesystem::permissions(state.folder, std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
  const Form party = form("🎉");
  saveRecent(&party, 1, 2, now, true);
  if (geteuid() != 0) { // root writes anyway
    EXPECT_EQ(state.read("recent"), "👍\n");
  }
}

TEST(PickerRecent, OffNeitherShownNorWritten) {
  const StateFolder state;
  state.write("recent", line("👍", now));
  const Form party = form("🎉");
  saveRecent(&party, 1, 4, now, false);
  EXPECT_EQ(state.read("recent"), line("👍", now));
  EXPECT_EQ(readRecent(now, false).count, 0u);
  EXPECT_EQ(readRecent(now, false).tone, 4u); // the tone is no record of picks
}

TEST(PickerRecent, AFolderOthersMayWriteToIsNotUsed) {
  const StateFolder state;
  const Form party = form("🎉");
  for (const auto mode :
       {std::filesystem::perms::group_write, std::filesystem::perms::others_write}) {
    state.write("recent", "👍\n");
    std::filesystem::permissions(state.folder, std::filesystem::perms::owner_all | mode);
    EXPECT_EQ(readRecent(now, true).count, 0u);
    saveRecent(&party, 1, 2, now, true);
    saveTone(form("👍🏿"));
    EXPECT_EQ(state.read("recent"), "👍\n");
    EXPECT_FALSE(std::filesystem::exists(state.folder / "tone"));
    EXPECT_FALSE(std::filesystem::exists(state.folder / "tones"));
    std::filesystem::permissions(state.folder, std::filesystem::perms::owner_all);
  }
  if (geteuid() == 0) { // someone else's folder, which only root can make here
    ASSERT_EQ(chown(state.folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(readRecent(now, true).count, 0u);
    saveRecent(&party, 1, 2, now, true);
    EXPECT_EQ(state.read("recent"), "👍\n");
  }
}

TEST(PickerRecent, NothingInTheFolderIsWrittenThrough) {
  // Links at the temporary names this process would try first, to a file outside the folder.
  const StateFolder state;
  const std::filesystem::path victim = state.root / "victim";
  std::ofstream(victim) << "keep\n";
  state.write("recent", line("👍", now - 1));
  const std::string pid = std::to_string(getpid());
  for (const char *name : {".0.recent", ".1.recent", ".0.tone", ".0.tones"})
    std::filesystem::create_hard_link(victim, state.folder / ("." + pid + name));
  std::filesystem::create_symlink(victim, state.folder / ("." + pid + ".2.recent"));
  std::filesystem::create_symlink(victim, state.folder / ("." + pid + ".1.tone"));
  std::filesystem::create_symlink(victim, state.folder / ("." + pid + ".1.tones"));
  const Form party = form("🎉");
  saveRecent(&party, 1, 2, now, true);
  saveTone(form("👍🏿"));
  EXPECT_EQ(state.read("recent"), line("🎉", now) + line("👍", now - 1));
  EXPECT_EQ(state.read("tone"), "2\n");
  EXPECT_EQ(state.read("tones"), "👍🏿\n");
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep\n");
  EXPECT_EQ(std::filesystem::hard_link_count(victim), 5u);
}

TEST(PickerRecent, PickersSavingAtOnceLoseNoPick) {
  const StateFolder state;
  const auto picks = emoji({"🎉", "👍", "❤️", "😀", "🔥", "✨", "🙏", "😂"});
  for (int round = 0; round < 10; ++round) {
    state.write("recent", "");
    // Each child saves one pick as soon as the pipe closes, all at the same moment.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (const std::uint16_t pick : picks) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(go[1]);
        char byte;
        while (read(go[0], &byte, 1) > 0) {
        }
        const Form picked = {pick, untoned};
        saveRecent(&picked, 1, 0, now, true);
        _exit(0);
      }
      children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    for (const pid_t child : children)
      waitpid(child, nullptr, 0);
    const Recent recent = readRecent(now, true);
    std::vector<std::uint16_t> saved;
    for (std::size_t k = 0; k < recent.count; ++k)
      saved.push_back(recent.form[k].emoji);
    std::sort(saved.begin(), saved.end());
    auto all = picks;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(saved, all) << "round " << round;
  }
}

TEST(PickerRecent, NoHomeNoRecents) {
  const char *home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  unsetenv("HOME");
  setenv("XDG_STATE_HOME", "relative/state", 1); // not absolute: not used
  const Form party = form("🎉");
  saveRecent(&party, 1, 2, now, true);
  EXPECT_EQ(readRecent(now, true).count, 0u);
  EXPECT_FALSE(std::filesystem::exists("relative"));
  unsetenv("XDG_STATE_HOME");
  if (home)
    setenv("HOME", saved.c_str(), 1);
}

TEST(PickerRecent, APickTwiceGoesFirstAmongResultsOfEqualRank) {
  const StateFolder state;
  TonedSearch search;
  addArgument(search, "face");
  static Found found[maxFound];
  static std::uint32_t ranks[maxFound];
  const std::size_t count = results(search, found, ranks);
  // Two results of one rank, the second after the first, and one of a later rank.
  std::size_t a = 0;
  while (a + 1 < count && ranks[a + 1] != ranks[a])
    ++a;
  std::size_t later = a + 2;
  while (later < count && ranks[later] == ranks[a])
    ++later;
  ASSERT_LT(later, count);
  const std::uint16_t first = found[a].emoji, second = found[a + 1].emoji, far = found[later].emoji;
  char out[3][maxTonedSize];
  const auto sequence = [&](int k, std::uint16_t e) {
    return std::string(out[k], tonedSequence(e, 0, out[k]));
  };
  for (const auto &[lines, expected] :
       std::vector<std::pair<std::string, std::vector<std::uint16_t>>>{
           // Once is not enough; twice is, but only within its rank.
           {line(sequence(0, second), now), {first, second}},
           {line(sequence(0, second), now, now - 1), {second, first}},
           {line(sequence(0, far), now, now - 1), {first, second}},
       }) {
    state.write("recent", lines);
    const Recent recent = readRecent(now, true);
    std::vector<Found> reordered(found, found + count);
    recentFirst(recent, reordered.data(), ranks, count);
    EXPECT_EQ(std::vector<std::uint16_t>({reordered[a].emoji, reordered[a + 1].emoji}), expected);
    const auto at = std::find_if(reordered.begin(), reordered.end(),
                                 [&](const Found &f) { return f.emoji == far; });
    EXPECT_EQ(at - reordered.begin(), static_cast<long>(later));
  }
}

TEST(PickerRecent, ToneChosenForAnEmoji) {
  const StateFolder state;
  std::uint8_t tones[emojiCount];
  readRecent(now, true, &tones);
  EXPECT_EQ(std::count(std::begin(tones), std::end(tones), 0), static_cast<long>(emojiCount));
  saveTone(form("👍🏿"));
  saveTone(form("🤝")); // none, chosen as such
  saveTone(form("👋🏽"));
  saveTone(form("👍🏻"));
  EXPECT_EQ(state.read("tones"), "👋🏽\n👍🏻\n🤝\n");
  readRecent(now, true, &tones);
  EXPECT_EQ(tones[form("👍").emoji], 1 + 8 * 1);
  EXPECT_EQ(tones[form("🤝").emoji], untoned);
  // A damaged line is passed over, and an emoji that takes no tone has none to choose.
  state.write("tones", "👋🏽\nxyz\n🎉\n🤝🏿\n\xff\n");
  readRecent(now, true, &tones);
  EXPECT_EQ(tones[form("👋").emoji], 3 + 8 * 3);
  EXPECT_EQ(tones[form("🎉").emoji], 0);
  EXPECT_EQ(tones[form("🤝").emoji], 5 + 8 * 5);
}

TEST(PickerRecent, FormsOfFileLines) {
  // Exact in the state files; loose, U+FE0F aside, in the favourites.
  const struct {
    std::string text;
    bool loose;
    std::string emoji;
    std::uint8_t tones;
  } cases[] = {
      {"👍", false, "👍", untoned},
      {"👍🏿", false, "👍", 5 * 9},
      {"🫱🏻‍🫲🏿", false, "🤝", 1 + 8 * 5},
      {"🧑🏽‍🤝‍🧑🏽", false, "🧑‍🤝‍🧑", 3 * 9},
      {"❤", false, "", 0},
      {"❤", true, "❤️", untoned},
      {"☝🏼", true, "☝️", 2 * 9},
      {"#️⃣", false, "#️⃣", untoned},
      {"🎉🏿", true, "", 0}, // no tone for it
      {"🏿", true, "", 0},
      {"👍 ", true, "", 0},
      {std::string(100, 'a'), true, "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const Form f = formOf(c.text, c.loose);
    EXPECT_EQ(f.emoji, c.emoji.empty() ? noEmoji : findSequence(c.emoji));
    EXPECT_EQ(f.tones, c.tones);
  }
}

std::vector<std::string> favouriteForms(const Favourites &favourites) {
  std::vector<std::string> forms;
  for (std::size_t k = 0; k < favourites.count; ++k) {
    char out[maxTonedSize];
    const unsigned tones = favourites.form[k].tones;
    forms.push_back(
        std::string(out, tonedSequence(favourites.form[k].emoji, tones % 8, tones / 8 % 8, out)) +
        (tones == 0 ? "" : "~"));
  }
  return forms;
}

TEST(PickerFavourites, HandWrittenForms) {
  // Comments, white space, a keycap's #, U+FE0F left out, toned forms, an emoji again, and lines
  // that are none.
  const std::string text = "# my favourites\n"
                           "  🎉  \n"
                           "❤ # love, without U+FE0F\n"
                           "#️⃣\n"
                           "\t👍🏿\r\n"
                           "🎉\n"
                           "❤️\n"
                           "party popper\n"
                           "🚀#not a comment\n"
                           "🫱🏻‍🫲🏿 # a pair\n"
                           "\xff\xfe\n"
                           "\n"
                           "🐱";
  EXPECT_EQ(favouriteForms(favouritesOf(text)),
            (std::vector<std::string>{"🎉", "❤️", "#️⃣", "👍🏿~", "🫱🏻‍🫲🏿~",
                                      "🐱"}));
  // At most favouriteRoom.
  std::string many;
  for (std::uint16_t e = 0; e < 300; ++e)
    many += std::string(emojiSequence(e)) + "\n";
  const Favourites kept = favouritesOf(many);
  EXPECT_EQ(kept.count, favouriteRoom);
  EXPECT_TRUE(kept.pinned.has(0));
}

TEST(PickerFavourites, PinningKeepsEveryOtherLine) {
  const Form party = form("🎉"), thumbs = form("👍🏿");
  const struct {
    std::string before;
    Form form;
    std::string after;
  } cases[] = {
      {"", party, "🎉\n"},
      {"# mine\n❤️", party, "# mine\n❤️\n🎉\n"},
      {"odd line\n", thumbs, "odd line\n👍🏿\n"},
      // Unpinning: every line that names the emoji, in any form, goes; a comment on it stays.
      {"# mine\n🎉\n👍\nparty\n🎉 # the one\n🎉\n", party, "# mine\n👍\nparty\n# the one\n"},
      {"👍\n❤️", {form("👍🏻").emoji, 0}, "❤️"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.before);
    std::string out(c.before.size() + maxTonedSize + 2, '\0');
    out.resize(pinned(c.before, c.form, out.data()));
    EXPECT_EQ(out, c.after);
  }
}

TEST(PickerFavourites, TheFileMissingDamagedHugeOrNoFile) {
  const StateFolder state;
  EXPECT_EQ(readFavourites().count, 0u); // no folder
  // Pinning makes the folder and the file; unpinning takes the line out again.
  EXPECT_EQ(favouriteForms(togglePin(form("🎉"))), (std::vector<std::string>{"🎉"}));
  EXPECT_EQ(favouriteForms(togglePin(form("👍🏽"))),
            (std::vector<std::string>{"🎉", "👍🏽~"}));
  EXPECT_EQ(state.read("favourites", state.config), "🎉\n👍🏽\n");
  EXPECT_EQ(favouriteForms(togglePin({form("🎉").emoji, 0})),
            (std::vector<std::string>{"👍🏽~"}));
  EXPECT_EQ(state.read("favourites", state.config), "👍🏽\n");
  // The user's edits since the start are kept.
  state.write("favourites", "# hand-written\n❤\n", state.config);
  EXPECT_EQ(favouriteForms(togglePin(form("🚀"))), (std::vector<std::string>{"❤️", "🚀"}));
  EXPECT_EQ(state.read("favourites", state.config), "# hand-written\n❤\n🚀\n");
  // Huge, binary: none, and never written; nor is a link, or a folder in its place.
  const std::string huge = "🎉\n" + std::string(favouritesFileRoom, '#');
  const std::string binary = std::string("🎉\n\0\n", 6);
  for (const std::string &text : {huge, binary}) {
    state.write("favourites", text, state.config);
    EXPECT_EQ(readFavourites().count, 0u);
    EXPECT_EQ(togglePin(form("🚀")).count, 0u);
    EXPECT_EQ(state.read("favourites", state.config), text);
  }
  const auto file = state.config / "favourites";
  std::filesystem::remove(file);
  state.write("mine", "🎉\n", state.config);
  std::filesystem::create_symlink("mine", file);
  EXPECT_EQ(favouriteForms(readFavourites()), (std::vector<std::string>{"🎉"}));
  EXPECT_EQ(favouriteForms(togglePin(form("🚀"))), (std::vector<std::string>{"🎉"}));
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(state.read("mine", state.config), "🎉\n");
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(togglePin(form("🚀")).count, 0u);
  std::filesystem::remove(file);
  // A FIFO is never waited on.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(readFavourites().count, 0u);
  EXPECT_EQ(togglePin(form("🚀")).count, 0u);
  std::filesystem::remove(file);
  // ~/.config where the variable is unset or relative.
  const char *home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  setenv("HOME", state.root.c_str(), 1);
  state.write("favourites", "🐱\n", state.root / ".config" / "emoji");
  for (const char *value : {"relative/config", static_cast<const char *>(nullptr)}) {
    if (value)
      setenv("XDG_CONFIG_HOME", value, 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(favouriteForms(readFavourites()), (std::vector<std::string>{"🐱"}));
  }
  EXPECT_FALSE(std::filesystem::exists("relative"));
  if (home)
    setenv("HOME", saved.c_str(), 1);
}

TEST(PickerRecent, ALockKeptByAnotherIsNotWaitedOnWhileThePickerRuns) {
  // While the picker holds the terminal, a choice gives up on the lock; a pin goes on without it.
  const StateFolder state;
  state.write("lock", "");
  const int held = open((state.folder / "lock").c_str(), O_RDWR);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  saveTone(form("👍🏿"));
  EXPECT_FALSE(std::filesystem::exists(state.folder / "tones"));
  EXPECT_EQ(favouriteForms(togglePin(form("🎉"))), (std::vector<std::string>{"🎉"}));
  close(held);
  saveTone(form("👍🏿"));
  EXPECT_EQ(state.read("tones"), "👍🏿\n");
}

} // namespace
