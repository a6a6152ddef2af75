/*
 * Calls run in-process and checks its exit status, the bytes it puts on each output and how many
 * writes that took. The helper runWith joins the parts: run gets an argument list, an input that
 * readFrom serves from a Stdin in pieces, and two outputs whose drains end in capture, and what
 * was caught comes back as a Result. Captured and Stdin reach their callbacks through a void
 * pointer, so they must outlive the run that uses them. The tables of cases pass one row at a time
 * through that helper, while the last failure test wires the same parts by hand to look at the
 * input afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/run.h"
#include "codemap/codemap.h"

namespace {

struct Captured {
  std::string bytes;
  int drains = 0;
  // Set before the run; every drain then reports failure, yet its bytes and its count are still
  // recorded.
  bool fail = false;
};

// Stands in for the system's write: one call is one write, however many pieces it carries, which
// is what lets the tests count writes apart from bytes.
bool capture(void *context, std::span<const std::string_view> pieces) {
  auto &c = *static_cast<Captured *>(context);
  ++c.drains;
  for (std::string_view piece : pieces)
    c.bytes.append(piece);
  return !c.fail;
}

struct Result {
  int status;
  std::string out;
  // Writes to standard output only; those to standard error are not counted.
  int drains;
  // What the run wrote to standard error.
  std::string err;
};

// Standard input for a run: the text handed over `piece` bytes a read, then the end, or a failed
// read (-1) in place of the end.
struct Stdin {
  std::string text;
  // The most bytes one read gives. It must be at least 1, since a read of 0 bytes means the end of
  // the input.
  std::size_t piece = 1 << 20;
  bool fails = false;
  std::size_t at = 0;
  int reads = 0;
};

// Gives the smallest of what is asked for, `piece` and what is left, then moves `at` past it. The
// end is tested first, so a failing input still hands over all its text before the -1, and further
// reads repeat the same answer.
long readFrom(void *context, char *data, std::size_t size) {
  auto &in = *static_cast<Stdin *>(context);
  ++in.reads;
  if (in.at == in.text.size())
    return in.fails ? -1 : 0;
  const std::size_t n = std::min({size, in.piece, in.text.size() - in.at});
  in.text.copy(data, n, in.at);
  in.at += n;
  return static_cast<long>(n);
}

// `in` is a copy, so the caller's Stdin keeps its place and can serve another run, but its count
// of reads is not seen outside. failWrites affects standard output alone.
Result runWith(std::vector<const char *> args, bool failWrites = false, Stdin in = {}) {
  Captured c;
  c.fail = failWrites;
  Captured e;
  const Drain toC{capture, &c}, toE{capture, &e};
  Output out{&toC}, err{&toE};
  Input input{readFrom, nullptr, &in};
  const int status = run(static_cast<int>(args.size()), args.data(), input, out, err);
  // The Result is built before out and err are destroyed, so it holds only what had reached
  // capture when run returned.
  return {status, c.bytes, c.drains, e.bytes};
}

// Quotes each argument so that an empty one still shows, as in 'emoji' '-a' ''.
std::string labelOf(const std::vector<const char *> &args) {
  std::string label;
  for (const char *a : args)
    label += std::string("'") + a + "' ";
  return label;
}

std::string usage() { return "== Supported Emoji ==\n" + std::string(emojiCodeMap.listing); }
const std::string names(classicNames());
// Lives at namespace scope because a row of the table keeps its c_str() pointer.
const std::string longWord(37, 'a');

// Element 0 counts as a word when no other is given: {"smile", "-a"} finds an emoji, {"emoji",
// "-a"} fails. Of several words the last one decides, and help or version is honoured only right
// after element 0. The completion list is written even where the lookup then fails, hence status 1
// beside names. An entry with an empty value, as octocat, succeeds with a bare newline.
TEST(Run, Cases) {
  const struct {
    std::vector<const char *> args;
    int status;
    std::string out;
  } cases[] = {
      {{"emoji"}, 0, usage()},
      {{"emoji", "-help"}, 0, usage()},
      {{"emoji", "--help", "smile"}, 0, usage()},
      {{"emoji", "please-help"}, 0, usage()},
      {{"emoji", "-h"}, 1, ""},
      {{"emoji", "-HELP"}, 1, ""},
      {{"emoji", "smile", "-help"}, 1, ""},
      {{"emoji", "-version"}, 0, "emoji " PROJECT_VERSION "\n"},
      {{"emoji", "--version", "smile"}, 0, "emoji " PROJECT_VERSION "\n"},
      {{"emoji", "smile", "--version"}, 1, ""},
      {{"emoji", "-a", "-version"}, 1, ""},
      {{"emoji", "---version"}, 1, ""},
      {{"emoji", "smile"}, 0, "\U0001F604\n"},
      {{"emoji", ":smile:"}, 0, "\U0001F604\n"},
      {{"emoji", ":smile"}, 1, ""},
      {{"emoji", "smile:"}, 1, ""},
      {{"emoji", "-a", "smile:"}, 0, "\U0001F604\n"},
      {{"emoji", "SMILE"}, 1, ""},
      {{"emoji", "octocat"}, 0, "\n"},
      {{"emoji", "smile", "joy"}, 0, "\U0001F602\n"},
      {{"emoji", "-a", "smi"}, 0, "\U0001F619\n"},
      {{"emoji", "smi", "-a"}, 0, "\U0001F619\n"},
      {{"emoji", "-a"}, 1, ""},
      {{"smile", "-a"}, 0, "\U0001F604\n"},
      {{"-a", "-completion-list"}, 0, names + "\U0001F44D\n"},
      {{"zap", "-completion-list"}, 0, names + "\u26A1\uFE0F\n"},
      {{"emoji", ""}, 1, ""},
      {{"emoji", "-a", ""}, 0, "\U0001F44D\n"},
      {{"emoji", ":"}, 1, ""},
      {{"emoji", "::"}, 1, ""},
      {{"emoji", "-a", "::"}, 1, ""},
      {{"emoji", "-completion-list"}, 1, names},
      {{"emoji", "-completion-list", "smile"}, 0, names + "\U0001F604\n"},
      {{"emoji", "-completion-list", "-completion-list"}, 1, names + names},
      {{"emoji", "-completion-list", "-help"}, 1, names},
      {{"emoji", longWord.c_str()}, 1, ""},
      // -search: the plain words after element 0; the last mode option decides; -a does nothing.
      {{"emoji", "-search", "pleading"}, 0, "\U0001F97A pleading face\n"},
      {{"emoji", "pleading", "-search"}, 0, "\U0001F97A pleading face\n"},
      {{"emoji", "-a", "-search", "-inline", "pleading"}, 0, "\U0001F97A pleading face\n"},
      {{"emoji", "-emojize", "-search", "party", "popper"}, 0, "\U0001F389 :tada: party popper\n"},
      {{"emoji", "-search", "-demojize", "-search", "\U0001F44D\U0001F3FD"},
       0,
       "\U0001F44D\U0001F3FD :+1: :thumbsup: thumbs up: medium skin tone\n"},
      {{"emoji", "-search", "xyzzy"}, 1, ""},
      {{"emoji", "-search", "::"}, 1, ""},
      {{"emoji", "-search", "--"}, 1, ""},
      {{"emoji", "-help", "-search"}, 0, usage()},
      {{"emoji", "-completion-list", "-search", "pleading"},
       0,
       names + "\U0001F97A pleading face\n"},
  };
  for (const auto &c : cases) {
    const std::string label = labelOf(c.args);
    const Result r = runWith(c.args);
    EXPECT_EQ(r.status, c.status) << label;
    // Compares inside EXPECT_TRUE so that a mismatch reports a size instead of printing the whole
    // listing twice.
    EXPECT_TRUE(r.out == c.out) << label << "wrote " << r.out.size() << " bytes";
  }
}

// -tone=T in each mode: the first line written (all of it for a lookup), and standard error.
TEST(Run, Tones) {
  // The same line is expected for every rejected value. One bad -tone= is enough, even with a good
  // one after it, and it leaves standard output empty even when -completion-list stands before it.
  const std::string bad =
      "emoji: -tone= takes 0-5 or none, light, medium-light, medium, medium-dark, dark\n";
  const struct {
    std::vector<const char *> args;
    int status;
    // The default for err lets the rows that expect no message leave it out.
    std::string out, err{};
  } cases[] = {
      {{"emoji", "-tone=3", "+1"}, 0, "\U0001F44D\U0001F3FD\n"},
      {{"emoji", "-tone=dark", "wave"}, 0, "\U0001F44B\U0001F3FF\n"},
      {{"emoji", "wave", "-tone=medium-light"}, 0, "\U0001F44B\U0001F3FC\n"},
      {{"emoji", "-tone=5", "-tone=light", "+1"}, 0, "\U0001F44D\U0001F3FB\n"},
      {{"emoji", "-tone=3", "-tone=none", "+1"}, 0, "\U0001F44D\n"},
      {{"emoji", "-tone=0", ":+1:"}, 0, "\U0001F44D\n"},
      // No tone: a face, a keycap (its U+FE0F stays), a flag.
      {{"emoji", "-tone=3", "smile"}, 0, "\U0001F604\n"},
      {{"emoji", "-tone=4", "one"}, 0, "1\uFE0F\u20E3\n"},
      {{"emoji", "-tone=4", "fr"}, 0, "\U0001F1EB\U0001F1F7\n"},
      // A U+FE0F that the modifier takes the place of; every person of a couple.
      {{"emoji", "-tone=2", "point_up"}, 0, "\u261D\U0001F3FC\n"},
      {{"emoji", "-tone=3", "couplekiss_man_woman"}, 0, "\U0001F48F\U0001F3FD\n"},
      {{"emoji", "-tone=medium-dark", "couplekiss_man_man"},
       0,
       "\U0001F468\U0001F3FE\u200D\u2764\uFE0F\u200D\U0001F48B\u200D\U0001F468\U0001F3FE\n"},
      {{"emoji", "-tone=1", "man_health_worker"}, 0, "\U0001F468\U0001F3FB\u200D\u2695\uFE0F\n"},
      {{"emoji", "-a", "-tone=2", "thumbsu"}, 0, "\U0001F44D\U0001F3FC\n"},
      {{"emoji", "-tone=3", "xyzzy"}, 1, ""},
      // A bare -tone is a word; -demojize keeps its rule.
      {{"emoji", "-tone", "smile"}, 0, "\U0001F604\n"},
      {{"emoji", "-tone"}, 1, ""},
      {{"emoji", "-tone=3", "-demojize", "\U0001F44D"}, 0, ":+1:\n"},
      {{"emoji", "-tone=3", "-emojize", "-demojize", "\U0001F44D\U0001F3FD"},
       0,
       "\U0001F44D\U0001F3FD\n"},
      // The search: in the tone, with its own name, at its base's rank; toned forms by name.
      {{"emoji", "-tone=3", "-search", "thumbs", "up"},
       0,
       "\U0001F44D\U0001F3FD :+1: :thumbsup: thumbs up: medium skin tone\n"},
      {{"emoji", "-tone=3", "-search", "pleading"}, 0, "\U0001F97A pleading face\n"},
      {{"emoji", "-search", "thumbs", "up", "dark", "skin", "tone"},
       0,
       "\U0001F44D\U0001F3FF :+1: :thumbsup: thumbs up: dark skin tone\n"},
      {{"emoji", "-search", "thumbs up medium-dark skin tone"},
       0,
       "\U0001F44D\U0001F3FE :+1: :thumbsup: thumbs up: medium-dark skin tone\n"},
      // Usage errors: nothing on standard output, one line on standard error.
      {{"emoji", "-tone=6", "smile"}, 2, "", bad},
      {{"emoji", "-tone=", "smile"}, 2, "", bad},
      {{"emoji", "-tone=Dark", "+1"}, 2, "", bad},
      {{"emoji", "-tone=03", "+1"}, 2, "", bad},
      {{"emoji", "-tone=x", "-tone=3", "+1"}, 2, "", bad},
      {{"emoji", "-completion-list", "-tone=light-ish"}, 2, "", bad},
      {{"emoji", "-search", "happy", "-tone=-1"}, 2, "", bad},
  };
  for (const auto &c : cases) {
    const std::string label = labelOf(c.args);
    const Result r = runWith(c.args);
    EXPECT_EQ(r.status, c.status) << label;
    // Keeps the text up to and including the first newline, so a search is judged by its top
    // result. With no newline, npos + 1 wraps to 0 and the cut is empty, which matches the rows
    // that expect no output.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.out) << label;
    EXPECT_EQ(r.err, c.err) << label;
  }
}

TEST(Run, EachRunLeavesInOneWrite) {
  EXPECT_EQ(runWith({"emoji"}).drains, 1);
  EXPECT_EQ(runWith({"emoji", "-completion-list", "smile"}).drains, 1);
  // A lookup that finds nothing must not cause even an empty write.
  EXPECT_EQ(runWith({"emoji", "nothing"}).drains, 0);
  // Parentheses make 1000 copies of the option. Element 0 is one of them and is expected to write
  // its list too.
  std::vector<const char *> many(1000, "-completion-list");
  const Result r = runWith(many);
  EXPECT_EQ(r.out.size(), names.size() * 1000);
  // Allows one write for each full load of Output::capacity pieces and one for the rest: a
  // capacity of 64 would give 1000 / 64 + 1 = 16.
  EXPECT_LE(r.drains, 1000 / static_cast<int>(Output::capacity) + 1);
}

// These argument lists all end with status 0 in Run.Cases, so the 1 here can come only from the
// failed write.
TEST(Run, AFailedWriteIsAFailure) {
  // The first element spells out its type so that auto can deduce the list; the bare braces after
  // it convert to that type.
  for (auto args : {std::vector<const char *>{"emoji", "smile"},
                    {"emoji"},
                    {"emoji", "-completion-list", "smile"},
                    {"emoji", "-a", "smi"}}) {
    const Result r = runWith(args, true);
    EXPECT_EQ(r.status, 1) << args[1];
  }
}

// Words are joined by spaces and end in a newline, and an empty word still counts as one. Without
// words standard input is filtered and no newline is added. In "10:30:smile:" the part ":30:" is
// no shortcode, so its second colon is free to open ":smile:". The filter writes zap without the
// U+FE0F that a lookup gives it.
TEST(Run, Filters) {
  const std::string smile = "\U0001F604";
  const struct {
    std::vector<const char *> args;
    std::string in;
    int status;
    std::string out;
  } cases[] = {
      {{"emoji", "-emojize", "a", ":smile:", "b"}, "", 0, "a " + smile + " b\n"},
      {{"emoji", "-emojize", ""}, "", 0, "\n"},
      {{"emoji", "-demojize", smile.c_str()}, "", 0, ":smile:\n"},
      {{"emoji", ":smile:", "-emojize", "-a"}, "", 0, smile + "\n"},
      {{"emoji", "-emojize"}, "10:30:smile:", 0, "10:30" + smile},
      {{"emoji", "-demojize"}, smile + "\r\n", 0, ":smile:\r\n"},
      {{"emoji", "-emojize"}, "", 0, ""},
      // The last filter option decides.
      {{"emoji", "-demojize", "-emojize", ":joy:"}, "", 0, "\U0001F602\n"},
      {{"emoji", "-emojize", "-demojize", ":joy:"}, "", 0, ":joy:\n"},
      // The gate and the completion list work as for lookups.
      {{"emoji", "--help", "-emojize"}, "", 0, usage()},
      {{"emoji", "--version", "-emojize"}, "", 0, "emoji " PROJECT_VERSION "\n"},
      {{"emoji", "-emojize", "--version"}, "", 0, "--version\n"},
      {{"emoji", "-emojize", "-completion-list"}, ":zap:", 0, names + "\u26A1"},
      {{"emoji", "-completion-list", "-demojize", "x"}, "", 0, names + "x\n"},
  };
  for (const auto &c : cases) {
    std::string label;
    for (const char *a : c.args)
      label += std::string("'") + a + "' ";
    // One byte a read cuts shortcodes and UTF-8 sequences apart: the smile arrives as F0, 9F, 98,
    // 84 in four reads. The output must not depend on where reads end, so the filters have to
    // carry unfinished text from one read to the next.
    Stdin one{c.in}, bytes{c.in, 1};
    const Result whole = runWith(c.args, false, one), split = runWith(c.args, false, bytes);
    EXPECT_EQ(whole.status, c.status) << label;
    EXPECT_EQ(whole.out, c.out) << label;
    EXPECT_EQ(split.out, c.out) << label << " (read a byte at a time)";
  }
}

TEST(Run, FilterFailures) {
  // The 12 bytes come in four reads of 3, and the fifth read fails.
  Stdin failing{":smile: then", 3, true};
  const Result r = runWith({"emoji", "-emojize"}, false, failing);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\U0001F604 then") << "what was read is written";
  EXPECT_EQ(runWith({"emoji", "-demojize"}, true, {"text"}).status, 1);
  EXPECT_EQ(runWith({"emoji", "-emojize", "word"}, true).status, 1);
  // A failed write ends the reading too.
  Stdin endless{std::string(1 << 20, 'x'), 4096};
  // Wired by hand because runWith would count the reads on its own copy of the input.
  Captured c;
  c.fail = true;
  const Drain toC{capture, &c};
  // Both outputs share the failing capture; only the status and the reads matter here.
  Output out{&toC}, err{&toC};
  Input input{readFrom, nullptr, &endless};
  const char *args[] = {"emoji", "-emojize"};
  EXPECT_EQ(run(2, args, input, out, err), 1);
  // Reading to the end would take 256 reads of 4096 bytes and one more to see the end. The limit
  // leaves room for the reads made before the first write is tried and fails.
  EXPECT_LT(endless.reads, 32);
}

} // namespace
