// -type and -n through the run, with EMOJI_TYPE naming a script that records what it is given; the
// real typing and clipboard tools are tested in X11 and Wayland sessions (desktop_session_test.py).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"

namespace {

bool capture(void *context, std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces)
    static_cast<std::string *>(context)->append(piece);
  return true;
}

long readFrom(void *context, char *data, std::size_t size) {
  auto &text = *static_cast<std::string *>(context);
  const std::size_t n = std::min(size, text.size());
  text.copy(data, n);
  text.erase(0, n);
  return static_cast<long>(n);
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

struct Typing : testing::Test {
  std::string dir, typed;
  void SetUp() override {
    char folder[] = "/tmp/emoji-typing-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir = folder;
    typed = dir + "/typed";
    // The count of arguments after the file to write, then each on a line.
    script("record", "out=$1; shift; printf '%s\\n' \"$#\" \"$@\" > \"$out\"");
    script("hang", "exec sleep 60");
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  void script(const std::string &name, const std::string &body) {
    std::ofstream(dir + "/" + name) << "#!/bin/sh\n" << body << "\n";
    chmod((dir + "/" + name).c_str(), 0755);
  }

  struct Result {
    int status;
    std::string out, err;
  };
  // A run with the environment given (and PATH), standard input from `in`.
  Result run(std::vector<const char *> args, std::vector<std::string> environment,
             std::string in = "") {
    environment.push_back("PATH=/usr/bin:/bin");
    std::vector<const char *> pointers;
    for (const std::string &e : environment)
      pointers.push_back(e.c_str());
    pointers.push_back(nullptr);
    Result r;
    const Drain toOut{capture, &r.out}, toErr{capture, &r.err};
    Output out{&toOut}, err{&toErr};
    const Input input{readFrom, nullptr, &in};
    r.status = ::run(static_cast<int>(args.size()), args.data(), input, out, err, pointers.data());
    return r;
  }
  std::string recorder() { return "EMOJI_TYPE=" + dir + "/record " + typed; }
};

TEST_F(Typing, TypesTheResultAsOneLastArgumentAndWritesNothing) {
  const struct {
    std::vector<const char *> args;
    std::string in;
    std::string typed; // empty: the tool is not run, and the status is 1
  } cases[] = {
      {{"emoji", "-type", "tada"}, "", "\U0001F389"},
      {{"emoji", "-n", ":tada:", "-type"}, "", "\U0001F389"},
      {{"emoji", "-type", "-tone=dark", "wave"}, "", "\U0001F44B\U0001F3FF"},
      {{"emoji", "-type", "-a", "thumbsu"}, "", "\U0001F44D"},
      {{"emoji", "-type", "family_man_woman_girl_boy"},
       "",
       "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"},
      // The first result of a search, in the tone asked for.
      {{"emoji", "-type", "-tone=3", "-search", "thumbs", "up"}, "", "\U0001F44D\U0001F3FD"},
      {{"emoji", "-type", "-search", "xyzzyq"}, "", ""},
      {{"emoji", "-type", "xyzzy"}, "", ""},
      // With no word: the first field of the first line, a shortcode or the emoji itself, as a
      // menu of -search lines or a file of picks gives it.
      {{"emoji", "-type"},
       "\U0001F389 :tada: party popper\n\U0001F973 partying face\n",
       "\U0001F389"},
      {{"emoji", "-type"}, " \ttada\r\n", "\U0001F389"},
      {{"emoji", "-type", "-tone=2"}, "+1", "\U0001F44D\U0001F3FC"},
      {{"emoji", "-type"}, "\U0001F1EB\U0001F1F7\U0001F389", "\U0001F1EB\U0001F1F7\U0001F389"},
      {{"emoji", "-type"}, "", ""},
      {{"emoji", "-type"}, "\n\U0001F389\n", ""},
      {{"emoji", "-type"}, "tadaa\n", ""},
      // Never an option of the tool that types it.
      {{"emoji", "-type"}, "-\U0001F389\n", ""},
      {{"emoji", "-type"}, "--file=\U0001F389\n", ""},
  };
  for (const auto &c : cases) {
    std::string label;
    for (const char *a : c.args)
      label += std::string("'") + a + "' ";
    std::remove(typed.c_str());
    const Result r = run(c.args, {recorder()}, c.in);
    EXPECT_EQ(r.status, c.typed.empty() ? 1 : 0) << label;
    EXPECT_EQ(r.out, "") << label;
    EXPECT_EQ(r.err, "") << label;
    EXPECT_EQ(slurp(typed), c.typed.empty() ? "" : "1\n" + c.typed + "\n") << label;
  }
}

TEST_F(Typing, EmojiTypeIsACommandSplitAtSpaces) {
  // Runs of spaces separate; no shell, no quoting: the quote is part of the word.
  const Result r =
      run({"emoji", "-type", "tada"}, {"EMOJI_TYPE=  " + dir + "/record   " + typed + " 'a b'  "});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(slurp(typed), "3\n'a\nb'\n\U0001F389\n");
}

TEST_F(Typing, Failures) {
  const std::string needs = "emoji: -type needs wtype (Wayland) or xdotool (X11)\n";
  const struct {
    std::vector<const char *> args;
    std::vector<std::string> environment;
    int status;
    std::string err;
  } cases[] = {
      // No display, or no tool for it: nothing could type.
      {{"emoji", "-type", "tada"}, {}, 2, needs},
      {{"emoji", "-type", "tada"}, {"EMOJI_TYPE="}, 2, needs},
      {{"emoji", "-type", "tada"}, {"WAYLAND_DISPLAY=x", "DISPLAY=:1", "PATH=" + dir}, 2, needs},
      // A tool that fails or is not there; a display that is not there.
      {{"emoji", "-type", "tada"}, {"EMOJI_TYPE=false"}, 1, "emoji: -type: false failed\n"},
      {{"emoji", "-type", "tada"},
       {"EMOJI_TYPE=no-such-tool\x1b[2J"},
       1,
       "emoji: -type: no-such-tool?[2J failed\n"},
      {{"emoji", "-type", "tada"}, {"EMOJI_TYPE=" + dir}, 1, "emoji: -type: " + dir + " failed\n"},
      // Usage errors, before anything is looked up or read.
      {{"emoji", "-type", "-emojize", ":tada:"},
       {},
       2,
       "emoji: -type does not go with -emojize or -demojize\n"},
      {{"emoji", "-demojize", "-type"},
       {},
       2,
       "emoji: -type does not go with -emojize or -demojize\n"},
  };
  for (const auto &c : cases) {
    const Result r = run(c.args, c.environment, "x");
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(Typing, AToolThatHangsIsEndedInBoundedTime) {
  const auto start = std::chrono::steady_clock::now();
  const Result r = run({"emoji", "-type", "tada"}, {"EMOJI_TYPE=" + dir + "/hang"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "emoji: -type: " + dir + "/hang failed\n");
  // A bound on a hang, not a timing: the tool's own sleep is a minute.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(Typing, MinusNLeavesTheNewlineOut) {
  EXPECT_EQ(run({"emoji", "-n", "tada"}, {}).out, "\U0001F389");
  EXPECT_EQ(run({"emoji", "tada", "-n"}, {}).out, "\U0001F389");
  // A filter takes a word equal to an option from standard input, as for every option.
  EXPECT_EQ(run({"emoji", "-emojize", "-n", ":tada:", "-copy"}, {}).out, "\U0001F389\n");
}

} // namespace
