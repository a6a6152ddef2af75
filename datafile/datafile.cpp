#include "datafile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/catalogue.h"

namespace datafile {

void seal(unsigned char *data, std::size_t size) {
  write32(data + sizeAt, static_cast<std::uint32_t>(size));
  write32(data + emojiCountAt, emojiCount);
  const std::uint64_t sum = checksum(data, size);
  write32(data + checksumAt, static_cast<std::uint32_t>(sum));
  write32(data + checksumAt + 4, static_cast<std::uint32_t>(sum >> 32));
}

bool checked(const unsigned char *d, std::size_t size, const Kind &kind, std::string_view name) {
  if (size < headerSize || size > maxSize || size % 8 != 0 || std::memcmp(d, kind.magic, 8) != 0 ||
      read32(d + versionAt) != kind.version || read32(d + sizeAt) != size ||
      read32(d + emojiCountAt) != emojiCount || checksum(d, size) != read64(d + checksumAt))
    return false;
  if (name.size() > nameRoom || std::memcmp(d + nameAt, name.data(), name.size()) != 0)
    return false;
  for (std::size_t i = name.size(); i < nameRoom; ++i)
    if (d[nameAt + i] != 0)
      return false;
  return true;
}

namespace {

// Opens and checks the file NAME + extension in the directory that the first `at` bytes of path
// (PATH_MAX of them) name, followed by subdir.
bool openIn(char *path, std::size_t at, std::string_view subdir, const Kind &kind,
            std::string_view name, File &file) {
  const std::string_view extension = kind.extension;
  if (at + subdir.size() + name.size() + extension.size() + 1 > 4096)
    return false;
  char *end = path + at;
  for (std::string_view piece : {subdir, name, extension})
    end = static_cast<char *>(std::memcpy(end, piece.data(), piece.size())) + piece.size();
  *end = '\0';
  return readFile(path, maxSize, file);
}

} // namespace

bool readFile(const char *path, std::size_t room, File &file) {
  // Without waiting: a FIFO or a device put in the file's place would block a plain open, and is
  // refused once open.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat info;
  void *copy = nullptr;
  std::size_t size = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<std::uint64_t>(info.st_size) <= room) {
    size = static_cast<std::size_t>(info.st_size);
    copy = zeroed(size, true);
  }
  auto *bytes = static_cast<unsigned char *>(copy);
  bool whole = copy != nullptr;
  // A file that changes while it is read fails the checks, or passes them whole.
  for (std::size_t got = 0; whole && got < size;) {
    const ssize_t part = pread(fd, bytes + got, size - got, static_cast<off_t>(got));
    whole = part > 0;
    got += whole ? static_cast<std::size_t>(part) : 0;
  }
  ::close(fd);
  if (whole) {
    file = {bytes, size};
    return true;
  }
  if (copy)
    munmap(copy, size);
  return false;
}

void *zeroed(std::size_t size, bool populate) {
  void *at = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0), -1, 0);
  return at == MAP_FAILED ? nullptr : at;
}

bool open(const Kind &kind, std::string_view name, File &file, const char *dir) {
  // Off the stack: the tool runs within a 16 KiB stack limit (ulimit -s 16).
  static char path[4096];
  if (dir) {
    const std::size_t at = std::strlen(dir);
    if (at + 1 > sizeof path)
      return false;
    std::memcpy(path, dir, at);
    path[at] = '/';
    return openIn(path, at + 1, "", kind, name, file);
  }
  const ssize_t got = readlink("/proc/self/exe", path, sizeof path);
  if (got <= 0 || static_cast<std::size_t>(got) >= sizeof path)
    return false;
  std::size_t at = static_cast<std::size_t>(got);
  while (at > 0 && path[at - 1] != '/')
    --at;
  // The installed layout first, then a build tree's.
  return openIn(path, at, "../share/emoji/", kind, name, file) ||
         openIn(path, at, "share/emoji/", kind, name, file);
}

void close(File &file) {
  munmap(const_cast<unsigned char *>(file.data), file.size);
  file = {};
}

} // namespace datafile
