#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "picker/keys.h"
#include "picker/model.h"
#include "picker/view.h"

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
      {"\xc3\xb4", false, Key::text, 2},          // ô
      {"\xf0\x9f\x98\x84x", false, Key::text, 4}, // 😄
      {"\xf0\x9f\x98", false, Key::more, 0},      // 😄 cut off by the read
      {"\xf0\x9f\x98", true, Key::ignored, 3},    // ... and nothing more came
      {"\xc2\x9b", false, Key::ignored, 2},       // CSI as a C1 control character
      {"\xc0\xaf", false, Key::ignored, 1},       // overlong
      {"\xe2\x82!", false, Key::ignored, 2},      // a character broken off
      {"\x80", false, Key::ignored, 1},
      {"\r", false, Key::enter, 1},
      {"\n", false, Key::enter, 1},
      {"\x03", false, Key::cancel, 1},
      {"\x07", false, Key::cancel, 1},
      {"\x1b", false, Key::more, 0},         // Esc, or the start of a sequence
      {"\x1b", true, Key::cancel, 1},        // Esc alone after the wait
      {"\x1b\x1b[A", false, Key::cancel, 1}, // Esc, then Up
      {"\x1b\r", false, Key::cancel, 1},
      {"\x1bx", false, Key::ignored, 2}, // Alt-x
      {"\x7f", false, Key::backspace, 1},
      {"\x08", false, Key::backspace, 1},
      {"\x15", false, Key::clear, 1},
      {"\x17", false, Key::deleteWord, 1},
      {"\x09", false, Key::ignored, 1},
      {"\x1b[A", false, Key::up, 3},
      {"\x1bOA", false, Key::up, 3},
      {"\x1b[1;5A", false, Key::up, 6}, // Ctrl-Up
      {"\x10", false, Key::up, 1},      // Ctrl-P
      {"\x1b[Bx", false, Key::down, 3},
      {"\x1bOB", false, Key::down, 3},
      {"\x0e", false, Key::down, 1}, // Ctrl-N
      {"\x1b[5~", false, Key::pageUp, 4},
      {"\x1b[6~", false, Key::pageDown, 4},
      {"\x1b[H", false, Key::home, 3},
      {"\x1bOH", false, Key::home, 3},
      {"\x1b[1~", false, Key::home, 4},
      {"\x1b[7~", false, Key::home, 4},
      {"\x1b[F", false, Key::end, 3},
      {"\x1bOF", false, Key::end, 3},
      {"\x1b[4~", false, Key::end, 4},
      {"\x1b[8~", false, Key::end, 4},
      {"\x1b[3~", false, Key::ignored, 4},   // Delete
      {"\x1b[C", false, Key::ignored, 3},    // Right
      {"\x1b[15~", false, Key::ignored, 5},  // F5
      {"\x1b[200~", false, Key::ignored, 6}, // the start of a bracketed paste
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
}

Model withQuery(std::string_view query, std::size_t count = 0) {
  Model model;
  setQuery(model, query);
  found(model, count);
  return model;
}

std::string query(const Model &model) { return {model.query, model.querySize}; }

TEST(PickerModel, Editing) {
  const struct {
    std::string before;
    Key key;
    std::string bytes;
    std::string after;
    Step step;
  } cases[] = {
      {"smil", Key::text, "e", "smile", Step::edited},
      {"smile ", Key::text, "\xf0\x9f\x98\x84", "smile \xf0\x9f\x98\x84", Step::edited},
      {"a\xf0\x9f\x98\x84", Key::backspace, "", "a", Step::edited},
      {"caf\xc3\xa9", Key::backspace, "", "caf", Step::edited},
      {"", Key::backspace, "", "", Step::stay},
      {"thumbs up", Key::deleteWord, "", "thumbs ", Step::edited},
      {"thumbs up  ", Key::deleteWord, "", "thumbs ", Step::edited},
      {"   ", Key::deleteWord, "", "", Step::edited},
      {"", Key::deleteWord, "", "", Step::stay},
      {"thumbs up", Key::clear, "", "", Step::edited},
      {"", Key::clear, "", "", Step::stay},
      {"x", Key::ignored, "\x1b[C", "x", Step::stay},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.before) + " " + testing::PrintToString(c.bytes));
    Model model = withQuery(c.before, 5);
    EXPECT_EQ(apply(model, c.key, c.bytes, 3), c.step);
    EXPECT_EQ(query(model), c.after);
  }
}

TEST(PickerModel, QueryStartsAsTheTextOfTheWordsGiven) {
  EXPECT_EQ(query(withQuery("a\x1b[31mb\tc\xff d\xc3\xa9")), "abc d\xc3\xa9");
}

