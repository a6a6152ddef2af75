#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cli/run.h"
#include "lang/format.h"
#include "lang/locale.h"

// The data files are the build's own, in share/emoji/ beside the test executable's folder, where
// lang::open finds them as it does for an installed tool.

namespace {

// The context is the std::string named in the Drain, so the pieces of one stream join up in the
// order they are written.
bool capture(void *context, std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces)
    static_cast<std::string *>(context)->append(piece);
  return true;
}

// Zero bytes read, so a run that asks for input finds none.
long noInput(void *, char *, std::size_t) { return 0; }

struct Result {
  int status;
  std::string out, err;
  // Without a newline find gives npos and substr then returns the whole output, so empty output
  // gives an empty first line.
  std::string first() const { return out.substr(0, out.find('\n')); }
};

Result runWith(std::vector<const char *> args, std::vector<const char *> environment = {}) {
  Result r;
  // The drains hold pointers into r, so r must stay in place until run returns.
  const Drain toOut{capture, &r.out}, toErr{capture, &r.err};
  Output out{&toOut}, err{&toErr};
  Input in{noInput};
  // The environment carries no count and is ended by a null pointer; the arguments go with their
  // count and need none.
  environment.push_back(nullptr);
  r.status = run(static_cast<int>(args.size()), args.data(), in, out, err, environment.data());
  return r;
}

// The length returned by lang::fallbacks bounds the string, so nothing here relies on a
// terminating zero in the buffer.
std::string fallbacks(const char *name) {
  char out[256];
  return {out, lang::fallbacks(name, out, sizeof out)};
}

TEST(Languages, ProbesFindTheirEmojiFirst) {
  const struct {
    const char *language;
    std::vector<const char *> query;
    const char *first; // the start of the first result line
  } probes[] = {
      {"de", {"daumen", "hoch"}, "\U0001F44D "}, {"de", {"herz"}, "\u2764\uFE0F "},
      {"fr", {"cœur"}, "\u2764\uFE0F "},         {"fr", {"coeur"}, "\u2764\uFE0F "},
      {"es", {"corazón"}, "\u2764\uFE0F "},      {"es", {"corazon"}, "\u2764\uFE0F "},
      {"ru", {"сердце"}, "\u2764\uFE0F "},       {"pt_BR", {"coração"}, "\u2764\uFE0F "},
      {"de", {"thumbs"}, "\U0001F44D "}, // English words always match too
  };
  for (const auto &p : probes) {
    std::vector<const char *> args = {"emoji", "-search"};
    args.insert(args.end(), p.query.begin(), p.query.end());
    // A named string, because args keeps only its c_str() and runWith reads that later.
    const std::string value = std::string("-lang=") + p.language;
    args.push_back(value.c_str());
    const Result r = runWith(args);
    EXPECT_EQ(r.status, 0) << p.language << " " << p.query[0];
    // The expected text ends with a space, so a toned thumbs up, whose tone follows the same first
    // code point, would not pass for the plain one.
    EXPECT_TRUE(r.first().starts_with(p.first))
        << p.language << " " << p.query[0] << ": " << r.first();
  }
  // Japanese and Chinese: a heart, a laughing face, where the query begins a keyword.
  EXPECT_NE(runWith({"emoji", "-lang=ja", "-search", "ハート"}).first().find("ハート"),
            std::string::npos);
  EXPECT_TRUE(runWith({"emoji", "-lang=zh", "-search", "笑"}).first().starts_with("\U0001F604 "));
  EXPECT_EQ(runWith({"emoji", "-lang=en_GB", "-search", "heart"}).out,
            runWith({"emoji", "-search", "heart"}).out);
}

