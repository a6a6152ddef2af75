#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/run.h"
#include "codemap/codes.h"
#include "codemap/nametable.h"
#include "codemap/sets.h"
#include "datafile/datafile.h"

// The shortcode sets and the user's aliases, as a run reads them: the sets that -codes= and
// EMOJI_CODES choose, what they decide, and the aliases file whatever it holds.

namespace {

bool capture(void *context, std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces)
    static_cast<std::string *>(context)->append(piece);
  return true;
}

struct Text {
  std::string bytes;
  std::size_t at = 0;
};
long readText(void *context, char *data, std::size_t size) {
  auto &in = *static_cast<Text *>(context);
  const std::size_t n = std::min(size, in.bytes.size() - in.at);
  in.bytes.copy(data, n, in.at);
  in.at += n;
  return static_cast<long>(n);
}

struct Result {
  int status;
  std::string out, err;
};

// One run over the arguments, with the environment's "NAME=value" strings and `in` on standard
// input.
Result runWith(std::vector<const char *> args, std::vector<std::string> environment = {},
               std::string in = "") {
  std::string out, err;
  const Drain toOut{capture, &out}, toErr{capture, &err};
  Output o{&toOut}, e{&toErr};
  Text text{std::move(in)};
  const Input input{readText, nullptr, &text};
  std::vector<const char *> env;
  for (const std::string &entry : environment)
    env.push_back(entry.c_str());
  env.push_back(nullptr);
  const int status = run(static_cast<int>(args.size()), args.data(), input, o, e, env.data());
  return {status, out, err};
}

std::string label(const std::vector<const char *> &args, const std::vector<std::string> &env) {
  std::string text;
  for (const std::string &e : env)
    text += e + " ";
  for (const char *a : args)
    text += std::string("'") + a + "' ";
  return text;
}

const std::string noSuchSet = ": no such set (classic, github, slack, discord, cldr, emojibase)\n";

