#include "keys.h"

#include "text/utf8.h"

namespace {

constexpr auto controls = [] {
  struct {
    Key of[32];
  } t{};
  for (Key &k : t.of)
    k = Key::ignored;
  t.of[0x0d] = t.of[0x0a] = Key::enter; // CR, LF
  t.of[0x03] = t.of[0x07] = Key::cancel;
  t.of[0x08] = Key::backspace; // what some terminals send for Backspace
  t.of[0x04] = Key::deleteForward;
  t.of[0x15] = Key::clear;
  t.of[0x17] = Key::deleteToSpace;
  t.of[0x02] = Key::left;
  t.of[0x06] = Key::right;
  t.of[0x01] = Key::home;
  t.of[0x05] = Key::end;
  t.of[0x10] = Key::up;
  t.of[0x0e] = Key::down;
  t.of[0x09] = Key::mark;
  t.of[0x14] = Key::tone;
  t.of[0x0f] = Key::chooseTone;
  t.of[0x13] = Key::pin; // raw mode turns flow control (IXON) off, which would take it
  t.of[0x1a] = Key::suspend;
  return t;
}();

// The final byte of CSI and SS3 sequences without a number, or with only modifiers.
Key finalKey(char c, bool modified) {
  switch (c) {
  case 'A':
    return modified ? Key::groupUp : Key::up;
  case 'B':
    return modified ? Key::groupDown : Key::down;
  case 'C':
    return modified ? Key::wordRight : Key::right;
  case 'D':
    return modified ? Key::wordLeft : Key::left;
  case 'H':
    return Key::home;
  case 'F':
    return Key::end;
  case 'Z':
    return Key::markUp;
  }
  return Key::ignored;
}

// ESC [ n ~, by n: the VT220's and rxvt's Home, End, Page Up and Page Down, and Delete.
constexpr Key tilde[] = {Key::ignored,       Key::home, Key::ignored,
                         Key::deleteForward, Key::end,  Key::pageUp,
                         Key::pageDown,      Key::home, Key::end};

} // namespace

Decoded decodeKey(std::string_view bytes, bool complete) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t size = bytes.size();
  const Decoded cutOff = complete ? Decoded{Key::ignored, size} : Decoded{Key::more, 0};
  const unsigned char c = at(0);
  if (c == 0x1b) {
    if (size == 1)
      return complete ? Decoded{Key::cancel, 1} : cutOff;
    const unsigned char kind = at(1);
    if (kind == 0x1b)
      return {Key::cancel, 1};
    if (kind != '[' && kind != 'O') {
      if (kind == 0x7f || kind == 0x08)
        return {Key::deleteWord, 2};
      switch (kind | 0x20) {
      case 'd':
        return {Key::deleteWordOn, 2};
      case 'b':
        return {Key::wordLeft, 2};
      case 'f':
        return {Key::wordRight, 2};
      case 't':
        return {Key::toneBack, 2};
      }
      // Alt with any other key, a character of several bytes too, is the key's bytes ignored.
      const Decoded key = decodeKey({bytes.data() + 1, size - 1}, complete);
      return key.key == Key::more ? key : Decoded{Key::ignored, 1 + key.size};
    }
    // CSI: parameter and intermediate bytes, then a final byte; a second number is the modifiers
    // (ESC [ 1 ; 5 A is Ctrl-Up). SS3: one final byte.
    std::size_t i = 2;
    for (; kind == '[' && i < size && at(i) >= 0x20 && at(i) < 0x40; ++i) {
    }
    if (i == size)
      return cutOff;
    // A byte that cannot end a sequence breaks it off; it is a key of its own.
    if (at(i) < 0x40 || at(i) > 0x7e)
      return {Key::ignored, i};
    const Decoded whole{Key::ignored, i + 1};
    if (kind == 'O')
      return {finalKey(bytes[i], false), i + 1};
    const Numbers n = parameters(bytes.substr(0, i));
    const bool privateForm = at(2) == '<';
    if (privateForm)
      return {at(i) == 'M' || at(i) == 'm' ? Key::mouse : Key::ignored, i + 1};
    if (at(i) == 'R')
      return {Key::cursorAt, i + 1};
    if (at(i) == '~' && (n.of[0] == 200 || n.of[0] == 201))
      return {n.of[0] == 200 ? Key::pasteStart : Key::pasteEnd, i + 1};
    if (at(i) == '~')
      return {n.of[0] < sizeof tilde / sizeof *tilde ? tilde[n.of[0]] : Key::ignored, i + 1};
    if (n.of[0] > 1)
      return whole;
    return {finalKey(bytes[i], n.of[1] > 1), i + 1};
  }
  if (c < 0x20)
    return {controls.of[c], 1};
  if (c == 0x7f)
    return {Key::backspace, 1};
  if (c < 0x80)
    return {Key::text, 1};
  // A byte that begins no well-formed character is ignored, and the bytes after it each in turn.
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  const int length = utf8::sequenceAt(p, p + size);
  if (length < 0)
    return cutOff;
  if (length == 0)
    return {Key::ignored, 1};
  if (c == 0xc2 && at(1) < 0xa0)
    return {Key::ignored, 2};
  return {Key::text, static_cast<std::size_t>(length)};
}

Numbers parameters(std::string_view sequence) {
  Numbers n{};
  std::size_t which = 0;
  for (std::size_t i = 2; i < sequence.size() && which < 3; ++i) {
    const char c = sequence[i];
    if (c == ';')
      ++which;
    else if (c >= '0' && c <= '9' && n.of[which] < 100000)
      n.of[which] = n.of[which] * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}