// Every language that names an emoji new in Emoji 18.0 (which emojilib has no keywords for) finds
// it by that name and by its first keyword, as its rows give them.
TEST(Languages, FindTheEmojiNewIn18ByNameAndKeyword) {
  const std::vector<std::string> added = {"1FAEB", "1FAF9", "1FAFA", "1FACC", "1FADD",
                                          "1F6D9", "1FA8B", "1FA8C", "1FA8D"};
  std::size_t languages = 0, checked = 0;
  for (const auto &file : std::filesystem::directory_iterator(LANG_DIR "/rows")) {
    const std::string option = "-lang=" + file.path().stem().string();
    std::ifstream rows(file.path());
    bool named = false;
    for (std::string line; std::getline(rows, line);) {
      const auto tab = line.find('\t');
      if (line.starts_with("#") ||
          std::find(added.begin(), added.end(), line.substr(0, tab)) == added.end())
        continue;
      const auto second = line.find('\t', tab + 1), third = line.find('\t', second + 1);
      const std::string emoji = line.substr(tab + 1, second - tab - 1) + " ";
      const std::string name = line.substr(second + 1, third - second - 1);
      const std::string keyword = line.substr(third + 1, line.find(" | ", third) - third - 1);
      for (const std::string &query : {name, keyword}) {
        if (query.empty())
          continue;
        const Result r = runWith({"emoji", option.c_str(), "-search", query.c_str()});
        EXPECT_TRUE(r.out.starts_with(emoji) || r.out.find("\n" + emoji) != std::string::npos)
            << option << " " << query;
        ++checked;
      }
      named = true;
    }
    languages += named;
  }
  EXPECT_GT(languages, 90u);
  EXPECT_GT(checked, 1500u);
}

// Words match in the languages of the list, while the name comes from the first one that has it.
// With LANGUAGE=fr:de the German "daumen hoch" finds the emoji and the line shows its French name.
TEST(Languages, ResultLinesShowTheFirstLanguageThatNamesTheEmoji) {
  EXPECT_EQ(runWith({"emoji", "-search", "daumen", "hoch", "-lang=de"}).first(),
            "\U0001F44D :+1: :thumbsup: Daumen hoch");
  // A toned form: its tone's name in the language too.
  EXPECT_EQ(runWith({"emoji", "-tone=3", "-search", "daumen", "hoch", "-lang=de"}).first(),
            "\U0001F44D\U0001F3FD :+1: :thumbsup: Daumen hoch: mittlere Hautfarbe");
  // French names, German words.
  EXPECT_EQ(runWith({"emoji", "-search", "daumen", "hoch"}, {"LANG=de_DE.UTF-8", "LANGUAGE=fr:de"})
                .first(),
            "\U0001F44D :+1: :thumbsup: pouce vers le haut");
  // English first in the list: English names, German words still.
  EXPECT_EQ(runWith({"emoji", "-search", "daumen", "hoch"}, {"LANG=de_DE.UTF-8", "LANGUAGE=en:de"})
                .first(),
            "\U0001F44D :+1: :thumbsup: thumbs up");
}