TEST(Codes, ChoosingSets) {
  const struct {
    std::vector<const char *> args;
    std::vector<std::string> env;
    int status;
    std::string out, err{};
  } cases[] = {
      // GitHub moved several names to the man's form; the option wins over the variable.
      {{"emoji", "running_man"}, {}, 0, "\U0001F3C3\n"},
      {{"emoji", "-codes=github", "running_man"}, {}, 0, "\U0001F3C3\u200D\u2642\uFE0F\n"},
      {{"emoji", "running_man"}, {"EMOJI_CODES=github"}, 0, "\U0001F3C3\u200D\u2642\uFE0F\n"},
      {{"emoji", "-codes=classic", "running_man"}, {"EMOJI_CODES=github"}, 0, "\U0001F3C3\n"},
      {{"emoji", "-codes=slack", "-codes=classic", "running_man"}, {}, 0, "\U0001F3C3\n"},
      // The first chosen set that has a name holds.
      {{"emoji", "-codes=github,classic", "running_man"}, {}, 0, "\U0001F3C3\u200D\u2642\uFE0F\n"},
      {{"emoji", "-codes=classic,github", "running_man"}, {}, 0, "\U0001F3C3\n"},
      {{"emoji", "-codes=classic,github", "pleading_face"}, {}, 0, "\U0001F97A\n"},
      // Only the chosen sets' names are found.
      {{"emoji", "pleading_face"}, {}, 1, ""},
      {{"emoji", "-codes=github", "octocat"}, {}, 1, ""},
      {{"emoji", "-codes=discord", "thumbsup_tone3"}, {}, 0, "\U0001F44D\U0001F3FD\n"},
      {{"emoji", "-codes=discord", ":thumbsup_tone3:"}, {}, 0, "\U0001F44D\U0001F3FD\n"},
      {{"emoji", "-codes=discord", ":thumbsup_tone3"}, {}, 1, ""},
      {{"emoji", "-codes=github", "thumbsup_tone3"}, {}, 1, ""},
      {{"emoji", "-codes=discord", "-tone=5", "thumbsup_tone3"}, {}, 0, "\U0001F44D\U0001F3FD\n"},
      {{"emoji", "-codes=github", "-tone=5", "thumbsup"}, {}, 0, "\U0001F44D\U0001F3FF\n"},
      // The names of Unicode 18.0's emoji, which only cldr and emojibase have, and -emojize reads.
      {{"emoji", "-codes=cldr", "pickle"}, {}, 0, "\U0001FADD\n"},
      {{"emoji", "-codes=emojibase", "rightwards_thumb_tone4"}, {}, 0, "\U0001FAFA\U0001F3FE\n"},
      {{"emoji", "-emojize", ":lighthouse: :cracking_face:"}, {}, 0, "\U0001F6D9 \U0001FAEB\n"},
      // Flags by each platform's names.
      {{"emoji", "-codes=slack", "flag-us"}, {}, 0, "\U0001F1FA\U0001F1F8\n"},
      {{"emoji", "-codes=cldr", "flag_united_states"}, {}, 0, "\U0001F1FA\U0001F1F8\n"},
      {{"emoji", "-codes=github", "us"}, {}, 0, "\U0001F1FA\U0001F1F8\n"},
      {{"emoji", "-codes=cldr", "us"}, {}, 1, ""},
      // The longest names, with their colons 78 bytes.
      {{"emoji", "-codes=discord",
        "couple_with_heart_person_person_medium_light_skin_tone_medium_dark_skin_tone"},
       {},
       0,
       "\U0001F9D1\U0001F3FC\u200D\u2764\uFE0F\u200D\U0001F9D1\U0001F3FE\n"},
      // -a runs over the chosen sets in the order of their names.
      {{"emoji", "-codes=cldr", "-a", "thumbs"}, {}, 0, "\U0001F44E\n"},
      {{"emoji", "-codes=cldr", "-a", "_up:"}, {}, 0, "\U0001F446\n"},
      {{"emoji", "-codes=discord", "-a", "tone3:"}, {}, 0, "\U0001F44D\U0001F3FD\n"},
      // A bad element of EMOJI_CODES is passed over; with none left, classic holds.
      {{"emoji", "running_man"},
       {"EMOJI_CODES=gihtub,github"},
       0,
       "\U0001F3C3\u200D\u2642\uFE0F\n"},
      {{"emoji", "running_man"}, {"EMOJI_CODES=gihtub"}, 0, "\U0001F3C3\n"},
      {{"emoji", "running_man"}, {"EMOJI_CODES="}, 0, "\U0001F3C3\n"},
      {{"emoji", "running_man"}, {"EMOJI_CODES=,github,"}, 0, "\U0001F3C3\u200D\u2642\uFE0F\n"},
      // Only the variable of that very name counts, the first of two.
      {{"emoji", "running_man"},
       {"\xC5MOJI_CODES=github", "EMOJI_CODESX=github", "EMOJI_CODE=github"},
       0,
       "\U0001F3C3\n"},
      {{"emoji", "running_man"},
       {"EMOJI_CODES=github", "EMOJI_CODES=classic"},
       0,
       "\U0001F3C3\u200D\u2642\uFE0F\n"},
      // A bad element of -codes= is a usage error, shown safely.
      {{"emoji", "-codes=gihtub", "smile"}, {}, 2, "", "emoji: -codes=gihtub" + noSuchSet},
      {{"emoji", "-codes=github,", "smile"}, {}, 2, "", "emoji: -codes=" + noSuchSet},
      {{"emoji", "-codes=", "smile"}, {}, 2, "", "emoji: -codes=" + noSuchSet},
      {{"emoji", "-codes=GitHub", "smile"},
       {"EMOJI_CODES=github"},
       2,
       "",
       "emoji: -codes=GitHub" + noSuchSet},
      {{"emoji", "-codes=\x1b[31m", "-emojize"}, {}, 2, "", "emoji: -codes=?[31m" + noSuchSet},
      {{"emoji", "-codes=x", "-codes=github", "smile"}, {}, 2, "", "emoji: -codes=x" + noSuchSet},
      {{"emoji", "-help", "-codes=x"}, {}, 2, "", "emoji: -codes=x" + noSuchSet},
      // Filters: the options are no words; -emojize reads every set, the chosen first.
      {{"emoji", "-emojize", ":running_man: :flag-us: :thumbsup_tone3:"},
       {},
       0,
       "\U0001F3C3 \U0001F1FA\U0001F1F8 \U0001F44D\U0001F3FD\n"},
      {{"emoji", "-emojize", "-codes=github", ":running_man:"},
       {},
       0,
       "\U0001F3C3\u200D\u2642\uFE0F\n"},
      {{"emoji", "-emojize", ":running_man:"},
       {"EMOJI_CODES=github"},
       0,
       "\U0001F3C3\u200D\u2642\uFE0F\n"},
      {{"emoji", "-demojize", "-codes=github", "\U0001F97A \U0001F3C3 \U0001F44D\U0001F3FD"},
       {},
       0,
       ":pleading_face: :runner: \U0001F44D\U0001F3FD\n"},
      {{"emoji", "-demojize", "-codes=discord", "\U0001F44D\U0001F3FD"},
       {},
       0,
       ":thumbsup_tone3:\n"},
      {{"emoji", "-demojize", "-codes=cldr,github", "\U0001F44D \U0001F1FA\U0001F1F8"},
       {},
       0,
       ":thumbs_up: :flag_united_states:\n"},
      // A name the first set has for another emoji is no name of this one.
      {{"emoji", "-demojize", "-codes=classic,github", "\U0001F3C3\u200D\u2642\uFE0F"},
       {},
       0,
       "\U0001F3C3\u200D\u2642\uFE0F\n"},
      // The search shows every chosen set's names, first set first, each once.
      {{"emoji", "-codes=github,discord", "-search", "pleading"},
       {},
       0,
       "\U0001F97A :pleading_face: pleading face\n"},
      {{"emoji", "-codes=slack,cldr", "-search", "grinning", "squinting"},
       {},
       0,
       "\U0001F606 :laughing: :satisfied: :grinning_squinting_face: grinning squinting face\n"},
  };
  for (const auto &c : cases) {
    const Result r = runWith(c.args, c.env);
    EXPECT_EQ(r.status, c.status) << label(c.args, c.env);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.out) << label(c.args, c.env);
    EXPECT_EQ(r.err, c.err) << label(c.args, c.env);
  }
}