TEST(PickerModel, QueryKeepsWholeCharactersWithinItsRoom) {
  // A 4-byte character that would end one byte past the room is left out whole.
  const std::string start(queryRoom - 3, 'a');
  Model model = withQuery(start + "\xf0\x9f\x98\x84");
  EXPECT_EQ(query(model), start);
  EXPECT_EQ(apply(model, Key::text, "\xf0\x9f\x98\x84", 3), Step::stay);
  EXPECT_EQ(apply(model, Key::text, "b", 3), Step::edited);
  EXPECT_EQ(query(model), start + "b");
}

TEST(PickerModel, EnterAndCancel) {
  Model some = withQuery("party", 3);
  EXPECT_EQ(apply(some, Key::enter, "\r", 3), Step::chosen);
  EXPECT_EQ(apply(some, Key::cancel, "\x03", 3), Step::cancelled);
  Model none = withQuery("xyzzy", 0);
  EXPECT_EQ(apply(none, Key::enter, "\r", 3), Step::cancelled);
  for (Key key : {Key::down, Key::up, Key::end, Key::pageDown}) {
    EXPECT_EQ(apply(none, key, "", 3), Step::stay);
    EXPECT_EQ(none.selected, 0u);
  }
}

TEST(PickerModel, ResizedWindowKeepsTheSelectionShownAndTheWindowFull) {
  Model model = withQuery("", 10);
  apply(model, Key::end, "", 3);
  keepInView(model, 3);
  EXPECT_EQ(model.top, 7u);
  keepInView(model, 5); // taller: rows 5 to 9
  EXPECT_EQ(model.top, 5u);
  keepInView(model, 2); // shorter: rows 8 and 9
  EXPECT_EQ(model.top, 8u);
  keepInView(model, 20);
  EXPECT_EQ(model.top, 0u);
  EXPECT_EQ(model.selected, 9u);
}

// The frame read back as text: the prompt's line, then a line per row, the highlighted text in
// [brackets], and "<clear>" where the rest of the window is cleared. Anything else the frame could
// do to a terminal shows as "<?>", so a control character let through fails the case.
std::string readBack(std::string_view frame) {
  const auto take = [&](std::string_view bytes) {
    if (!frame.starts_with(bytes))
      return false;
    frame.remove_prefix(bytes.size());
    return true;
  };
  if (!take("\x1b[?25l\x1b[H"))
    return "<no start>";
  std::string rows, prompt, *text = &rows;
  while (!frame.empty()) {
    if (text == &prompt && take("\x1b[K\x1b[?25h"))
      return frame.empty() ? prompt + rows : prompt + rows + "<bad end>";
    if (take("\r\n\x1b[K"))
      *text += "\n";
    else if (take("\r\n\x1b[J"))
      *text += "\n<clear>";
    else if (take("\x1b[7m"))
      *text += "[";
    else if (take("\x1b[m"))
      *text += "]";
    else if (text == &rows && take("\x1b[H"))
      text = &prompt;
    else {
      const auto c = static_cast<unsigned char>(frame[0]);
      *text += c < 0x20 || c == 0x7f ? std::string("<?>") : std::string(1, frame[0]);
      frame.remove_prefix(1);
    }
  }
  return prompt + rows + "<no end>";
}

std::vector<std::uint16_t> emoji(std::initializer_list<std::string_view> sequences) {
  std::vector<std::uint16_t> positions;
  for (std::string_view sequence : sequences)
    positions.push_back(findSequence(sequence));
  return positions;
}