// The chain runs from the most particular name to the most general, parted by spaces. Codeset and
// most modifiers drop out, but @latin becomes a script: sr_RS@latin gives sr_Latn_RS and sr_Latn,
// without plain sr. In the same way zh_TW ends at zh_Hant, where zh_CN ends at zh. C, POSIX, an
// empty name and names with path parts give an empty chain.
TEST(Languages, Fallbacks) {
  const struct {
    const char *name, *chain;
  } cases[] = {
      {"de_DE.UTF-8@euro", "de_DE de"},
      {"de-AT", "de_AT de"},
      {"DE_de", "de_DE de"},
      {"pt_BR", "pt_BR pt"},
      {"pt_AO", "pt_AO pt_PT pt"},
      {"es_MX", "es_MX es_419 es"},
      {"zh_TW", "zh_TW zh_Hant_TW zh_Hant"},
      {"zh_HK.UTF-8", "zh_HK zh_Hant_HK zh_Hant"},
      {"zh_Hant_MO", "zh_Hant_MO zh_Hant_HK zh_Hant"},
      {"zh_CN", "zh_CN zh"},
      {"sr_RS@latin", "sr_Latn_RS sr_Latn"},
      {"sr_RS", "sr_RS sr"},
      {"ca_ES@valencia", "ca_ES_valencia ca_ES ca"},
      {"nb_NO", "nb_NO nb no"},
      {"en_GB", "en"},
      {"en", "en"},
      {"C", ""},
      {"C.UTF-8", ""},
      {"POSIX", ""},
      {"", ""},
      {"../../etc/passwd", ""},
      {"de_DE/..", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(fallbacks(c.name), c.chain) << c.name;
}

TEST(Languages, Environment) {
  const std::string english = runWith({"emoji", "-search", "thumbs", "up"}).first();
  const std::string german = "\U0001F44D :+1: :thumbsup: Daumen hoch";
  const std::string french = "\U0001F44D :+1: :thumbsup: pouce vers le haut";
  const struct {
    std::vector<const char *> environment;
    std::string first;
  } cases[] = {
      {{}, english},
      {{"LANG=de_DE.UTF-8"}, german},
      {{"LANG=de"}, german},
      {{"LC_ALL=C", "LANG=de_DE.UTF-8"}, english},
      {{"LC_ALL=", "LC_MESSAGES=fr_FR.UTF-8", "LANG=de_DE.UTF-8"}, french},
      {{"LC_ALL=fr_CA.UTF-8", "LC_MESSAGES=de_DE.UTF-8"}, french},
      {{"LANG=de_DE.UTF-8", "LANGUAGE=fr"}, french},
      {{"LANG=de_DE.UTF-8", "LANGUAGE="}, german},
      {{"LANG=C", "LANGUAGE=fr"}, english},
      {{"LANG=C.UTF-8", "LANGUAGE=de"}, english},
      {{"LANG=POSIX", "LANGUAGE=de"}, english},
      {{"LC_ALL=C@euro", "LANGUAGE=de"}, english},
      {{"LANG=en_US.UTF-8", "LANGUAGE=de"}, german}, // an English locale still takes LANGUAGE
      {{"LANGUAGE=de"}, english},                    // no locale at all
      {{"LANG=xx_YY.UTF-8"}, english},
      {{"LANG=fr_FR.UTF-8", "LANGUAGE=xx:de:fr"}, german},
      {{"LANG=en_US.UTF-8", "LANGUAGE=en_GB:de"}, english},
      // Only LANGUAGE is a list: a locale with a colon names no language.
      {{"LANG=fr_FR:de_DE"}, english},
      {{"LC_ALL=de_DE:fr_FR", "LANG=fr_FR.UTF-8"}, english},
      {{"LANG=fr_FR:de_DE", "LANGUAGE=de"}, german},
  };
  for (const auto &c : cases) {
    std::string label;
    for (const char *v : c.environment)
      label += std::string(v) + " ";
    const Result r = runWith({"emoji", "-search", "thumbs", "up"}, c.environment);
    EXPECT_EQ(r.first(), c.first) << label;
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_EQ(r.err, "") << label;
  }
}

TEST(Languages, LangOption) {
  const std::string french = "\U0001F44D :+1: :thumbsup: pouce vers le haut";
  EXPECT_EQ(runWith({"emoji", "-lang=fr", "-search", "+1"}, {"LANG=de_DE.UTF-8"}).first(), french);
  EXPECT_EQ(runWith({"emoji", "-lang=de", "-search", "+1", "-lang=fr"}).first(), french);
  EXPECT_EQ(runWith({"emoji", "-lang=fr_FR.UTF-8", "-search", "+1"}).first(), french);
  EXPECT_EQ(runWith({"emoji", "-lang=en", "-search", "+1"}, {"LANG=fr_FR.UTF-8"}).first(),
            "\U0001F44D :+1: :thumbsup: thumbs up");
  // A lookup ignores the language, but not a bad value.
  EXPECT_EQ(runWith({"emoji", "-lang=fr", "smile"}).out, "\U0001F604\n");
  for (const char *value : {"xx", "", "C", "de/../fr", "-lang=de"}) {
    const std::string arg = std::string("-lang=") + value;
    for (std::vector<const char *> args :
         {std::vector<const char *>{"emoji", "-search", "herz", arg.c_str()},
          {"emoji", arg.c_str(), "smile"},
          {"emoji", "-completion-list", arg.c_str()}}) {
      const Result r = runWith(args);
      EXPECT_EQ(r.status, 2) << arg;
      EXPECT_EQ(r.out, "") << arg;
      EXPECT_EQ(r.err, "emoji: " + arg + ": no language data for " + value + "\n");
    }
  }
  // The value reaches a terminal: each control (C0, DEL, C1) and each byte of no well-formed
  // character is shown as "?", and a long one is cut to 128 bytes, never inside a character.
  const std::string a126(126, 'a');
  const struct {
    std::string value, shown;
  } shown[] = {
      {"x\ny\x1b[2J", "x?y?[2J"},
      {"\xc2\x9b"
       "2J\xc2\x9d"
       "52;c;aGk=\xc2\x9c",
       "?2J?52;c;aGk=?"},
      {"\x7f\xff\xc3(\xed\xa0\x80\xe2\x82é😀", "\?\?\?(?????é😀"},
      {"\x9b[31m\xe0\x80\xaf\xf4\x90\x80\x80", "?[31m???????"},
      {a126 + "éb", a126 + "é"},
      {a126 + "aé", a126 + "a"},
      {a126 + "😀", a126},
      {std::string(200, '\x9b'), std::string(128, '?')},
  };
  for (const auto &c : shown) {
    const std::string arg = "-lang=" + c.value;
    EXPECT_EQ(runWith({"emoji", arg.c_str(), "-search", "a"}).err,
              "emoji: -lang=" + c.shown + ": no language data for " + c.shown + "\n");
  }
  // The last one holds, even after a bad one; a bare -lang is a plain word.
  EXPECT_EQ(runWith({"emoji", "-lang=xx", "-search", "+1", "-lang=fr"}).status, 0);
  EXPECT_EQ(runWith({"emoji", "-lang", "-search", "pleading"}).status, 1);
}

// A damaged file: every kind is refused when opened.
class DataFiles : public ::testing::Test {
protected:
  std::string dir, share, good;
  void SetUp() override {
    char path[] = "/tmp/emoji-lang-XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    dir = path;
    char exe[4096];
    const ssize_t size = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(size, 0);
    share.assign(exe, static_cast<std::size_t>(size));
    share = share.substr(0, share.rfind('/')) + "/../share/emoji/";
    good = built("de");
    ASSERT_GT(good.size(), 1000u);
    // A run that waits where it should refuse fails here rather than hanging.
    alarm(60);
  }
  void TearDown() override {
    alarm(0);
    std::system(("rm -rf " + dir).c_str());
  }
  std::string built(const std::string &locale) const {
    std::ifstream in(share + locale + ".lang", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool opens(const std::string &bytes) {
    std::ofstream(dir + "/de.lang", std::ios::binary) << bytes;
    lang::Language language;
    return lang::open("de", language, dir.c_str());
  }
  static void fixChecksum(std::string &bytes) {
    auto *data = reinterpret_cast<unsigned char *>(bytes.data());
    const std::uint64_t sum = lang::format::checksum(data, bytes.size());
    lang::format::write32(data + lang::format::checksumAt, static_cast<std::uint32_t>(sum));
    lang::format::write32(data + lang::format::checksumAt + 4,
                          static_cast<std::uint32_t>(sum >> 32));
  }
};

TEST_F(DataFiles, DamagedFilesAreRefused) {
  EXPECT_TRUE(opens(good));
  EXPECT_FALSE(opens(""));
  EXPECT_FALSE(opens(good.substr(0, good.size() / 2)));
  EXPECT_FALSE(opens(good.substr(0, good.size() - 8)));
  EXPECT_FALSE(opens(good + std::string(8, '\0')));
  EXPECT_FALSE(opens(good + std::string(lang::format::maxSize, '\0')));
  for (std::size_t at : {std::size_t{0}, std::size_t{8}, std::size_t{16}, std::size_t{44},
                         good.size() / 2, good.size() - 40}) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x10);
    EXPECT_FALSE(opens(bad)) << "a bit changed at " << at;
  }
  // Another language's file under this one's name.
  EXPECT_FALSE(opens(built("fr")));
}

TEST_F(DataFiles, OnlyARegularFileIsRead) {
  // Each in the place of fr.lang; a FIFO or a device would block a plain open, or never end.
  const std::string path = dir + "/fr.lang";
  const struct {
    const char *what;
    std::function<int()> make;
  } cases[] = {
      {"missing", [] { return 0; }},
      {"a folder", [&] { return mkdir(path.c_str(), 0700); }},
      {"a FIFO", [&] { return mkfifo(path.c_str(), 0600); }},
      {"a device", [&] { return symlink("/dev/zero", path.c_str()); }},
      {"a terminal", [&] { return symlink("/dev/tty", path.c_str()); }},
  };
  for (const auto &c : cases) {
    std::filesystem::remove(path);
    ASSERT_EQ(c.make(), 0) << c.what;
    lang::Language language;
    EXPECT_FALSE(lang::open("fr", language, dir.c_str())) << c.what;
  }
  // A link to a sound file is that file.
  std::filesystem::remove(path);
  std::ofstream(dir + "/real", std::ios::binary) << built("fr");
  ASSERT_EQ(symlink("real", path.c_str()), 0);
  lang::Language language;
  EXPECT_TRUE(lang::open("fr", language, dir.c_str()));
}

TEST_F(DataFiles, AFileRewrittenInPlaceIsReadWholeOrRefused) {
  // Emptied and written back through the same inode, as cp does, again and again while it is
  // opened and searched: a mapping would end the process (SIGBUS) where the file shrank.
  const std::string path = dir + "/de.lang";
  std::ofstream(path, std::ios::binary) << good;
  const pid_t parent = getpid(), writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    while (getppid() == parent) { // until killed, or the test's process is gone

      const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
      for (std::size_t at = 0; fd >= 0 && at < good.size(); at += 4096)
        if (write(fd, good.data() + at, std::min<std::size_t>(4096, good.size() - at)) < 0)
          break;
      close(fd);
    }
    _exit(0);
  }
  for (int i = 0; i < 2000; ++i) {
    lang::Languages languages;
    if (!lang::open("de", languages.list[0], dir.c_str()))
      continue; // a changing file fails its checks: English
    languages.count = 1;
    EmojiSet begin, equal, inNames, meant;
    for (const char *word : {"herz", "daumen", "z"})
      lang::matchWord(languages, word, begin, equal, inNames, meant);
    EXPECT_EQ(lang::name(languages, 0), "grinsendes Gesicht");
    for (std::size_t k = 1; k < emojiCount; ++k)
      lang::name(languages, k);
    EXPECT_FALSE(lang::failedInUse(languages));
    lang::close(languages.list[0]);
  }
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
}

TEST_F(DataFiles, AFileThatFailsInUseGivesNothing) {
  // Sections that pass the checks when opened but point outside the file in use: its first word
  // record claims 255 bytes past the end, each name start past the names.
  std::string bad = good;
  auto *data = reinterpret_cast<unsigned char *>(bad.data());
  const std::uint32_t words = lang::format::read32(data + lang::format::wordsAt);
  const std::uint32_t nameStarts = lang::format::read32(data + lang::format::nameStartsAt);
  for (std::size_t b = 0;
       b * 4 < lang::format::read32(data + lang::format::wordStartsAt) - nameStarts; ++b)
    lang::format::write32(data + nameStarts + 4 * b, 0x7FFFFFF0);
  lang::format::write32(data + lang::format::wordsEndAt, words + 4);
  fixChecksum(bad);
  lang::Languages languages;
  ASSERT_TRUE(lang::fromMemory(data, bad.size(), "de", languages.list[0]));
  languages.count = 1;
  EmojiSet begin, equal, inNames, meant;
  lang::matchWord(languages, "herz", begin, equal, inNames, meant);
  EXPECT_TRUE(lang::failedInUse(languages));
  EXPECT_FALSE(lang::failedInUse(languages));
  EXPECT_EQ(lang::name(languages, 0), "");
  EXPECT_FALSE(lang::failedInUse(languages)); // failed already: no longer read
  EXPECT_EQ(begin, EmojiSet{});
}

TEST_F(DataFiles, ANameUnfitForATerminalFailsTheFile) {
  // The start of the first emoji's name ("grinsendes Gesicht") replaced, the checksum made right.
  const auto *data = reinterpret_cast<const unsigned char *>(good.data());
  const std::size_t name =
      lang::format::read32(data + lang::format::nameTextAt) +
      lang::format::read32(data + lang::format::read32(data + lang::format::nameStartsAt));
  for (const std::string bad : {"\x9b", "\xc2\x9b", "\xc2\x85", "\x1b", "\x7f", "\xff",
                                "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80", "\xe2\x82"}) {
    std::string file = good;
    file.replace(name, bad.size(), bad);
    fixChecksum(file);
    lang::Languages languages;
    ASSERT_TRUE(lang::fromMemory(reinterpret_cast<const unsigned char *>(file.data()), file.size(),
                                 "de", languages.list[0]));
    languages.count = 1;
    EXPECT_EQ(lang::name(languages, 0), "") << bad;
    EXPECT_TRUE(lang::failedInUse(languages)) << bad;
    // Failed as a whole: no other name, no word.
    EXPECT_EQ(lang::name(languages, 1), "") << bad;
  }
}

} // namespace
