// libFuzzer target: the input is a language data file, mangled. Its first byte says whether to set
// its checksum right first, so that the checks behind the checksum are reached too; the rest is the
// file, its header naming its locale. What must hold: a file is refused, or every lookup in it
// stays inside it and gives only names fit for a terminal, or marks the file failed.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "lang/format.h"
#include "lang/language.h"

// Well-formed UTF-8 without C0, DEL or C1 controls, decoded here on its own rather than by the
// loader's code, so that a fault there is seen.
static bool fitForTerminal(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char lead = static_cast<unsigned char>(name[i]);
    const std::size_t size = lead < 0x80       ? 1
                             : lead >> 5 == 6  ? 2
                             : lead >> 4 == 14 ? 3
                             : lead >> 3 == 30 ? 4
                                               : 0;
    if (size == 0 || i + size > name.size())
      return false;
    char32_t c = size == 1 ? lead : lead & (0x7F >> size);
    for (std::size_t k = 1; k < size; ++k) {
      const unsigned char next = static_cast<unsigned char>(name[i + k]);
      if (next >> 6 != 2)
        return false;
      c = c << 6 | (next & 0x3F);
    }
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[size] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || c < 0x20 ||
        (c >= 0x7F && c <= 0x9F))
      return false;
    i += size;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace lang::format;
  if (size == 0)
    return 0;
  const bool fix = data[0] & 1;
  // A heap copy of exactly the file's size, so that any read past it is caught.
  std::vector<unsigned char> file(data + 1, data + size);
  if (fix && file.size() >= headerSize && file.size() % 8 == 0) {
    const std::uint64_t sum = checksum(file.data(), file.size());
    write32(file.data() + checksumAt, static_cast<std::uint32_t>(sum));
    write32(file.data() + checksumAt + 4, static_cast<std::uint32_t>(sum >> 32));
  }
  // The locale the file names, up to its first zero byte, so that the checks past it are reached.
  std::string_view locale;
  if (file.size() >= headerSize) {
    locale = {reinterpret_cast<const char *>(file.data()) + localeAt, localeRoom};
    locale = locale.substr(0, locale.find('\0'));
  }
  lang::Languages languages;
  if (!lang::fromMemory(file.data(), file.size(), locale, languages.list[0]))
    return 0;
  languages.count = 1;
  EmojiSet begin, equal, inNames, meant;
  // Words that begin many words, none, and the file's own last bytes.
  const std::string_view tail(reinterpret_cast<const char *>(file.data()) + file.size() - 8, 8);
  for (std::string_view word : {std::string_view("a"), std::string_view("herz"), std::string_view(),
                                std::string_view("\xff\xff"), tail.substr(0, 3)})
    lang::matchWord(languages, word, begin, equal, inNames, meant);
  for (std::size_t i = 0; i < emojiCount + toneNames; ++i) {
    const std::string_view name = lang::name(languages, i);
    const auto *at = reinterpret_cast<const unsigned char *>(name.data());
    if (!name.empty() &&
        (at < file.data() || at + name.size() + namePadding > file.data() + file.size()))
      std::abort();
    if (!fitForTerminal(name))
      std::abort();
  }
  return 0;
}
