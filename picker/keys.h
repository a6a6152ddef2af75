#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// What the bytes from the terminal mean to the picker. The terminal is in raw mode, so Enter comes
// as CR and Ctrl-C as its byte rather than a signal.
enum class Key : std::uint8_t {
  more,          // the bytes so far begin a key, or are one that begins a longer key: wait for more
  text,          // one UTF-8 encoded code point that is no control character
  enter,         // CR, LF
  cancel,        // Esc alone, Ctrl-C, Ctrl-G
  backspace,     // DEL, Ctrl-H
  deleteForward, // Delete, Ctrl-D
  clear,         // Ctrl-U: the query before the cursor
  deleteToSpace, // Ctrl-W: back to white space
  deleteWord,    // Alt-Backspace (Esc DEL, Esc Ctrl-H): back to a word's start
  deleteWordOn,  // Alt-D: to the end of the word at or after the cursor
  left,          // Left, Ctrl-B: the query's cursor
  right,         // Right, Ctrl-F
  wordLeft,      // Alt-B, Left with Ctrl or Alt: to a word's start
  wordRight,     // Alt-F, Right with a modifier: to a word's end
  home,          // Home (every form xterm, the VT220 and rxvt send), Ctrl-A: the query's start
  end,           // End, Ctrl-E: the query's end
  up,            // Up (CSI or SS3 form), Ctrl-P
  down,          // Down, Ctrl-N
  pageUp,        // Page Up
  pageDown,      // Page Down
  groupUp,       // Up with Ctrl, Alt or Shift: the previous group
  groupDown,     // Down with a modifier: the next group
  mark,          // Tab: mark or unmark, then down
  markUp,        // Shift-Tab: mark or unmark, then up
  tone,          // Ctrl-T: the next skin tone
  toneBack,      // Alt-T: the one before
  chooseTone,    // Ctrl-O: the selected emoji's tones, to choose one for it
  pin,           // Ctrl-S: pin the selected emoji to the favourites, or unpin it
  suspend,       // Ctrl-Z
  mouse,         // an SGR mouse report, CSI < button ; column ; row M (press) or m (release)
  cursorAt,      // a cursor position report, CSI row ; column R
  pasteStart,    // CSI 200 ~ and CSI 201 ~: a bracketed paste's start and end
  pasteEnd,
  ignored, // anything else: other control characters and sequences, Alt with any other key,
           // bytes that are no UTF-8
};

struct Decoded {
  Key key;
  // How many bytes it takes: at least 1, except for Key::more, which takes none.
  std::size_t size;
};

// The key at the start of `bytes`, which are not empty. Text is a lead byte C2 to F4 with as many
// continuation bytes as it announces, or a printable ASCII byte; C1 controls (U+0080 to U+009F)
// are ignored. Where the bytes could still grow into a longer key, the answer is Key::more,
// unless `complete` says that no more are coming (the caller has waited): then they count as they
// stand, so a lone Esc is Key::cancel, and a cut-off sequence or character is Key::ignored, taking
// all the bytes. Esc before a key that starts no sequence is Alt with that key (Esc before Esc is
// Esc): the readline word keys and Alt-T, case aside, and otherwise ignored with the key's bytes.
Decoded decodeKey(std::string_view bytes, bool complete);

// The first three numbers of a control sequence's parameters (CSI < 0 ; 12 ; 5 M gives 0, 12, 5),
// 0 for those missing.
struct Numbers {
  unsigned of[3];
};
Numbers parameters(std::string_view sequence);
