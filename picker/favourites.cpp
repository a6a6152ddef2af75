#include "favourites.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "files.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The bytes [at, at + size) of a text, as far as it has them (substr would check, and throw).
std::string_view part(std::string_view text, std::size_t at, std::size_t size) {
  at = at < text.size() ? at : text.size();
  return {text.data() + at, size < text.size() - at ? size : text.size() - at};
}

// A line's emoji (noEmoji for none) and where its comment starts (its size where it has none).
struct Line {
  Form form;
  std::size_t comment;
};

Line parse(std::string_view line) {
  std::size_t comment = 0;
  // A keycap's # is followed by U+FE0F or U+20E3.
  for (; comment < line.size(); ++comment)
    if (line[comment] == '#' && (comment == 0 || isSpace(line[comment - 1])) &&
        part(line, comment + 1, 3) != "\xEF\xB8\x8F" &&
        part(line, comment + 1, 3) != "\xE2\x83\xA3")
      break;
  std::size_t from = 0, to = comment;
  while (from < to && isSpace(line[from]))
    ++from;
  while (to > from && isSpace(line[to - 1]))
    --to;
  Form form = from < to ? formOf(part(line, from, to - from), true) : Form{noEmoji, 0};
  // A line without a tone shows the emoji in its own.
  form.tones = form.tones == untoned ? 0 : form.tones;
  return {form, comment};
}

// The lines of a text, one at a time, each with its line's end where it has one.
bool nextLine(std::string_view &text, std::string_view &line) {
  if (text.empty())
    return false;
  const std::size_t end = text.find('\n');
  line = part(text, 0, end == text.npos ? text.size() : end + 1);
  text.remove_prefix(line.size());
  return true;
}

std::string_view withoutEnd(std::string_view line) {
  return part(line, 0, line.size() - (line.ends_with('\n') ? 1 : 0));
}

char data[favouritesFileRoom];

// The file's text, where it can be read whole and is text.
bool readText(int folder, std::string_view &text) {
  return readFile(folder, "favourites", data, favouritesFileRoom, text) &&
         text.find('\0') == text.npos;
}

} // namespace

Favourites favouritesOf(std::string_view text) {
  Favourites favourites;
  for (std::string_view line; favourites.count < favouriteRoom && nextLine(text, line);) {
    const Form form = parse(withoutEnd(line)).form;
    if (form.emoji == noEmoji || favourites.pinned.has(form.emoji))
      continue;
    favourites.pinned.add(form.emoji);
    favourites.form[favourites.count++] = form;
  }
  return favourites;
}

Favourites readFavourites() {
  const int folder = openFolder(Folder::config, false, Trust::any);
  std::string_view text;
  const bool read = folder >= 0 && readText(folder, text);
  if (folder >= 0)
    close(folder);
  return read ? favouritesOf(text) : Favourites{};
}

std::size_t pinned(std::string_view text, Form form, char *out) {
  char *at = out;
  const auto put = [&](std::string_view bytes) {
    std::memcpy(at, bytes.data(), bytes.size());
    at += bytes.size();
  };
  bool named = false;
  for (std::string_view rest = text, line; nextLine(rest, line);) {
    const Line parsed = parse(withoutEnd(line));
    if (parsed.form.emoji != form.emoji) {
      put(line);
      continue;
    }
    named = true;
    if (parsed.comment < withoutEnd(line).size())
      put(part(line, parsed.comment, line.size()));
  }
  if (named)
    return static_cast<std::size_t>(at - out);
  if (!text.empty() && !text.ends_with('\n'))
    put("\n");
  const unsigned tones = form.tones == 0 ? untoned : form.tones;
  at += tonedSequence(form.emoji, tones % 8, tones / 8 % 8, at);
  put("\n");
  return static_cast<std::size_t>(at - out);
}

Favourites togglePin(Form form) {
  // A folder of the user's: its group may write to it (a group of the user alone, as many systems
  // give), since the file is never written through and a reader sees it whole.
  const int folder = openFolder(Folder::config, true, Trust::owned);
  if (folder < 0)
    return readFavourites();
  // The state folder's lock, where there is one: pickers pinning at once take turns.
  const int state = openFolder(Folder::state, true, Trust::alone);
  const int lock = state >= 0 ? lockFolder(state, false) : -1;
  std::string_view text;
  struct stat about;
  const bool link =
      fstatat(folder, "favourites", &about, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(about.st_mode);
  const bool read = !link && readText(folder, text);
  static char out[favouritesFileRoom + maxTonedSize + 2];
  const std::size_t size = read ? pinned(text, form, out) : 0;
  // What the file holds then: the new text, where it was written and can be read again.
  const bool wrote =
      read && size <= favouritesFileRoom && writeFile(folder, "favourites", {out, size});
  if (lock >= 0)
    close(lock);
  if (state >= 0)
    close(state);
  close(folder);
  return wrote ? favouritesOf({out, size}) : readFavourites();
}
