#include "recent.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "files.h"
#include "text.h"

namespace {

constexpr std::size_t fileRoom = 64 * 1024;
// And a line's end after the text, where a scan stops, and room for a read of eight bytes there.
char data[fileRoom + 8];

// The catalogue's sequences by a hash of their bytes, for the files' lines: a look-up each, rather
// than a walk over the catalogue.
constexpr std::size_t slotCount = 4096;
std::uint16_t slots[slotCount];
bool slotsFilled = false;

// From its first and last four bytes and its size, which tell nearly every emoji apart.
[[gnu::always_inline]] inline std::size_t slotOf(std::string_view sequence) {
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

// The emoji whose fully-qualified sequence without a tone is exactly `text`, or noEmoji.
std::uint16_t emojiOf(std::string_view text) {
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
  for (std::size_t at = slotOf(text); slots[at] != noEmoji; at = (at + 1) % slotCount)
    if (emojiSequence(slots[at]) == text)
      return slots[at];
  return noEmoji;
}

// The lines of a file, one at a time.
bool nextLine(std::string_view &text, std::string_view &line) {
  if (text.empty())
    return false;
  const std::size_t end = text.find('\n');
  line = {text.data(), end == text.npos ? text.size() : end};
  text.remove_prefix(end == text.npos ? text.size() : end + 1);
  return true;
}

// A form as a line spells it.
std::size_t spell(Form form, char *out) {
  return tonedSequence(form.emoji, form.tones % 8, form.tones / 8 % 8, out);
}

// Sorts [first, last) by `before`, keeping the order of equals: by insertion, small where the
// sorting is rare and the items few, and quick where they come nearly in order, as a file's do.
template <class T, class Before> void sortStably(T *first, T *last, Before before) {
  for (T *at = first + (first != last); at < last; ++at) {
    const T item = *at;
    T *to = at;
    for (; to > first && before(item, to[-1]); --to)
      *to = to[-1];
    *to = item;
  }
}

struct Pick {
  std::int64_t time;
  Form form;
  std::uint16_t order; // among the picks saved, then in the file
};
// What a save can hold: every pick kept, and a pick for each mark.
constexpr std::size_t pickCount = recentRoom * pickRoom + recentRoom;
Pick picks[pickCount];

// The number that the eight bytes at `at` write in decimal, where they are all digits; else more
// than 99999999. A time's digits are most of a file, and eight at once cost what two do one by one:
// the bytes are checked and summed in one word, the sum in three multiplications.
std::uint64_t eightDigits(const char *at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  constexpr std::uint64_t zeros = 0x3030303030303030, high = 0xF0F0F0F0F0F0F0F0;
  // Each byte from 0x30 to 0x39, so that adding 6 carries into no other.
  if ((word & high) != zeros || ((word + 0x0606060606060606) & high) != zeros)
    return UINT64_MAX;
  word -= zeros;
  word = word * 10 + (word >> 8); // each pair of digits as a number, in the first byte of the pair
  constexpr std::uint64_t pairs = 0x000000FF000000FF;
  return (((word & pairs) * (100 + (1000000ull << 32))) +
          (((word >> 16) & pairs) * (1 + (10000ull << 32)))) >>
             32 &
         0xFFFFFFFF;
}

// The latest time a line may give (in 2106): within 32 bits, which a 32-bit system writes in
// decimal without dividing in 64 bits.
constexpr std::uint64_t lastTime = UINT32_MAX;
constexpr long lastDigits = 10;

// Adds the picks of the file `recent` after the `count` in `picks`: at most as many as are kept.
std::size_t readPicks(int folder, std::size_t count) {
  std::string_view text;
  std::int64_t changed = 0;
  readFile(folder, "recent", data, fileRoom, text, &changed);
  data[text.size()] = '\n';
  const std::size_t limit = count + recentRoom * pickRoom;
  // One pass over the bytes, a line at a time: a form, up to a space or the line's end; then each
  // time after a space. A line with anything else is passed over whole.
  const char *at = data, *const end = at + text.size();
  for (std::int64_t earlier = 0; at < end && count < limit; ++at) {
    const char *const start = at;
    while (*at != ' ' && *at != '\n')
      ++at;
    Form form = formOf({start, static_cast<std::size_t>(at - start)}, false);
    const std::size_t first = count;
    bool good = form.emoji != noEmoji;
    if (good && *at == '\n') {
      // The earlier form: in no tone of its own, newest first, up to the file's last change.
      form.tones = form.tones == untoned ? 0 : form.tones;
      picks[count] = {changed - earlier++, form, static_cast<std::uint16_t>(count)};
      ++count;
    }
    while (*at == ' ') {
      const char *const digits = ++at;
      std::uint64_t time = 0; // past lastTime's digits, of no use, so its wrapping does no harm
      for (std::uint64_t eight; (eight = eightDigits(at)) <= 99999999; at += 8)
        time = time * 100000000 + eight;
      while (static_cast<unsigned char>(*at - '0') < 10)
        time = time * 10 + static_cast<unsigned>(*at++ - '0');
      good = good && at > digits && at - digits <= lastDigits && time <= lastTime &&
             (*at == ' ' || *at == '\n');
      if (good && count < limit)
        picks[count] = {static_cast<std::int64_t>(time), form, static_cast<std::uint16_t>(count)},
        ++count;
    }
    count = good ? count : first;
    while (*at != '\n')
      ++at;
  }
  return count;
}

struct Score {
  std::uint16_t emoji;
  std::uint8_t tones; // of the latest pick
  std::uint8_t picks;
  unsigned score;
  std::int64_t latest;
  bool picked; // in the save at hand: kept whatever its score
};
Score scores[pickCount];

std::uint16_t scoreOf[emojiCount]; // where each emoji's score is, while ranking

// Ranks the `count` picks as of `now`: keeps the latest pickRoom of each emoji, and gives the emoji
// by frecency in `scores`, the first `picked` picks being kept whatever their score; at most
// recentRoom emoji. Where `sorted`, or where an emoji has more picks than are kept, the picks are
// first put newest first (a file that the picker wrote holds no more, and needs no sorting); the
// picks then left out are marked with noEmoji.
std::size_t rank(std::size_t count, std::size_t picked, std::int64_t now, bool sorted) {
  if (sorted)
    sortStably(picks, picks + count, [](const Pick &a, const Pick &b) { return a.time > b.time; });
  std::fill(std::begin(scoreOf), std::end(scoreOf), noEmoji);
  std::size_t emoji = 0;
  for (std::size_t k = 0, at = 0; k < count; ++k) {
    Pick &p = picks[k];
    // A run of one emoji's picks (a line's) is found once.
    if (k == 0 || p.form.emoji != picks[k - 1].form.emoji) {
      if (scoreOf[p.form.emoji] == noEmoji) {
        scoreOf[p.form.emoji] = static_cast<std::uint16_t>(emoji);
        scores[emoji++] = {p.form.emoji, p.form.tones, 0, 0, p.time, false};
      }
      at = scoreOf[p.form.emoji];
    }
    Score &s = scores[at];
    if (s.picks == pickRoom && !sorted)
      return rank(count, picked, now, true);
    s.picked = s.picked || p.order < picked;
    if (s.picks == pickRoom) {
      p.form.emoji = noEmoji;
      continue;
    }
    ++s.picks;
    s.score += pickWeight(now > p.time ? now - p.time : 0);
    if (p.time > s.latest)
      s.latest = p.time, s.tones = p.form.tones;
  }
  sortStably(scores, scores + emoji, [](const Score &a, const Score &b) {
    return a.score != b.score ? a.score > b.score : a.latest > b.latest;
  });
  // The emoji picked now stay, in the room that the others' lowest would have taken.
  std::size_t kept = 0, others = recentRoom;
  for (std::size_t k = 0; k < emoji; ++k)
    others -= scores[k].picked;
  for (std::size_t k = 0; k < emoji; ++k)
    if (scores[k].picked || (others > 0 && others--))
      scores[kept++] = scores[k];
    else
      scoreOf[scores[k].emoji] = noEmoji;
  for (std::size_t k = 0; k < count; ++k)
    if (picks[k].form.emoji != noEmoji && scoreOf[picks[k].form.emoji] == noEmoji)
      picks[k].form.emoji = noEmoji;
  return kept;
}

} // namespace

Form formOf(std::string_view text, bool loose) {
  // The emoji with its modifiers dropped, the first and the last of them, and where the first was.
  char bare[maxTonedSize + 3];
  std::size_t size = 0, firstAt = 0;
  unsigned first = 0, second = 0;
  if (text.empty() || text.size() > maxTonedSize)
    return {noEmoji, 0};
  for (std::size_t i = 0; i < text.size();) {
    if (i + 3 < text.size() && text[i] == '\xF0' && text[i + 1] == '\x9F' &&
        text[i + 2] == '\x8F' && static_cast<unsigned char>(text[i + 3]) - 0xBBu < 5) {
      second = static_cast<unsigned char>(text[i + 3]) - 0xBAu;
      firstAt = first == 0 ? size : firstAt;
      first = first == 0 ? second : first;
      i += 4;
    } else {
      bare[size++] = text[i++];
    }
  }
  std::uint16_t emoji = size > 0 ? emojiOf({bare, size}) : noEmoji;
  // A modifier takes the place of the U+FE0F that the emoji has without it (☝️, ☝🏽).
  if (emoji == noEmoji && first != 0) {
    std::memmove(bare + firstAt + 3, bare + firstAt, size - firstAt);
    std::memcpy(bare + firstAt, "\xEF\xB8\x8F", 3);
    emoji = emojiOf({bare, size + 3});
  }
  // The rare forms these look-ups miss: a pair's two persons (🫱🏻‍🫲🏿), and with
  // `loose` a form without U+FE0F.
  if (emoji == noEmoji && first != 0)
    emoji = findToned(text, first, second);
  else if (emoji == noEmoji && loose)
    emoji = findSequence(text);
  if (emoji == noEmoji || (first != 0 && !takesTone(emoji)))
    return {noEmoji, 0};
  if (first == 0)
    return {emoji, untoned};
  char toned[maxTonedSize];
  const std::size_t tonedSize = tonedSequence(emoji, first, second, toned);
  if (!loose && std::string_view(toned, tonedSize) != text)
    return {noEmoji, 0};
  return {emoji, static_cast<std::uint8_t>(first + 8 * second)};
}

namespace {

// The `tones` file's forms into `tones`.
void readToneFile(int folder, std::uint8_t (&tones)[emojiCount]) {
  std::string_view text, line;
  readFile(folder, "tones", data, fileRoom, text);
  while (nextLine(text, line)) {
    const Form form = formOf(line, false);
    if (form.emoji != noEmoji && takesTone(form.emoji))
      tones[form.emoji] = form.tones;
  }
}

} // namespace

Recent readRecent(std::int64_t now, bool withPicks, std::uint8_t (*tones)[emojiCount]) {
  Recent recent;
  if (tones != nullptr)
    std::fill(std::begin(*tones), std::end(*tones), 0);
  const int folder = openFolder(Folder::state, false, Trust::alone);
  if (folder < 0)
    return recent;
  if (tones != nullptr)
    readToneFile(folder, *tones);
  if (withPicks) {
    recent.count = rank(readPicks(folder, 0), 0, now, false);
    for (std::size_t k = 0; k < recent.count; ++k) {
      recent.form[k] = {scores[k].emoji, scores[k].tones};
      recent.picks[k] = scores[k].picks;
    }
  }
  std::string_view tone;
  readFile(folder, "tone", data, fileRoom, tone);
  if ((tone.size() == 1 || (tone.size() == 2 && tone[1] == '\n')) && tone[0] >= '0' &&
      tone[0] <= '5')
    recent.tone = static_cast<unsigned>(tone[0] - '0');
  close(folder);
  return recent;
}

void saveRecent(const Form *picked, std::size_t count, unsigned tone, std::int64_t now,
                bool withPicks) {
  const int folder = openFolder(Folder::state, true, Trust::alone);
  if (folder < 0)
    return;
  // Held from the read to the last rename, so that a picker saving at the same time reads what
  // this one wrote, and no pick is lost.
  const int lock = lockFolder(folder);
  if (lock >= 0 && withPicks) {
    count = count < recentRoom ? count : recentRoom;
    for (std::size_t k = 0; k < count; ++k)
      picks[k] = {now, picked[k], static_cast<std::uint16_t>(k)};
    const std::size_t all = readPicks(folder, count);
    rank(all, count, now, true);
    // A line a form, by its latest pick, newest first: the form, then the time of each of its
    // picks, newest first, each after a space. The picks of the earlier form take the tone.
    for (std::size_t k = 0; k < all; ++k) {
      Form &f = picks[k].form;
      f.tones = f.tones != 0 ? f.tones : takesTone(f.emoji) ? uniformTones(tone) : untoned;
    }
    static char text[pickCount * (maxTonedSize + 1 + 20 + 1)];
    char *at = text;
    for (std::size_t k = 0; k < all; ++k) {
      const Form form = picks[k].form;
      if (form.emoji == noEmoji)
        continue;
      at += spell(form, at);
      for (std::size_t j = k; j < all; ++j)
        if (picks[j].form.emoji == form.emoji && picks[j].form.tones == form.tones) {
          *at++ = ' ';
          at = putDecimal(
              at, static_cast<std::size_t>(std::clamp<std::int64_t>(picks[j].time, 0, lastTime)));
          picks[j].form.emoji = noEmoji;
        }
      *at++ = '\n';
    }
    writeFile(folder, "recent", {text, static_cast<std::size_t>(at - text)});
  }
  if (lock >= 0) {
    const char digit[] = {static_cast<char>('0' + tone), '\n'};
    writeFile(folder, "tone", {digit, 2});
    close(lock);
  }
  close(folder);
}

namespace {

std::uint8_t place[emojiCount]; // 1 for the first recent picked twice, 0 for none

// By place, the results of none last (place 0 less 1, the most).
bool placedFirst(const Found &a, const Found &b) {
  return place[a.emoji] - 1u < place[b.emoji] - 1u;
}

} // namespace

void recentFirst(const Recent &recent, Found *results, const std::uint32_t *ranks,
                 std::size_t count) {
  std::size_t places = 0;
  for (std::size_t r = 0; r < recent.count; ++r)
    if (recent.picks[r] >= 2)
      place[recent.form[r].emoji] = static_cast<std::uint8_t>(++places);
  // Within each run of a rank: a recent moves ahead of the others of its run only, which are few
  // where it matters.
  for (std::size_t start = 0, end; places > 0 && start < count; start = end) {
    for (end = start + 1; end < count && ranks[end] == ranks[start];)
      ++end;
    if (ranks[start] != 0)
      sortStably(results + start, results + end,
                 [](const Found &a, const Found &b) { return placedFirst(a, b); });
  }
  for (std::size_t r = 0; r < recent.count; ++r)
    place[recent.form[r].emoji] = 0;
}

void saveTone(Form chosen) {
  const int folder = openFolder(Folder::state, true, Trust::alone);
  if (folder < 0)
    return;
  const int lock = lockFolder(folder, false);
  if (lock >= 0) {
    static std::uint8_t tones[emojiCount];
    std::fill(std::begin(tones), std::end(tones), 0);
    readToneFile(folder, tones);
    tones[chosen.emoji] = chosen.tones;
    static char text[tonedEmojiCount * (maxTonedSize + 1)];
    char *at = text;
    for (std::uint16_t e = 0; e < emojiCount; ++e)
      if (tones[e] != 0) {
        at += spell({e, tones[e]}, at);
        *at++ = '\n';
      }
    writeFile(folder, "tones", {text, static_cast<std::size_t>(at - text)});
    close(lock);
  }
  close(folder);
}
