#include "pieces.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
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
// A thread's buffers, touched as they fill; with the rest of the process, well within 64 MiB for
// every thread that may run.
constexpr std::size_t each = heldEach * (heldSize + sinkSlack) + part;
static_assert(maxFileThreads * each <= 60 << 20);

// A line longer than a window is converted as a stream from a pipe is, read 32 KiB at a time and
// written 64 KiB at a time, through buffers of its own in small pages: the other threads wait for
// its end, so one thread at a time uses them, and a file that is one long line costs the memory
// of a pipe. The search for a piece's end reads through them too, under the lock, while no such
// line is being converted.
constexpr std::size_t lineRead = 32 << 10, lineWrite = 64 << 10;
char lineInput[lineRead], lineOutput[lineWrite + sinkSlack];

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
constexpr unsigned heldCount = maxFileThreads * heldEach;

struct Shared {
  int file = -1;
  Output *out = nullptr;
  // The state each piece starts from, and where the state after the last piece goes: the pair of
  // one filter is given.
  const Emojizer *emojizer = nullptr;
  const Demojizer *demojizer = nullptr;
  Emojizer *emojizerAfter = nullptr;
  Demojizer *demojizerAfter = nullptr;
  off_t end = 0;  // the file's size when the run began: no piece reads past it
  Lock lock;      // over the rest but the words read atomically
  off_t next = 0; // where the next piece begins
  // The piece handed out last is a line longer than a window, whose end, where the next piece
  // begins, is not yet found.
  bool seeking = false;
  int handedOut = 0;
  // The piece after which the stream goes on (read atomically too): the first, in the file's order,
  // that reached the end or whose read came short or failed. The pieces after it are not written.
  int last = INT_MAX;
  off_t resume = 0;     // where it stopped
  int written = 0;      // pieces written: the next one's turn
  bool writing = false; // a thread is writing pieces, and takes every held one that is next
  int progress = 0;     // atomic, bumped after any change that a waiting thread may wait for
  int failed = 0;       // atomic: a write failed, and the others stop
  int running = 0;      // atomic: threads not yet done
  // Threads are started as pieces are handed out, so that a long line that no other piece can be
  // converted beside starts none.
  unsigned started = 1, threads = 1; // this one included
  Worker *workers = nullptr;
  pthread_attr_t attributes;
  Held *held = nullptr; // piece j in held[j % heldCount]
};

// Whether [p, p + size) holds a newline: a vector at a time, so that a long line costs its
// converting thread little more than a stream does (the C library's memchr and memrchr are slower,
// and run only on a part found to hold one).
bool holdsNewline(const char *p, std::size_t size) {
  using Bytes [[gnu::vector_size(16)]] = unsigned char;
  using Mask [[gnu::vector_size(16)]] = signed char;
  Mask seen = {};
  std::size_t at = 0;
  for (Bytes a, b, c, d; at + 4 * sizeof a <= size; at += 4 * sizeof a) {
    std::memcpy(&a, p + at, sizeof a);
    std::memcpy(&b, p + at + sizeof a, sizeof b);
    std::memcpy(&c, p + at + 2 * sizeof a, sizeof c);
    std::memcpy(&d, p + at + 3 * sizeof a, sizeof d);
    seen |= (a == '\n') | (b == '\n') | (c == '\n') | (d == '\n');
  }
  std::uint64_t words[2];
  std::memcpy(words, &seen, sizeof words);
  return (words[0] | words[1]) != 0 || std::memchr(p + at, '\n', size - at);
}

// Where the last newline in [from, to) is, read through lineInput from the end in steps that grow
// from a page; -1 when there is none, or when the file could not be read there (the piece then
// meets that itself).
off_t lastNewline(int file, off_t from, off_t to) {
  for (std::size_t step = 4096; from < to; step = std::min(step * 4, lineRead)) {
    const std::size_t size = static_cast<std::size_t>(std::min<off_t>(step, to - from));
    const off_t at = to - static_cast<off_t>(size);
    if (pread(file, lineInput, size, at) != static_cast<ssize_t>(size))
      return -1;
    if (const void *found =
            holdsNewline(lineInput, size) ? memrchr(lineInput, '\n', size) : nullptr)
      return at + (static_cast<const char *>(found) - lineInput);
    to = at;
  }
  return -1;
}