TEST(PickerView, Frames) {
  const std::vector<std::uint16_t> party = emoji({"🎉", "👍", "👎"});
  const std::vector<std::uint16_t> flag = emoji({"🇨🇮"});
  const std::vector<std::uint16_t> digits =
      emoji({"0️⃣", "1️⃣", "2️⃣", "3️⃣", "4️⃣", "5️⃣", "6️⃣", "7️⃣",
             "8️⃣", "9️⃣"});
  const std::vector<std::uint16_t> none;
  const struct {
    const char *name;
    std::string query;
    const std::vector<std::uint16_t> &results;
    std::size_t width, height;
    std::vector<Key> keys; // applied to the model before the frame
    std::string screen;
  } cases[] = {
      {"fits",
       "party",
       party,
       40,
       6,
       {},
       "> party\n[🎉 :tada: party popper]\n👍 :+1: :thumbsup: thumbs up\n"
       "👎 :-1: :thumbsdown: thumbs down\n<clear>"},
      {"exactly full",
       "party",
       party,
       40,
       4,
       {Key::down},
       "> party\n🎉 :tada: party popper\n[👍 :+1: :thumbsup: thumbs up]\n"
       "👎 :-1: :thumbsdown: thumbs down"},
      {"cut at 12 columns",
       "party",
       party,
       12,
       4,
       {},
       "> party\n[🎉 :tada: pa]\n👍 :+1: :thu\n👎 :-1: :thu"},
      {"cut after a key", "party", party, 9, 2, {}, "> party\n[🎉 :tada:]"},
      {"cut after the emoji", "", party, 3, 2, {}, "> \n[🎉 ]"},
      {"two columns", "party", party, 2, 3, {}, ">\n[🎉]\n👍"},
      {"one column", "party", party, 1, 3, {}, "\n[]\n"},
      {"only the prompt", "party", party, 40, 1, {}, "> party"},
      {"the query's end", "abcdefghijkl", party, 10, 2, {}, "> fghijkl\n[🎉 :tada: ]"},
      {"a wide query's end", "😄😄😄😄", party, 8, 1, {}, "> 😄😄"},
      {"and where a wide character does not fit", "a😄😄😄", party, 8, 1, {}, "> 😄😄"},
      {"selectors and joiners take no column",
       "❤️👨‍👩‍👦",
       party,
       12,
       1,
       {},
       "> ❤️👨‍👩‍👦"},
      {"no result", "xyzzy", none, 40, 4, {}, "> xyzzy\nno emoji found\n<clear>"},
      {"no result, narrow", "xyzzy", none, 5, 4, {}, "> zy\nno em\n<clear>"},
      {"cut inside a name with non-ASCII letters",
       "",
       flag,
       26,
       2,
       {},
       "> \n[🇨🇮 :cote_divoire: flag: Cô]"},
      {"and after them", "", flag, 33, 2, {}, "> \n[🇨🇮 :cote_divoire: flag: Côte d’Iv]"},
      {"selection past the bottom scrolls",
       "",
       digits,
       8,
       4,
       {Key::down, Key::down, Key::down},
       "> \n1️⃣ :one:\n2️⃣ :two:\n[3️⃣ :thre]"},
      {"and back up",
       "",
       digits,
       8,
       4,
       {Key::down, Key::down, Key::down, Key::up, Key::up, Key::up},
       "> \n[0️⃣ :zero]\n1️⃣ :one:\n2️⃣ :two:"},
      {"end", "", digits, 8, 4, {Key::end}, "> \n7️⃣ :seve\n8️⃣ :eigh\n[9️⃣ :nine]"},
      {"down stops at the end",
       "",
       digits,
       8,
       4,
       {Key::end, Key::down},
       "> \n7️⃣ :seve\n8️⃣ :eigh\n[9️⃣ :nine]"},
      {"page down",
       "",
       digits,
       8,
       4,
       {Key::pageDown},
       "> \n1️⃣ :one:\n2️⃣ :two:\n[3️⃣ :thre]"},
      {"page up from the end",
       "",
       digits,
       8,
       4,
       {Key::end, Key::pageUp},
       "> \n[6️⃣ :six:]\n7️⃣ :seve\n8️⃣ :eigh"},
      {"home",
       "",
       digits,
       8,
       4,
       {Key::end, Key::home},
       "> \n[0️⃣ :zero]\n1️⃣ :one:\n2️⃣ :two:"},
  };
  static char frame[frameRoom];
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Model model = withQuery(c.query, c.results.size());
    const std::size_t page = c.height > 1 ? c.height - 1 : 1;
    keepInView(model, page);
    // A frame after each key, as keys come when typed.
    for (Key key : c.keys) {
      apply(model, key, "", page);
      keepInView(model, page);
    }
    const std::size_t size = drawFrame(model, c.results.data(), c.width, c.height, frame);
    EXPECT_EQ(readBack({frame, size}), c.screen);
  }
}

TEST(PickerView, AWindowTooBigForTheFrameShowsWholeRowsOnly) {
  const std::vector<std::uint16_t> results(3000, findSequence("🇨🇮"));
  static char frame[frameRoom + 1];
  frame[frameRoom] = '!';
  const std::string query(queryRoom, 'q');
  const Model model = withQuery(query, results.size());
  const std::size_t size = drawFrame(model, results.data(), 60000, 4000, frame);
  EXPECT_LE(size, frameRoom);
  EXPECT_EQ(frame[frameRoom], '!');
  const std::string text = readBack({frame, size});
  const std::string row = "🇨🇮 :cote_divoire: flag: Côte d’Ivoire";
  const std::string first = "> " + query + "\n[" + row + "]\n";
  ASSERT_TRUE(text.starts_with(first)) << text.substr(0, 1200);
  std::size_t at = first.size(), drawn = 1;
  for (; text.compare(at, row.size() + 1, row + "\n") == 0; at += row.size() + 1)
    ++drawn;
  EXPECT_EQ(text.substr(at), "<clear>");
  EXPECT_GT(drawn, 100u);
  EXPECT_LT(drawn, 3000u);
}

TEST(PickerView, EveryRowFitsItsRoom) {
  static char frame[frameRoom];
  for (std::uint16_t emoji = 0; emoji < emojiCount; ++emoji) {
    SCOPED_TRACE(emoji);
    const Model model = withQuery("", 1);
    const std::size_t size = drawFrame(model, &emoji, 1000, 2, frame);
    const std::size_t frameOfNoRow = drawFrame(withQuery("", 0), &emoji, 1000, 1, frame);
    ASSERT_LE(size - frameOfNoRow, rowRoom);
  }
}

} // namespace
