// The build-time compiler of the shortcode sets: reads codemap/sets/SET.txt and writes the data
// file SET.codes (codemap/setformat.h) of each set, then all.names, the table of every name that
// -emojize reads by default (codemap/nametable.h). Built for the build machine, also in a cross
// build, since the files are the same for every target.
//
// Usage: emoji-codes-compile OUTPUT_DIR SET.txt...   (the sets in the order of sets::setName)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/catalogue.h"
#include "codemap.h"
#include "nametable.h"
#include "setformat.h"
#include "sets.h"

namespace {

using namespace sets::format;

// Ends the process with status 1, so callers go on as if the checked condition held.
[[noreturn]] void fail(const std::string &where, const std::string &what) {
  std::fprintf(stderr, "emoji-codes-compile: %s: %s\n", where.c_str(), what.c_str());
  std::exit(1);
}

// Empty pieces are kept, so two tabs always make three fields, and a text without `by` comes back
// as one piece.
std::vector<std::string> split(const std::string &text, char by) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t next; (next = text.find(by, at)) != std::string::npos; at = next + 1)
    out.push_back(text.substr(at, next - at));
  out.push_back(text.substr(at));
  return out;
}

void putUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  // The number of continuation bytes, each holding six bits of the code point.
  const int extra = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  // The constant packs the lead-byte marks, picked by the shift: C0, E0 or F0 for 1, 2 or 3 more
  // bytes. U+2764 has `extra` 2 and gives E2 9D A4.
  out += static_cast<char>((0xF0E0C000u >> 8 * extra & 0xFF) | c >> 6 * extra);
  for (int i = extra - 1; i >= 0; --i)
    out += static_cast<char>(0x80 | ((c >> 6 * i) & 0x3F));
}

// Overwrites four bytes that must already be there; it does not lengthen the file.
void put32(std::string &out, std::size_t at, std::size_t value) {
  datafile::write32(reinterpret_cast<unsigned char *>(out.data() + at),
                    static_cast<std::uint32_t>(value));
}

struct Name {
  std::string text;
  sets::Meaning meaning;
  std::size_t order; // in the table: its emoji's row, then its place in the row
};

// The names of the sets before the one compiled, classic's first.
std::set<std::string> earlier;