// A scratch folder, gone with the test.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    char name[] = "/tmp/codes-test-XXXXXX";
    path = mkdtemp(name);
  }
  ~Scratch() { std::filesystem::remove_all(path); }
};

TEST(Codes, ASetWithoutData) {
  Scratch empty;
  setDataDir(empty.path.c_str());
  const Result missing = runWith({"emoji", "-codes=classic,github", "smile"});
  const Result fromEnvironment = runWith({"emoji", "running_man"}, {"EMOJI_CODES=github"});
  const Result emojized = runWith({"emoji", "-emojize", ":pleading_face: :smile:"});
  setDataDir(nullptr);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "emoji: -codes=github: no data for github\n");
  EXPECT_EQ(fromEnvironment.out, "\U0001F3C3\n");
  // -emojize reads the sets that are there: here classic alone.
  EXPECT_EQ(emojized.out, ":pleading_face: \U0001F604\n");
}

// The build's table of every name holds each record's sequence, which -emojize copies unchecked:
// the file's are the catalogue's, and one outside it makes the file refused.
TEST(Codes, TheNamesFileHoldsEachSequence) {
  char exe[4096];
  const ssize_t got = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(got, 0);
  std::string path(exe, static_cast<std::size_t>(got));
  path = path.substr(0, path.rfind('/')) + "/../share/emoji/all.names";
  std::ifstream in(path, std::ios::binary);
  std::string file{std::istreambuf_iterator<char>(in), {}};
  auto *bytes = reinterpret_cast<unsigned char *>(file.data());
  NameTable table;
  ASSERT_TRUE(madeNameTable(bytes, file.size(), table)) << path;
  const char *const first = emojiSequence(0).data();
  NameRecord *some = nullptr;
  for (std::size_t i = 0; i <= table.mask; ++i)
    if (table.slots[i] != 0) {
      const auto *record =
          reinterpret_cast<const NameRecord *>(table.text + 8 * std::size_t{table.slots[i] >> 8});
      const std::string_view sequence(first + record->sequenceAt, record->sequenceSize);
      EXPECT_EQ(sequence, record->emoji == noEmoji ? "" : emojiSequence(record->emoji))
          << record->name();
      if (record->emoji != noEmoji)
        some = const_cast<NameRecord *>(record);
    }
  ASSERT_NE(some, nullptr);
  for (const auto &[at, size] : {std::pair{-1, 4}, {0, 33}, {1 << 30, 4}}) {
    some->sequenceAt = at;
    some->sequenceSize = static_cast<std::uint8_t>(size);
    datafile::seal(bytes, file.size());
    EXPECT_FALSE(madeNameTable(bytes, file.size(), table)) << at << " " << size;
  }
}

// The names of a committed set table, each with its emoji.
std::vector<std::pair<std::string, std::string>> tableOf(const std::string &set) {
  std::ifstream in(std::string(SETS_DIR) + "/" + set + ".txt");
  std::vector<std::pair<std::string, std::string>> names;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#')
      continue;
    const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    std::istringstream words(line.substr(b + 1));
    for (std::string name; words >> name;)
      names.emplace_back(name, line.substr(a + 1, b - a - 1));
  }
  return names;
}

