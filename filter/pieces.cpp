#include "pieces.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// A piece is about a window long; a thread reads a part of its piece at a time, small enough that
// the filter still finds it in the processor's cache.
constexpr std::size_t window = 1 << 20, part = 128 << 10;
// Below this, threads would not pay for themselves.
constexpr off_t minimumSize = 4 << 20;
// A piece's output held while it waits for its turn: enough for most pieces, so a thread seldom
// waits before its piece is done. A thread holds two, so that it goes on with its next piece while
// the last one waits to be written: one slow thread then holds up the others less.
constexpr std::size_t heldSize = 2 << 20;
constexpr unsigned heldEach = 2;

// The threads wait on futexes of their own rather than on pthread's mutexes, condition variables
// and joins: those bring in musl's clock_gettime, which keeps a pointer to code in writable memory.
// FUTEX_WAIT and FUTEX_WAKE, with FUTEX_PRIVATE_FLAG.
constexpr int FUTEX_WAIT_PRIVATE = 128, FUTEX_WAKE_PRIVATE = 129;
long futex(int *word, int operation, int value) {
  return syscall(SYS_futex, word, operation, value, nullptr, nullptr, 0);
}
int load(const int &word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }
// Waits while the word holds `value`.
void waitWhile(int &word, int value) {
  while (load(word) == value)
    futex(&word, FUTEX_WAIT_PRIVATE, value);
}
void store(int &word, int value) {
  __atomic_store_n(&word, value, __ATOMIC_RELEASE);
  futex(&word, FUTEX_WAKE_PRIVATE, INT_MAX);
}

