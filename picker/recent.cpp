#include "recent.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "catalogue/catalogue.h"
#include "text.h"

namespace {

constexpr std::size_t fileRoom = 64 * 1024;
// No emoji's sequence is longer.
constexpr std::size_t lineRoom = 64;
char data[fileRoom + 1];
char path[4096];
std::size_t folderSize = 0;

// The folder's path into `path`; false with no home.
bool findFolder() {
  const char *state = std::getenv("XDG_STATE_HOME"), *home = std::getenv("HOME");
  const bool fromState = state != nullptr && state[0] == '/';
  const std::string_view base = fromState ? state : home != nullptr && home[0] == '/' ? home : "";
  const std::string_view rest = fromState ? "/emoji" : "/.local/state/emoji";
  if (base.empty() || base.size() + rest.size() >= sizeof path)
    return false;
  std::memcpy(path, base.data(), base.size());
  std::memcpy(path + base.size(), rest.data(), rest.size());
  folderSize = base.size() + rest.size();
  path[folderSize] = '\0';
  return true;
}

// The folder, open, where it is the user's alone: -1 where it is missing or others may write to
// it, who could put in it what the picker then reads or replaces. Made first where `make` is set.
int openFolder(bool make) {
  for (std::size_t i = 1; make && i <= folderSize; ++i)
    if (i == folderSize || path[i] == '/') {
      const char c = path[i];
      path[i] = '\0';
      mkdir(path, 0700);
      path[i] = c;
    }
  const int folder = open(path, O_RDONLY | O_DIRECTORY);
  struct stat about;
  if (folder >= 0 && (fstat(folder, &about) != 0 || about.st_uid != geteuid() ||
                      (about.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
    close(folder);
    return -1;
  }
  return folder;
}

// A regular file of at most fileRoom bytes, read into `data`; empty otherwise.
std::string_view readFile(int folder, const char *name) {
  // No O_CLOEXEC: nothing is executed after. O_NONBLOCK: a FIFO in its place is refused, not
  // waited on.
  const int fd = openat(folder, name, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return {};
  struct stat about;
  std::size_t size = 0;
  if (fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_size <= long{fileRoom})
    // A regular file reads short only at its end.
    for (ssize_t got = 1, asked = 1; got == asked && size <= fileRoom;) {
      asked = static_cast<ssize_t>(fileRoom + 1 - size);
      got = read(fd, data + size, fileRoom + 1 - size);
      size += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
  close(fd);
  return {data, size <= fileRoom ? size : 0};
}

// Names tried for a temporary file, one after another, where the one before exists.
constexpr unsigned temporaryTries = 16;

// Writes the file whole under a new name of this process's (".PID.N.name"), then renames it. The
// new name is made with O_EXCL, so that nothing already there (a link to another file, one left by
// an earlier process of this number) is written through.
void writeFile(int folder, const char *name, std::string_view content) {
  char temporary[64]; // a dot, a process number, a try and a name
  int fd = -1;
  for (unsigned n = 0; fd < 0 && n < temporaryTries; ++n) {
    char *at = temporary;
    *at++ = '.';
    at = putDecimal(at, static_cast<std::size_t>(getpid()));
    *at++ = '.';
    at = putDecimal(at, n);
    *at++ = '.';
    std::strcpy(at, name);
    fd = openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST)
      return;
  }
  if (fd < 0)
    return;
  bool wrote = true;
  for (ssize_t put; wrote && !content.empty(); content.remove_prefix(static_cast<std::size_t>(put)))
    wrote = (put = write(fd, content.data(), content.size())) > 0;
  wrote = fsync(fd) == 0 && wrote;
  if (close(fd) != 0 || !wrote || renameat(folder, temporary, folder, name) != 0)
    unlinkat(folder, temporary, 0);
}

// The catalogue's sequences by a hash of their bytes, for the recent lines: a look-up each,
// rather than a walk over the catalogue.
constexpr std::size_t slotCount = 4096;
std::uint16_t slots[slotCount];
bool slotsFilled = false;

// From its first and last four bytes and its size, which tell nearly every emoji apart.
std::size_t slotOf(std::string_view sequence) {
  std::uint32_t head = 0, tail = 0;
  const std::size_t size = sequence.size();
  if (size >= 4) {
    std::memcpy(&head, sequence.data(), 4);
    std::memcpy(&tail, sequence.data() + size - 4, 4);
  } else {
    for (const char c : sequence)
      head = head << 8 | static_cast<unsigned char>(c);
  }
  return ((head * 2654435761u) ^ (tail * 2246822519u) ^ static_cast<std::uint32_t>(size)) *
             2654435761u >>
         20;
}

// The emoji whose fully-qualified sequence is exactly `line`, or noEmoji.
std::uint16_t emojiOf(std::string_view line) {
  if (!slotsFilled) {
    slotsFilled = true;
    std::fill(std::begin(slots), std::end(slots), noEmoji);
    for (std::uint16_t i = 0; i < emojiCount; ++i) {
      std::size_t at = slotOf(emojiSequence(i));
      while (slots[at] != noEmoji)
        at = (at + 1) % slotCount;
      slots[at] = i;
    }
  }
  if (line.empty() || line.size() > lineRoom)
    return noEmoji;
  for (std::size_t at = slotOf(line); slots[at] != noEmoji; at = (at + 1) % slotCount)
    if (emojiSequence(slots[at]) == line)
      return slots[at];
  return noEmoji;
}

void readEmoji(int folder, Recent &recent) {
  std::string_view text = readFile(folder, "recent");
  while (!text.empty() && recent.count < recentRoom) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == text.npos ? text.size() : end + 1);
    const std::uint16_t emoji = emojiOf(line);
    if (emoji == noEmoji ||
        std::find(recent.emoji, recent.emoji + recent.count, emoji) != recent.emoji + recent.count)
      continue;
    recent.emoji[recent.count++] = emoji;
  }
}

} // namespace

Recent readRecent() {
  Recent recent;
  const int folder = findFolder() ? openFolder(false) : -1;
  if (folder < 0)
    return recent;
  readEmoji(folder, recent);
  const std::string_view tone = readFile(folder, "tone");
  if ((tone.size() == 1 || (tone.size() == 2 && tone[1] == '\n')) && tone[0] >= '0' &&
      tone[0] <= '5')
    recent.tone = static_cast<unsigned>(tone[0] - '0');
  close(folder);
  return recent;
}

void saveRecent(const std::uint16_t *picked, std::size_t count, unsigned tone) {
  const int folder = findFolder() ? openFolder(true) : -1;
  if (folder < 0)
    return;
  // Held from the read to the last rename, so that a picker saving at the same time reads what
  // this one wrote, and no pick is lost. Closing a descriptor lets its lock go.
  const int lock =
      openat(folder, "lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
  struct stat about;
  bool locked = lock >= 0 && fstat(lock, &about) == 0 && S_ISREG(about.st_mode);
  while (locked && flock(lock, LOCK_EX) != 0)
    locked = errno == EINTR;
  if (locked) {
    Recent before;
    readEmoji(folder, before);
    static char text[recentRoom * (lineRoom + 1)];
    char *at = text;
    std::size_t lines = 0;
    const auto add = [&](std::uint16_t emoji) {
      const std::string_view sequence = emojiSequence(emoji);
      if (lines++ >= recentRoom || sequence.size() > lineRoom)
        return;
      std::memcpy(at, sequence.data(), sequence.size());
      at += sequence.size();
      *at++ = '\n';
    };
    for (std::size_t i = 0; i < count; ++i)
      add(picked[i]);
    for (std::size_t i = 0; i < before.count; ++i)
      if (std::find(picked, picked + count, before.emoji[i]) == picked + count)
        add(before.emoji[i]);
    writeFile(folder, "recent", {text, static_cast<std::size_t>(at - text)});
    const char digit[] = {static_cast<char>('0' + tone), '\n'};
    writeFile(folder, "tone", {digit, 2});
  }
  if (lock >= 0)
    close(lock);
  close(folder);
}