// One thread's piece of the work: its output, held until the pieces before it are written.
struct Worker {
  Shared *shared;
  int piece = 0;
  bool myTurn = false;  // its piece is next and it writes it as it goes
  bool dropped = false; // its piece comes after the last one
  unsigned which = 0;   // the buffer of its piece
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

[[gnu::noinline]] void bump(Shared &shared) {
  __atomic_fetch_add(&shared.progress, 1, __ATOMIC_RELEASE);
  futex(&shared.progress, FUTEX_WAKE_PRIVATE, INT_MAX);
}

// Waits, holding the lock, until `ready` holds; the lock is given up while it waits. The count is
// read before the test, so that a change after the test wakes it.
template <class Ready> void awaitUntil(Shared &shared, Ready ready) {
  for (int seen; seen = load(shared.progress), !ready();) {
    shared.lock.give();
    waitWhile(shared.progress, seen);
    shared.lock.take();
  }
}

[[gnu::noinline]] void fail(Shared &shared) {
  __atomic_store_n(&shared.failed, 1, __ATOMIC_RELEASE);
  bump(shared);
}

[[gnu::noinline]] void leave(Shared &shared) {
  __atomic_fetch_sub(&shared.running, 1, __ATOMIC_RELEASE);
  futex(&shared.running, FUTEX_WAKE_PRIVATE, 1);
}

// Writes, holding the lock, every held piece that is next, the lock given up while it writes; then
// the writing stops.
[[gnu::noinline]] void writeHeld(Shared &shared) {
  for (Held *h; (h = &shared.held[shared.written % heldCount])->ready;) {
    h->ready = false;
    const bool kept = shared.written <= load(shared.last);
    shared.lock.give();
    if (kept && !load(shared.failed) && !writeOut(shared, {h->bytes, h->size}))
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
// its piece itself as it goes, unless it comes after the last.
void waitForTurn(Worker &w) {
  Shared &shared = *w.shared;
  shared.lock.take();
  awaitUntil(shared, [&] { return shared.written == w.piece && !shared.writing; });
  shared.writing = w.myTurn = true;
  w.dropped = w.piece > load(shared.last);
  shared.lock.give();
}

// The piece's output gathers in the sink's buffer, which holds more than most pieces give: it is
// handed on at the piece's end, or drained when it is full, once the pieces before are written.
bool drainPiece(void *context, std::string_view bytes) {
  Worker &w = *static_cast<Worker *>(context);
  if (!w.myTurn)
    waitForTurn(w);
  return w.dropped || (!load(w.shared->failed) && writeOut(*w.shared, bytes));
}

// Once a piece is converted: written at once where it is its turn, else held for whichever thread
// writes the piece before it; in both cases that thread writes the held pieces after it too.
[[gnu::noinline]] void pieceDone(Worker &w, Sink &sink) {
  Shared &shared = *w.shared;
  if (w.myTurn) {
    if (!flush(sink))
      fail(shared);
    shared.lock.take();
    ++shared.written;
    bump(shared);
  } else {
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

// Converts [begin, cut) of the file from the state `initial`; a long line (`seeking`, cut at the
// file's end) only up to its newline, which is where the next piece begins. A piece whose reads
// stop short of its cut, or that reaches the end, leaves its state and place to the stream.
template <class State>
void convert(Worker &w, const State &initial, State *after, off_t begin, off_t cut, bool seeking,
             Sink &sink) {
  Shared &shared = *w.shared;
  State state = initial;
  char *input = seeking ? lineInput : w.input;
  const std::size_t step = seeking ? lineRead : part;
  off_t at = begin;
  // A piece after the last one is not written, nor any once a write has failed, so it stops.
  while (at < cut && w.piece <= load(shared.last) && !load(shared.failed)) {
    const std::size_t size = static_cast<std::size_t>(std::min<off_t>(step, cut - at));
    const ssize_t got = pread(shared.file, input, size, at);
    if (got <= 0)
      break;
    std::size_t used = static_cast<std::size_t>(got);
    if (const void *newline =
            seeking && holdsNewline(input, used) ? std::memchr(input, '\n', used) : nullptr) {
      used = static_cast<std::size_t>(static_cast<const char *>(newline) - input) + 1;
      cut = at + static_cast<off_t>(used);
    }
    feed(state, {input, used}, sink);
    at += static_cast<off_t>(used);
  }
  const bool last = at < cut || at == shared.end;
  if (!last)
    finish(state, sink);
  if (!last && !seeking)
    return;
  // The line's buffers are free for the next long line once its output is out.
  if (seeking)
    flush(sink);
  shared.lock.take();
  if (last && w.piece < load(shared.last)) {
    __atomic_store_n(&shared.last, w.piece, __ATOMIC_RELEASE);
    shared.resume = at;
    *after = state;
  }
  // Nothing is handed out after the last piece.
  if (last)
    shared.next = shared.end;
  else if (w.piece < load(shared.last))
    shared.next = cut;
  shared.seeking = false;
  bump(shared);
  shared.lock.give();
}

void *work(void *context) {
  Worker &w = *static_cast<Worker *>(context);
  Shared &shared = *w.shared;
  for (;;) {
    shared.lock.take();
    // The end of the piece before, and a buffer of its own that no held piece is in.
    awaitUntil(shared, [&] {
      return load(shared.failed) ||
             (!shared.seeking && (shared.next >= shared.end || freeBuffer(w) < heldEach));
    });
    const off_t begin = shared.next;
    if (load(shared.failed) || begin >= shared.end) {
      shared.lock.give();
      // Nothing of the shared state is touched after this.
      leave(shared);
      return nullptr;
    }
    // After the last newline of the window; a longer line finds its own end.
    off_t cut = shared.end;
    if (shared.end - begin > static_cast<off_t>(window)) {
      const off_t newline = lastNewline(shared.file, begin, begin + static_cast<off_t>(window));
      shared.seeking = newline < 0;
      if (newline >= 0)
        cut = newline + 1;
    }
    const bool seeking = shared.seeking;
    shared.next = cut;
    w.piece = shared.handedOut++;
    w.which = freeBuffer(w);
    // One more thread where pieces may be converted beside this one.
    Worker *another = nullptr;
    if (!seeking && cut < shared.end && shared.started < shared.threads) {
      another = &shared.workers[shared.started++];
      __atomic_fetch_add(&shared.running, 1, __ATOMIC_RELAXED);
    }
    shared.lock.give();
    // A thread that cannot be started leaves its share to the others.
    pthread_t thread;
    if (another && pthread_create(&thread, &shared.attributes, work, another) != 0)
      leave(shared);

    w.myTurn = w.dropped = false;
    Sink sink{seeking ? lineOutput : w.held[w.which], seeking ? lineWrite : heldSize, drainPiece,
              &w};
    if (shared.emojizer)
      convert(w, *shared.emojizer, shared.emojizerAfter, begin, cut, seeking, sink);
    else
      convert(w, *shared.demojizer, shared.demojizerAfter, begin, cut, seeking, sink);
    pieceDone(w, sink);
  }
}

// How many threads: the setting where it is a number from 1 up, else the processors this process
// may run on; at most maxFileThreads, which any larger number means.
unsigned threadCount(const char *setting) {
  if (setting && *setting) {
    unsigned n = 0;
    const char *c = setting;
    for (; *c >= '0' && *c <= '9'; ++c)
      n = std::min(n * 10 + static_cast<unsigned>(*c - '0'), maxFileThreads);
    if (*c == '\0' && n > 0)
      return n;
  }
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return 1;
  return std::min(static_cast<unsigned>(CPU_COUNT(&set)), maxFileThreads);
}

bool convertFile(const Emojizer *emojizer, Emojizer *emojizerAfter, const Demojizer *demojizer,
                 Demojizer *demojizerAfter, int file, const char *setting, Output &out) {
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
  threads = static_cast<unsigned>(std::min(static_cast<off_t>(threads), pieces));
  // The threads' memory, mapped rather than on the stack, and touched as needed: for each its
  // input part and the output of its pieces, and the pieces held.
  const std::size_t size = sizeof(Worker) * threads + sizeof(Held) * heldCount + each * threads;
  void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED)
    return true;
  // In huge pages where the kernel has them: a few faults a thread rather than one a page, and a
  // release that flushes few address translations. Without them the advice fails, harmlessly.
  madvise(memory, size, MADV_HUGEPAGE);
  auto *workers = static_cast<Worker *>(memory);
  auto *held = reinterpret_cast<Held *>(workers + threads);
  char *buffers = reinterpret_cast<char *>(held + heldCount);
  Shared shared;
  shared.file = file;
  shared.out = &out;
  shared.emojizer = emojizer;
  shared.emojizerAfter = emojizerAfter;
  shared.demojizer = demojizer;
  shared.demojizerAfter = demojizerAfter;
  shared.end = status.st_size;
  shared.next = shared.resume = start;
  shared.threads = threads;
  shared.workers = workers;
  shared.held = held;
  for (unsigned i = 0; i < threads; ++i) {
    char *mine = buffers + i * each;
    workers[i] = {&shared};
    for (unsigned b = 0; b < heldEach; ++b)
      workers[i].held[b] = mine + b * (heldSize + sinkSlack);
    workers[i].input = mine + heldEach * (heldSize + sinkSlack);
  }
  pthread_attr_init(&shared.attributes);
  pthread_attr_setdetachstate(&shared.attributes, PTHREAD_CREATE_DETACHED);
  // This thread works too, and starts the others as pieces are handed out.
  shared.running = 1;
  work(&workers[0]);
  for (int left; (left = load(shared.running)) != 0;)
    futex(&shared.running, FUTEX_WAIT_PRIVATE, left);
  pthread_attr_destroy(&shared.attributes);
  munmap(memory, size);
  lseek(file, shared.resume, SEEK_SET);
  return !load(shared.failed);
}

} // namespace

bool convertInPieces(Emojizer &state, int file, const char *threads, Output &out) {
  const Emojizer initial = state;
  return convertFile(&initial, &state, nullptr, nullptr, file, threads, out);
}
bool convertInPieces(Demojizer &state, int file, const char *threads, Output &out) {
  const Demojizer initial = state;
  return convertFile(nullptr, nullptr, &initial, &state, file, threads, out);
}
