#include "keys.h"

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
  t.of[0x15] = Key::clear;
  t.of[0x17] = Key::deleteWord;
  t.of[0x10] = Key::up;
  t.of[0x0e] = Key::down;
  return t;
}();

// The final byte of CSI and SS3 sequences without a number.
Key finalKey(char c) {
  switch (c) {
  case 'A':
    return Key::up;
  case 'B':
    return Key::down;
  case 'H':
    return Key::home;
  case 'F':
    return Key::end;
  }
  return Key::ignored;
}

// ESC [ n ~, by n: the VT220's and rxvt's Home, End, Page Up and Page Down.
constexpr Key tilde[] = {Key::ignored, Key::home,     Key::ignored, Key::ignored, Key::end,
                         Key::pageUp,  Key::pageDown, Key::home,    Key::end};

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
    if (kind != '[' && kind != 'O') {
      // Alt with a printable key has no binding; Esc before anything else is Esc.
      const bool alt = kind >= 0x20 && kind < 0x7f;
      return {alt ? Key::ignored : Key::cancel, alt ? 2u : 1u};
    }
    // CSI: parameter and intermediate bytes, then a final byte; modifiers (ESC [ 1 ; 5 A) are left
    // out of the key, so Ctrl-Up still moves. SS3: one final byte.
    std::size_t i = 2;
    unsigned number = 0;
    bool inFirst = true;
    for (; kind == '[' && i < size && at(i) >= 0x20 && at(i) < 0x40; ++i)
      if (inFirst && at(i) >= '0' && at(i) <= '9')
        number = number * 10 + (at(i) - '0');
      else
        inFirst = false;
    if (i == size)
      return cutOff;
    // A byte that cannot end a sequence breaks it off; it is a key of its own.
    if (at(i) < 0x40 || at(i) > 0x7e)
      return {Key::ignored, i};
    if (at(i) == '~' && kind == '[')
      return {number < sizeof tilde / sizeof *tilde ? tilde[number] : Key::ignored, i + 1};
    return {finalKey(bytes[i]), i + 1};
  }
  if (c < 0x20)
    return {controls.of[c], 1};
  if (c == 0x7f)
    return {Key::backspace, 1};
  if (c < 0x80)
    return {Key::text, 1};
  if (c < 0xc2 || c > 0xf4)
    return {Key::ignored, 1};
  const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
  for (std::size_t k = 1; k < length; ++k) {
    if (k == size)
      return cutOff;
    if ((at(k) & 0xc0) != 0x80)
      return {Key::ignored, k};
  }
  if (c == 0xc2 && at(1) < 0xa0)
    return {Key::ignored, 2};
  return {Key::text, length};
}
