/*
 * Finds and opens the picker's folders, and reads, replaces and locks files in them. The
 * descriptor from openFolder is what the other three functions take, so names are looked up in the
 * folder that was opened and not by a path again. An update runs lockFolder, readFile, writeFile,
 * then a close of the lock. Failure comes back as -1 or false.
 */
#include "files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text.h"

int openFolder(Folder folder, bool make, Trust trust) {
  const bool state = folder == Folder::state;
  const char *set = std::getenv(state ? "XDG_STATE_HOME" : "XDG_CONFIG_HOME");
  const char *home = std::getenv("HOME");
  const bool fromSet = set != nullptr && set[0] == '/';
  const std::string_view base = fromSet ? set : home != nullptr && home[0] == '/' ? home : "";
  const std::string_view rest = fromSet ? "/emoji"
                                : state ? "/.local/state/emoji"
                                        : "/.config/emoji";
  static char path[4096];
  const std::size_t size = base.size() + rest.size();
  // Equal is too long as well: the terminating null needs the last byte, so a path has at most
  // 4095.
  if (base.empty() || size >= sizeof path)
    return -1;
  std::memcpy(path, base.data(), base.size());
  std::memcpy(path + base.size(), rest.data(), rest.size());
  path[size] = '\0';
  // Cuts the path at each slash in turn to make the parents first: /home/u/.config/emoji tries
  // /home, /home/u, /home/u/.config, then the whole. Results of mkdir are ignored, since most of
  // these exist already; the open below decides.
  for (std::size_t i = 1; make && i <= size; ++i)
    if (i == size || path[i] == '/') {
      const char c = path[i];
      path[i] = '\0';
      mkdir(path, 0700);
      path[i] = c;
    }
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat about;
  // Checks the open descriptor, not the path, so the folder judged is the one handed back.
  if (fd >= 0 && trust != Trust::any &&
      (fstat(fd, &about) != 0 || about.st_uid != geteuid() ||
       (trust == Trust::alone && (about.st_mode & (S_IWGRP | S_IWOTH)) != 0))) {
    close(fd);
    return -1;
  }
  return fd;
}

bool readFile(int folder, const char *name, char *data, std::size_t room, std::string_view &text,
              std::int64_t *changed) {
  text = {};
  // O_NONBLOCK: a FIFO in its place is refused, not waited on.
  const int fd = openat(folder, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT;
  struct stat about;
  std::size_t size = 0;
  bool whole = fstat(fd, &about) == 0 && S_ISREG(about.st_mode) &&
               static_cast<unsigned long long>(about.st_size) <= room;
  // A regular file reads short only at its end; one that grew past `room` meanwhile is refused.
  for (std::size_t asked = 1; whole && asked > 0;) {
    char spare;
    // With `room` filled, one more byte is asked for into `spare`: a file of 8 bytes in a room of
    // 8 is read as 8, then 0, and is whole; a ninth byte would refuse it.
    asked = size < room ? room - size : 1;
    const ssize_t got = read(fd, size < room ? data + size : &spare, asked);
    whole = got >= 0 && (size < room || got == 0);
    size += got > 0 ? static_cast<std::size_t>(got) : 0;
    asked = got > 0 && static_cast<std::size_t>(got) == asked ? asked : 0;
  }
  if (whole && changed != nullptr)
    *changed = about.st_mtime;
  close(fd);
  if (whole)
    text = {data, size};
  return whole;
}

namespace {

// Names tried for a temporary file, one after another, where the one before exists.
constexpr unsigned temporaryTries = 16;

} // namespace

bool writeFile(int folder, const char *name, std::string_view content) {
  char temporary[96]; // a dot, a process number, a try and a name
  // At most 1 + 10 + 1 + 2 + 1 + 64 bytes and the null, 80 in all, go into `temporary`.
  if (std::strlen(name) > 64)
    return false;
  int fd = -1;
  for (unsigned n = 0; fd < 0 && n < temporaryTries; ++n) {
    char *at = temporary;
    *at++ = '.';
    at = putDecimal(at, static_cast<std::size_t>(getpid()));
    *at++ = '.';
    at = putDecimal(at, n);
    *at++ = '.';
    std::strcpy(at, name);
    fd = openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a name already taken is worth another try.
    if (fd < 0 && errno != EEXIST)
      return false;
  }
  if (fd < 0)
    return false;
  bool wrote = true;
  for (ssize_t put; wrote && !content.empty(); content.remove_prefix(static_cast<std::size_t>(put)))
    wrote = (put = write(fd, content.data(), content.size())) > 0;
  // Synced before the rename, so that the name does not come to stand for data not yet on disk.
  wrote = fsync(fd) == 0 && wrote;
  if (close(fd) != 0 || !wrote || renameat(folder, temporary, folder, name) != 0) {
    unlinkat(folder, temporary, 0);
    return false;
  }
  return true;
}

int lockFolder(int folder, bool wait) {
  const int lock = openat(folder, "lock",
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat about;
  bool locked = lock >= 0 && fstat(lock, &about) == 0 && S_ISREG(about.st_mode);
  // Tried every lockTry milliseconds, where it may not wait.
  constexpr int lockTry = 10;
  for (int waited = 0; locked && flock(lock, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0;) {
    // Only tries that found the lock held count towards lockWait: 50 pauses of 10 ms, then the
    // 51st refusal makes 510 and ends it. An interrupted call is repeated at once.
    locked = errno == EINTR || (errno == EWOULDBLOCK && (waited += lockTry) <= lockWait);
    if (locked && errno == EWOULDBLOCK)
      poll(nullptr, 0, lockTry);
  }
  if (!locked && lock >= 0)
    close(lock);
  return locked ? lock : -1;
}