TEST(Codes, ListingsHoldTheChosenSetsInOrder) {
  // Every name of github's and slack's tables once, ascending, github's emoji where both name it.
  std::map<std::string, std::string> expected;
  for (const char *set : {"slack", "github"})
    for (const auto &[name, emoji] : tableOf(set))
      expected[name] = emoji;
  std::string listing = "== Supported Emoji ==\n", names;
  for (const auto &[name, emoji] : expected) {
    listing += ":" + name + ": " + emoji + "\n";
    names += name + " ";
  }
  EXPECT_TRUE(runWith({"emoji", "-help", "-codes=github,slack"}).out == listing);
  EXPECT_TRUE(runWith({"emoji"}, {"EMOJI_CODES=github,slack"}).out == listing);
  EXPECT_TRUE(runWith({"emoji"}, {"EMOJI_CODES=slack,github"}).out != listing);
  EXPECT_TRUE(runWith({"emoji", "-codes=github,slack", "-completion-list"}).out == names);
  EXPECT_EQ(expected["running_man"], "\U0001F3C3\u200D\u2642\uFE0F");
}

// For each set, every emoji it names, demojized and emojized again with it: the text comes back,
// each emoji having become a name.
TEST(Codes, EachSetGivesItsTextBack) {
  for (std::size_t id = sets::github; id < sets::setCount; ++id) {
    const std::string set(sets::setName(id));
    std::set<std::string> forms;
    for (const auto &[name, emoji] : tableOf(set))
      forms.insert(emoji);
    ASSERT_GT(forms.size(), 1800u) << set;
    std::string text;
    for (const std::string &emoji : forms)
      text += emoji + " ";
    const std::string option = "-codes=" + set;
    const Result names = runWith({"emoji", option.c_str(), "-demojize"}, {}, text);
    EXPECT_TRUE(std::all_of(names.out.begin(), names.out.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << set << ": " << names.out.substr(0, 200);
    const Result back = runWith({"emoji", option.c_str(), "-emojize"}, {}, names.out);
    EXPECT_TRUE(back.out == text) << set;
  }
}

// The aliases file, whatever is in its place: what -aliases writes and its status, and what an
// alias-looking lookup then finds.
TEST(Aliases, Files) {
  Scratch home;
  const std::filesystem::path folder = home.path / "emoji", file = folder / "aliases";
  const std::string config = "XDG_CONFIG_HOME=" + home.path.string();
  const std::string good = "python \U0001F40D\n";
  const struct {
    const char *what;
    std::string content; // a file's, unless `make` makes something else
    void (*make)(const std::filesystem::path &) = nullptr;
    int status;
    std::string listed;
    std::string python = "\U0001F40D\n";
  } cases[] = {
      {"missing", "", [](const auto &) {}, 0, "", ""},
      {"empty", "", nullptr, 0, "", ""},
      {"one alias", good, nullptr, 0, "python \U0001F40D\n"},
      {"no newline at the end", "python \U0001F40D", nullptr, 0, "python \U0001F40D\n"},
      {"comments and blank lines",
       "# mine\n\n  \t\npython\t\U0001F40D   # the snake\nhash #\uFE0F\u20E3 #\n", nullptr, 0,
       "python \U0001F40D\nhash #\uFE0F\u20E3\n"},
      {"emoji in a tone and names of any set",
       "ok \U0001F44C\U0001F3FD\nshipit :rocket:\nplead :pleading_face:\nmine\t:flag-us:\r\n",
       nullptr, 0,
       "ok \U0001F44C\U0001F3FD\nshipit \U0001F680\nplead \U0001F97A\nmine \U0001F1FA\U0001F1F8\n",
       ""},
      {"each kind of bad line",
       "Python \U0001F40D\n" + std::string(65, 'a') +
           " \U0001F40D\nlonely\nx \U0001F40D y\n"
           "x abc\nx :no_such_name:\nx :python:\npython \U0001F40D\npython \U0001F422\n"
           ":y: \U0001F40D\nx \U0001F3FB\n" +
           std::string(64, 'b') + " :smile:\n",
       nullptr, 1,
       "python \U0001F40D\n" + std::string(64, 'b') +
           " \U0001F604\n"
           "line 1: a name of other bytes than a-z, 0-9, _, + and -\n"
           "line 2: a name over 64 bytes\n"
           "line 3: no emoji after the name\n"
           "line 4: more than an emoji after the name\n"
           "line 5: no emoji of the catalogue after the name\n"
           "line 6: a :name: of no set\n"
           "line 7: an alias of an alias\n"
           "line 9: a name that an earlier line has\n"
           "line 10: a name of other bytes than a-z, 0-9, _, + and -\n"
           "line 11: no emoji of the catalogue after the name\n"},
      {"over 1 MiB", good + std::string(1 << 20, '#'), nullptr, 0, "", ""},
      {"binary", std::string("\0\xFF\x01 \xF0\x9F\n\x80\n", 9) + good, nullptr, 1,
       "python \U0001F40D\nline 1: a name of other bytes than a-z, 0-9, _, + and -\n"
       "line 2: a name of other bytes than a-z, 0-9, _, + and -\n"},
      {"a directory", "", [](const auto &path) { std::filesystem::create_directory(path); }, 0, "",
       ""},
      {"a FIFO", "", [](const auto &path) { mkfifo(path.c_str(), 0600); }, 0, "", ""},
      {"a link to one", "",
       [](const auto &path) {
         std::ofstream(path.string() + ".real") << "python \U0001F40D\n";
         std::filesystem::create_symlink(path.string() + ".real", path);
       },
       0, "python \U0001F40D\n"},
  };
  for (const auto &c : cases) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    if (c.make)
      c.make(file);
    else
      std::ofstream(file, std::ios::binary) << c.content;
    const Result listed = runWith({"emoji", "-aliases"}, {config});
    EXPECT_EQ(listed.status, c.status) << c.what;
    EXPECT_TRUE(listed.out == c.listed) << c.what << ": " << listed.out;
    EXPECT_EQ(runWith({"emoji", "python"}, {config}).out, c.python) << c.what;
  }
  // Unreadable: as root every file is readable.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  std::ofstream(file) << good;
  chmod(file.c_str(), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(runWith({"emoji", "-aliases"}, {config}).out, "");
  }
  // Found through HOME where XDG_CONFIG_HOME is unset or relative.
  std::filesystem::create_directories(home.path / ".config" / "emoji");
  std::ofstream(home.path / ".config" / "emoji" / "aliases") << "home \U0001F3E0\n";
  const std::string homeEntry = "HOME=" + home.path.string();
  EXPECT_EQ(runWith({"emoji", "home"}, {homeEntry}).out, "\U0001F3E0\n");
  EXPECT_EQ(runWith({"emoji", "home"}, {"XDG_CONFIG_HOME=emoji", homeEntry}).out, "\U0001F3E0\n");
  EXPECT_EQ(runWith({"emoji", "home"}, {"XDG_CONFIG_HOME=", homeEntry}).out, "\U0001F3E0\n");
  EXPECT_EQ(runWith({"emoji", "home"}, {"HOME=relative"}).status, 1);
}

// Where the aliases count: before every set in lookups, -a, -emojize, the listings and the search;
// never in what -demojize writes.
TEST(Aliases, ComeBeforeEverySet) {
  Scratch home;
  std::filesystem::create_directory(home.path / "emoji");
  std::ofstream(home.path / "emoji" / "aliases") << "smile \U0001F40D\nzz_last :zap:\n";
  const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + home.path.string()};
  EXPECT_EQ(runWith({"emoji", "smile"}, env).out, "\U0001F40D\n");
  EXPECT_EQ(runWith({"emoji", ":zz_last:"}, env).out, "\u26A1\n");
  EXPECT_EQ(runWith({"emoji", "-codes=github", "-a", "z_l"}, env).out, "\u26A1\n");
  EXPECT_EQ(runWith({"emoji", "-emojize", ":smile: :joy:"}, env).out, "\U0001F40D \U0001F602\n");
  EXPECT_EQ(runWith({"emoji", "-demojize", "\U0001F40D \U0001F604"}, env).out, ":snake: :smile:\n");
  const std::string names = runWith({"emoji", "-completion-list"}, env).out;
  EXPECT_EQ(names.substr(0, 21), "smile zz_last +1 -1 1");
  EXPECT_EQ(names.find(" smile "), std::string::npos) << "each name once";
  const std::string
      listing = runWith({"emoji"}, env).out,
      head = "== Supported Emoji ==\n:smile: \U0001F40D\n:zz_last: \u26A1\n:+1: \U0001F44D\n";
  EXPECT_EQ(listing.substr(0, head.size()), head);
  const std::string snake = "\U0001F40D :smile: :snake: snake\n";
  EXPECT_EQ(runWith({"emoji", "-search", "snake"}, env).out.substr(0, snake.size()), snake);
}

} // namespace
