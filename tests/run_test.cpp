#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run.h"
#include "codemap/codemap.h"

namespace {

struct Captured {
  std::string bytes;
  int drains = 0;
  bool fail = false;
};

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
  int drains;
};

Result runWith(std::vector<const char *> args, bool failWrites = false) {
  Captured c;
  c.fail = failWrites;
  Output out{capture, &c};
  const int status = run(static_cast<int>(args.size()), args.data(), out);
  return {status, c.bytes, c.drains};
}

std::string usage() { return "== Supported Emoji ==\n" + std::string(emojiCodeMap.listing); }
const std::string names(emojiCodeMap.names);
const std::string longWord(37, 'a');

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
  };
  for (const auto &c : cases) {
    std::string label;
    for (const char *a : c.args)
      label += std::string("'") + a + "' ";
    const Result r = runWith(c.args);
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_TRUE(r.out == c.out) << label << "wrote " << r.out.size() << " bytes";
  }
}

TEST(Run, EachRunLeavesInOneWrite) {
  EXPECT_EQ(runWith({"emoji"}).drains, 1);
  EXPECT_EQ(runWith({"emoji", "-completion-list", "smile"}).drains, 1);
  EXPECT_EQ(runWith({"emoji", "nothing"}).drains, 0);
  std::vector<const char *> many(1000, "-completion-list");
  const Result r = runWith(many);
  EXPECT_EQ(r.out.size(), names.size() * 1000);
  EXPECT_LE(r.drains, 1000 / static_cast<int>(Output::capacity) + 1);
}

TEST(Run, AFailedWriteIsAFailure) {
  for (auto args : {std::vector<const char *>{"emoji", "smile"},
                    {"emoji"},
                    {"emoji", "-completion-list", "smile"},
                    {"emoji", "-a", "smi"}}) {
    const Result r = runWith(args, true);
    EXPECT_EQ(r.status, 1) << args[1];
  }
}

} // namespace