// Depends on the sets compiled before it through `earlier`, and adds its own names there, so the
// order of the calls changes the flags and counts written.
std::string compile(const std::string &path, const std::string &set) {
  std::ifstream in(path);
  if (!in)
    fail(path, "cannot be read");
  std::vector<Name> names;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Skipped lines are still counted, so the number in a message is the line's place in the file.
    if (line.empty() || line[0] == '#')
      continue;
    const std::string where = path + ":" + std::to_string(number);
    const auto fields = split(line, '\t');
    if (fields.size() != 3)
      fail(where, "not three fields");
    std::string sequence;
    for (const std::string &hex : split(fields[0], ' '))
      putUtf8(sequence, static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
    // The emoji is given twice, as code points and as text, so that a slip in either stops the
    // build.
    if (sequence != fields[1])
      fail(where, "the code points are not the emoji");
    unsigned first = 0, second = 0;
    // The plain sequence is tried first; both tones stay 0 when it is found.
    std::uint16_t emoji = findSequence(sequence);
    if (emoji == noEmoji)
      emoji = findToned(sequence, first, second);
    if (emoji == noEmoji)
      fail(where, "no emoji of the catalogue");
    // Two equal tones are stored as one, so 3 and 3 become 3 and 0. A nonzero second tone
    // therefore means two different ones.
    const sets::Meaning meaning{emoji, static_cast<std::uint8_t>(first),
                                static_cast<std::uint8_t>(first == second ? 0 : second)};
    for (const std::string &name : split(fields[2], ' ')) {
      if (!sets::isName(name))
        fail(where, "no name of a shortcode: " + name);
      // The running number keeps the table's order, which the sort by text would lose.
      names.push_back({name, meaning, names.size()});
    }
  }
  // Byte order is what walk's merge of the sets relies on, and it puts equal names side by side
  // for the check that follows.
  std::sort(names.begin(), names.end(),
            [](const Name &a, const Name &b) { return a.text < b.text; });
  for (std::size_t i = 1; i < names.size(); ++i)
    if (names[i - 1].text == names[i].text)
      fail(path, "a name given twice: " + names[i].text);
  // The order table below stores each position in two bytes.
  if (names.size() > UINT16_MAX)
    fail(path, "more names than a file holds");

  // The header starts as zeros, and its fields are filled in as each section's place becomes
  // known: entries, order by emoji, then the names' text.
  std::string file(datafile::headerSize, '\0');
  std::copy(std::begin(kind.magic), std::end(kind.magic), file.begin());
  put32(file, datafile::versionAt, kind.version);
  put32(file, nameCountAt, names.size());
  if (set.empty() || set.size() > datafile::nameRoom)
    fail(path, "a set name that is empty or longer than the header's room for it");
  std::copy(set.begin(), set.end(), file.begin() + datafile::nameAt);
  put32(file, entriesAt, file.size());
  std::string text;
  // Counts the names that no earlier set has, the ones left without the shadowed flag below.
  put32(file, newNamesAt, std::count_if(names.begin(), names.end(), [](const Name &name) {
          return earlier.count(name.text) == 0;
        }));
  for (const Name &name : names) {
    std::string entry(entrySize, '\0');
    // The offset into the text and the flag share one word, so the offset must stay clear of the
    // flag's bit. For the names "ab" and "cat" the offsets are 0 and 2.
    put32(entry, 0, text.size() | (earlier.count(name.text) ? shadowed : 0));
    entry[4] = static_cast<char>(name.text.size());
    // The first tone takes the low four bits and the second the high four: 2 and 5 give 0x52.
    entry[5] = static_cast<char>(name.meaning.first | name.meaning.second << 4);
    entry[6] = static_cast<char>(name.meaning.emoji & 0xFF);
    entry[7] = static_cast<char>(name.meaning.emoji >> 8);
    file += entry;
    text += name.text;
  }
  put32(file, orderAt, file.size());
  std::vector<std::size_t> byEmoji(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    byEmoji[i] = i;
  // Sorts by emoji, then tones, then table order. Untoned names have tone key 0 and so lead their
  // emoji's run, and one tone (1 to 5) comes before two (17 and up).
  const auto key = [&](std::size_t i) {
    const sets::Meaning &m = names[i].meaning;
    return std::tuple(m.emoji, m.first | m.second << 4, names[i].order);
  };
  std::sort(byEmoji.begin(), byEmoji.end(),
            [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  // Each position is written low byte first.
  for (std::size_t i : byEmoji) {
    file += static_cast<char>(i & 0xFF);
    file += static_cast<char>(i >> 8);
  }
  put32(file, namesAt, file.size());
  file += text;
  // Taken before the padding, which is thus no part of the names.
  put32(file, namesEndAt, file.size());
  // Leaves at least namesPadding zero bytes after the text and rounds up to a multiple of 8: a sum
  // of 41 becomes 48.
  file.resize((file.size() + namesPadding + 7) / 8 * 8);
  // Only now, since names added before the entries were written would have been flagged as
  // shadowed by their own set.
  for (const Name &name : names)
    earlier.insert(name.text);
  if (file.size() > datafile::maxSize)
    fail(path, "larger than a data file may be");
  // Comes last, when the bytes and the size are final.
  datafile::seal(reinterpret_cast<unsigned char *>(file.data()), file.size());
  return file;
}

} // namespace

int main(int argc, char *argv[]) {
  if (argc < 2)
    fail("usage", "emoji-codes-compile OUTPUT_DIR SET.txt...");
  // Classic comes before every compiled set, so a name it shares with one of them is flagged
  // there.
  for (std::size_t row = 0; row < entryCount(emojiCodeMap); ++row) {
    const std::string_view key = entryAt(emojiCodeMap, row).key;
    earlier.emplace(key.substr(1, key.size() - 2));
  }
  // The flush brings out a write error here, where it can still stop the build.
  const auto save = [&](const std::string &name, const std::string &file) {
    const std::string out = std::string(argv[1]) + "/" + name;
    std::ofstream stream(out, std::ios::binary);
    if (!stream.write(file.data(), static_cast<std::streamsize>(file.size())) || !stream.flush())
      fail(out, "cannot be written");
  };
  // Sized at the start, so that the bytes handed to fromMemory stay in place until the table is
  // built.
  std::vector<std::string> files(sets::setCount);
  sets::Set loaded[sets::setCount];
  const sets::Set *data[sets::setCount] = {};
  for (int i = 2; i < argc; ++i) {
    std::string set = argv[i];
    // Without a slash rfind gives npos, and adding 1 wraps to 0, which keeps the whole text.
    // "sets/github.txt" becomes "github.txt", then "github".
    set = set.substr(set.rfind('/') + 1);
    set = set.substr(0, set.rfind('.'));
    const std::size_t id = sets::setNamed(set);
    // Classic is compiled in and has no data file to write.
    if (id == sets::classic || id == sets::setCount)
      fail(argv[i], "no set of the tool's but classic");
    files[id] = compile(argv[i], set);
    save(set + ".codes", files[id]);
    if (!sets::fromMemory(reinterpret_cast<const unsigned char *>(files[id].data()),
                          files[id].size(), set, loaded[id]))
      fail(argv[i], "its data fails the loader's checks");
    // A set not given on the command line keeps a null pointer here.
    data[id] = &loaded[id];
  }
  // The table as a run builds it for the default choice, in memory laid out as the file's.
  namespace names = nametable::format;
  // The default choice is classic alone, without aliases.
  const Codes codes;
  const NameTableSize size = nameTableSize(codes, data);
  const std::size_t slotsAt = datafile::headerSize,
                    textAt = slotsAt + size.slots * sizeof(NameSlot);
  std::string file(textAt + size.text, '\0');
  auto *bytes = reinterpret_cast<unsigned char *>(file.data());
  const std::size_t used =
      buildNameTable(codes, data, reinterpret_cast<NameSlot *>(bytes + slotsAt), size.slots,
                     file.data() + textAt, size.text);
  // Cuts the text to what was used, then adds room for a whole key and the padding, rounded up to
  // a multiple of 8.
  file.resize((textAt + used + maxKeySize + nameTablePadding + 7) / 8 * 8);
  // Taken again, because the resize may have moved the buffer.
  bytes = reinterpret_cast<unsigned char *>(file.data());
  std::copy(std::begin(names::kind.magic), std::end(names::kind.magic), file.begin());
  datafile::write32(bytes + datafile::versionAt, names::kind.version);
  // The last element, the terminating NUL, is not copied.
  std::copy(std::begin(names::fileName), std::end(names::fileName) - 1,
            file.begin() + datafile::nameAt);
  datafile::write32(bytes + names::slotCountAt, static_cast<std::uint32_t>(size.slots));
  datafile::write32(bytes + names::slotsField, static_cast<std::uint32_t>(slotsAt));
  datafile::write32(bytes + names::textField, static_cast<std::uint32_t>(textAt));
  datafile::write32(bytes + names::textEndField, static_cast<std::uint32_t>(textAt + used));
  datafile::seal(bytes, file.size());
  // The finished table must pass the loader's checks before it is saved.
  NameTable check;
  if (!madeNameTable(bytes, file.size(), check))
    fail("all.names", "fails the loader's checks");
  save(std::string(names::fileName) + names::kind.extension, file);
}