// 0 free, 1 held, 2 held with a thread waiting for it.
struct Lock {
  int state = 0;
  [[gnu::noinline]] void take() {
    int seen = 0;
    if (__atomic_compare_exchange_n(&state, &seen, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
      return;
    if (seen != 2)
      seen = __atomic_exchange_n(&state, 2, __ATOMIC_ACQUIRE);
    while (seen != 0) {
      futex(&state, FUTEX_WAIT_PRIVATE, 2);
      seen = __atomic_exchange_n(&state, 2, __ATOMIC_ACQUIRE);
    }
  }
  [[gnu::noinline]] void give() {
    if (__atomic_exchange_n(&state, 0, __ATOMIC_RELEASE) == 2)
      futex(&state, FUTEX_WAKE_PRIVATE, 1);
  }
};

struct Worker;

// A converted piece's output, waiting for the pieces before it to be written.
struct Held {
  const char *bytes = nullptr;
  std::size_t size = 0;
  Worker *owner = nullptr; // whose buffer `which` holds it
  unsigned which = 0;
  bool ready = false;
};
// No more pieces are held at once than threads times heldEach.
constexpr unsigned most = 256, heldCount = most * heldEach;

struct Shared {
  int file = -1;
  Output *out = nullptr;
  off_t end = 0;  // past the last newline: the pieces stop there
  off_t next = 0; // where the next piece begins
  Lock lock;      // over the rest but `failed` and `running`
  int handedOut = 0;
  int written = 0;      // pieces written: the next one's turn
  bool writing = false; // a thread is writing pieces, and takes every held one that is next
  int progress = 0;     // bumped when a piece is written or the writing stops: a futex word
  int failed = 0;       // a piece could not be read or written: the others stop
  int running = 0;      // threads not yet done
  Held *held = nullptr; // piece j in held[j % heldCount]
};

// Where the last newline in [from, to) is, read through `buffer` (room for a window) from the end
// in steps that grow from a page (backward), or from the start a window at a time; -1 when there
// is none, -2 when the file could not be read.
off_t newlineIn(int file, off_t from, off_t to, bool backward, char *buffer) {
  for (std::size_t step = backward ? 4096 : window; from < to; step = std::min(step * 4, window)) {
    const std::size_t size = static_cast<std::size_t>(std::min<off_t>(step, to - from));
    const off_t at = backward ? to - static_cast<off_t>(size) : from;
    if (pread(file, buffer, size, at) != static_cast<ssize_t>(size))
      return -2;
    const void *found = backward ? memrchr(buffer, '\n', size) : std::memchr(buffer, '\n', size);
    if (found)
      return at + (static_cast<const char *>(found) - buffer);
    (backward ? to : from) = backward ? at : at + static_cast<off_t>(size);
  }
  return -1;
}

// One thread's piece of the work: its output, held until the pieces before it are written. Its
// filter is a copy of one of the run's initial states, whichever is given.
struct Worker {
  Shared *shared;
  const Emojizer *emojizer;
  const Demojizer *demojizer;
  int piece = 0;
  bool myTurn = false; // its piece is next and it writes it as it goes
  unsigned which = 0;  // the buffer of its piece
  char *held[heldEach] = {};
  bool busy[heldEach] = {}; // holding a piece not yet written
  char *input = nullptr;
};

// A buffer of the worker's that holds no piece, or heldEach when each does.
unsigned freeBuffer(const Worker &w) {
  return static_cast<unsigned>(std::find(w.busy, w.busy + heldEach, false) - w.busy);
}

bool writeOut(Shared &shared, std::string_view bytes) {
  put(*shared.out, bytes);
  return flush(*shared.out);
}

[[gnu::noinline]] void bump(Shared &shared) { store(shared.progress, shared.progress + 1); }

// Waits, holding the lock, for the next bump; the lock is given up while it waits.
[[gnu::noinline]] void awaitProgress(Shared &shared) {
  const int seen = shared.progress;
  shared.lock.give();
  waitWhile(shared.progress, seen);
  shared.lock.take();
}

[[gnu::noinline]] void fail(Shared &shared) {
  __atomic_store_n(&shared.failed, 1, __ATOMIC_RELEASE);
}

// Writes, holding the lock, every held piece that is next, the lock given up while it writes; then
// the writing stops.
[[gnu::noinline]] void writeHeld(Shared &shared) {
  for (Held *h; (h = &shared.held[shared.written % heldCount])->ready;) {
    h->ready = false;
    shared.lock.give();
    if (!load(shared.failed) && !writeOut(shared, {h->bytes, h->size}))
      fail(shared);
    shared.lock.take();
    h->owner->busy[h->which] = false;
    ++shared.written;
    bump(shared);
  }
  shared.writing = false;
  bump(shared);
}

// Waits for the pieces before the worker's to be written and for the writing to stop, then writes
// its piece itself as it goes.
bool waitForTurn(Worker &w) {
  Shared &shared = *w.shared;
  shared.lock.take();
  while (shared.written != w.piece || shared.writing)
    awaitProgress(shared);
  shared.writing = w.myTurn = true;
  shared.lock.give();
  return !load(shared.failed);
}

// The piece's output gathers in the sink's buffer, which holds more than most pieces give: it is
// handed on at the piece's end, or drained when it is full, once the pieces before are written.
bool drainPiece(void *context, std::string_view bytes) {
  Worker &w = *static_cast<Worker *>(context);
  return (w.myTurn || waitForTurn(w)) && writeOut(*w.shared, bytes);
}

// Once a piece is converted: written at once where it is its turn, else held for whichever thread
// writes the piece before it; in both cases that thread writes the held pieces after it too.
[[gnu::noinline]] void pieceDone(Worker &w, Sink &sink, bool ok) {
  Shared &shared = *w.shared;
  if (w.myTurn) {
    if (!(flush(sink) && ok))
      fail(shared);
    shared.lock.take();
    ++shared.written;
    bump(shared);
  } else {
    if (!ok || sink.failed)
      fail(shared);
    shared.lock.take();
    shared.held[w.piece % heldCount] = {sink.buffer, sink.size, &w, w.which, true};
    w.busy[w.which] = true;
    if (shared.writing) {
      shared.lock.give();
      return;
    }
    shared.writing = true;
  }
  writeHeld(shared);
  shared.lock.give();
}

// Converts [begin, cut) of the file from the state `initial`; false when it could not be read.
template <class State>
bool convert(Worker &w, const State &initial, off_t begin, off_t cut, Sink &sink) {
  State state = initial;
  bool ok = true;
  for (off_t at = begin; at < cut && ok; at += static_cast<off_t>(part)) {
    const std::size_t size = static_cast<std::size_t>(std::min<off_t>(part, cut - at));
    ok = pread(w.shared->file, w.input, size, at) == static_cast<ssize_t>(size);
    if (ok)
      feed(state, {w.input, size}, sink);
  }
  finish(state, sink);
  return ok;
}

void *work(void *context) {
  Worker &w = *static_cast<Worker *>(context);
  Shared &shared = *w.shared;
  for (;;) {
    shared.lock.take();
    // A buffer of its own that no held piece is in, before it takes a piece.
    while (freeBuffer(w) == heldEach && shared.next < shared.end && !load(shared.failed))
      awaitProgress(shared);
    const off_t begin = shared.next;
    off_t cut = shared.end;
    if (!shared.failed && begin < shared.end && shared.end - begin > static_cast<off_t>(window)) {
      // After the last newline of the window, or the first after it for a longer line.
      off_t newline = newlineIn(shared.file, begin, begin + window, true, w.input);
      if (newline == -1)
        newline = newlineIn(shared.file, begin + window, shared.end, false, w.input);
      if (newline == -2)
        store(shared.failed, 1);
      cut = newline < 0 ? shared.end : newline + 1;
    }
    const bool done = load(shared.failed) || begin >= shared.end;
    if (!done) {
      shared.next = cut;
      w.piece = shared.handedOut++;
    }
    if (done) {
      shared.lock.give();
      // Nothing of the shared state is touched after this.
      __atomic_fetch_sub(&shared.running, 1, __ATOMIC_RELEASE);
      futex(&shared.running, FUTEX_WAKE_PRIVATE, 1);
      return nullptr;
    }
    w.which = freeBuffer(w);
    shared.lock.give();

    w.myTurn = false;
    Sink sink{w.held[w.which], heldSize, drainPiece, &w};
    const bool ok = w.emojizer ? convert(w, *w.emojizer, begin, cut, sink)
                               : convert(w, *w.demojizer, begin, cut, sink);
    // Its turn comes even when a piece before failed, so that every thread goes on to the end.
    pieceDone(w, sink, ok);
  }
}

// How many threads: the setting where it is a number from 1 up, else the processors this process
// may run on.
unsigned threadCount(const char *setting) {
  if (setting && *setting) {
    unsigned n = 0;
    for (const char *c = setting; n <= 1024; ++c) {
      if (*c == '\0' && n > 0)
        return n;
      if (*c < '0' || *c > '9')
        break;
      n = n * 10 + static_cast<unsigned>(*c - '0');
    }
  }
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return 1;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

} // namespace

namespace {

bool convertFile(const Emojizer *emojizer, const Demojizer *demojizer, int file,
                 const char *setting, Output &out) {
  struct stat status;
  const off_t start = lseek(file, 0, SEEK_CUR);
  if (start < 0 || fstat(file, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size - start < minimumSize)
    return true;
  unsigned threads = threadCount(setting);
  if (threads < 2)
    return true;
  // Before any thread: they only read the filter's tables.
  if (emojizer)
    prepare(*emojizer);
  else
    prepare(*demojizer);
  // No more threads than pieces.
  const off_t pieces = (status.st_size - start) / static_cast<off_t>(window) + 1;
  threads = static_cast<unsigned>(std::min(static_cast<off_t>(std::min(threads, most)), pieces));
  // The threads' memory, mapped rather than on the stack, and touched as needed: for each its
  // input window and the output of its pieces, and the pieces held.
  const std::size_t each = heldEach * (heldSize + sinkSlack) + window;
  const std::size_t size = sizeof(Worker) * most + sizeof(Held) * heldCount + each * threads;
  void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED)
    return true;
  // In huge pages where the kernel has them: a few faults a thread rather than one a page, and a
  // release that flushes few address translations. Without them the advice fails, harmlessly.
  madvise(memory, size, MADV_HUGEPAGE);
  auto *workers = static_cast<Worker *>(memory);
  auto *held = reinterpret_cast<Held *>(workers + most);
  char *buffers = reinterpret_cast<char *>(held + heldCount);
  const off_t lastNewline = newlineIn(file, start, status.st_size, true, buffers);
  Shared shared;
  shared.file = file;
  shared.out = &out;
  shared.end = lastNewline + 1;
  shared.next = start;
  shared.held = held;
  for (unsigned i = 0; i < threads && lastNewline >= 0; ++i) {
    char *mine = buffers + i * each;
    workers[i] = {&shared, emojizer, demojizer};
    for (unsigned b = 0; b < heldEach; ++b)
      workers[i].held[b] = mine + b * (heldSize + sinkSlack);
    workers[i].input = mine + heldEach * (heldSize + sinkSlack);
  }
  // This thread works too; a thread that cannot be started leaves its share to the others.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  shared.running = 1;
  for (unsigned i = 1; i < threads && lastNewline >= 0; ++i) {
    __atomic_fetch_add(&shared.running, 1, __ATOMIC_RELAXED);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, work, &workers[i]) != 0) {
      __atomic_fetch_sub(&shared.running, 1, __ATOMIC_RELAXED);
      break;
    }
  }
  if (lastNewline >= 0)
    work(&workers[0]);
  for (int left; (left = load(shared.running)) != 0;)
    futex(&shared.running, FUTEX_WAIT_PRIVATE, left);
  munmap(memory, size);
  if (lastNewline >= 0)
    lseek(file, shared.next, SEEK_SET);
  return !shared.failed && lastNewline != -2;
}

} // namespace

bool convertInPieces(const Emojizer &initial, int file, const char *threads, Output &out) {
  return convertFile(&initial, nullptr, file, threads, out);
}
bool convertInPieces(const Demojizer &initial, int file, const char *threads, Output &out) {
  return convertFile(nullptr, &initial, file, threads, out);
}
