#include "recent.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "files.h"

namespace {

constexpr std::size_t fileRoom = 64 * 1024;
char data[fileRoom];

// The catalogue's sequences by a hash of their bytes, for the files' lines: a look-up each, rather
// than a walk over the catalogue.
constexpr std::size_t slotCount = 4096;
std::uint16_t slots[slotCount];
bool slotsFilled = false;

// From its first and last four bytes and its size, which tell nearly every emoji apart.
std::size_t slotOf(std::string_view sequence) {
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
std::size_t spell(Form form, unsigned tone, char *out) {
  const unsigned tones = form.tones == 0 ? uniformTones(tone) : form.tones;
  return tonedSequence(form.emoji, tones % 8, tones / 8 % 8, out);
}

// A time in decimal, as putDecimal writes a size, past 32 bits too.
char *putTime(char *at, std::int64_t time) {
  char digits[20];
  std::size_t count = 0;
  auto n = static_cast<std::uint64_t>(time > 0 ? time : 0);
  do
    digits[count++] = static_cast<char>('0' + n % 10);
  while ((n /= 10) > 0);
  while (count > 0)
    *at++ = digits[--count];
  return at;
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

// The longest time a line may give: 18 digits, beyond any clock.
constexpr std::size_t timeDigits = 18;

// Adds the picks of the file `recent` after the `count` in `picks`: at most as many as are kept.
std::size_t readPicks(int folder, std::size_t count) {
  std::string_view text, line;
  std::int64_t changed = 0;
  readFile(folder, "recent", data, fileRoom, text, &changed);
  const std::size_t limit = count + recentRoom * pickRoom;
  for (std::int64_t earlier = 0; count < limit && nextLine(text, line);) {
    std::size_t digits = 0;
    std::uint64_t seconds = 0; // past timeDigits, of no use, so its wrapping does no harm
    for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits)
      seconds = seconds * 10 + static_cast<unsigned>(line[digits] - '0');
    const bool timed =
        digits > 0 && digits <= timeDigits && digits < line.size() && line[digits] == ' ';
    std::int64_t time = static_cast<std::int64_t>(seconds);
    const std::size_t from = timed ? digits + 1 : 0;
    Form form = formOf({line.data() + from, line.size() - from}, false);
    if (form.emoji == noEmoji)
      continue;
    if (!timed) {
      // The earlier form: in no tone of its own, newest first, up to the file's last change.
      time = changed - earlier++;
      form.tones = form.tones == untoned ? 0 : form.tones;
    }
    picks[count] = {time, form, static_cast<std::uint16_t>(count)};
    ++count;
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

bool higher(const Score &a, const Score &b) {
  return a.score != b.score ? a.score > b.score : a.latest > b.latest;
}

// Ranks the `count` picks as of `now`: sorts them newest first, keeps the latest pickRoom of each
// emoji, and gives the emoji by frecency in `scores`, the first `picked` picks being kept whatever
// their score; at most recentRoom emoji. The picks of the emoji left out are marked with noEmoji.
std::size_t rank(std::size_t count, std::size_t picked, std::int64_t now) {
  sortStably(picks, picks + count, [](const Pick &a, const Pick &b) { return a.time > b.time; });
  std::fill(std::begin(scoreOf), std::end(scoreOf), noEmoji);
  std::size_t emoji = 0;
  for (std::size_t k = 0; k < count; ++k) {
    Pick &p = picks[k];
    std::uint16_t &at = scoreOf[p.form.emoji];
    if (at == noEmoji) {
      at = static_cast<std::uint16_t>(emoji);
      scores[emoji++] = {p.form.emoji, p.form.tones, 0, 0, p.time, false};
    }
    Score &s = scores[at];
    s.picked = s.picked || p.order < picked;
    if (s.picks == pickRoom) {
      p.form.emoji = noEmoji;
      continue;
    }
    ++s.picks;
    s.score += pickWeight(now > p.time ? now - p.time : 0);
  }
  sortStably(scores, scores + emoji, higher);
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
  // The emoji with its modifiers dropped, and the first and the last of them.
  char bare[maxTonedSize];
  std::size_t size = 0;
  unsigned first = 0, second = 0;
  if (text.empty() || text.size() > maxTonedSize)
    return {noEmoji, 0};
  for (std::size_t i = 0; i < text.size();) {
    if (i + 3 < text.size() && text[i] == '\xF0' && text[i + 1] == '\x9F' &&
        text[i + 2] == '\x8F' && static_cast<unsigned char>(text[i + 3]) - 0xBBu < 5) {
      second = static_cast<unsigned char>(text[i + 3]) - 0xBAu;
      first = first == 0 ? second : first;
      i += 4;
    } else {
      bare[size++] = text[i++];
    }
  }
  std::uint16_t emoji = size > 0 ? emojiOf({bare, size}) : noEmoji;
  // The rare forms the bare look-up misses: a pair's two persons (🫱🏻‍🫲🏿), and with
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

unsigned pickWeight(std::int64_t age) {
  constexpr std::int64_t day = 24 * 60 * 60;
  constexpr struct {
    std::int64_t days;
    unsigned weight;
  } buckets[] = {{4, 100}, {14, 70}, {31, 50}, {90, 30}};
  for (const auto &b : buckets)
    if (age <= b.days * day)
      return b.weight;
  return 10;
}

Recent readRecent(std::int64_t now, bool withPicks) {
  Recent recent;
  const int folder = openFolder(Folder::state, false, true);
  if (folder < 0)
    return recent;
  if (withPicks) {
    recent.count = rank(readPicks(folder, 0), 0, now);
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
  const int folder = openFolder(Folder::state, true, true);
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
    rank(all, count, now);
    // One pick a line, newest first: a time of up to 20 digits, a space, a form and a line's end.
    static char text[pickCount * (20 + 1 + maxTonedSize + 1)];
    char *at = text;
    for (std::size_t k = 0; k < all; ++k)
      if (picks[k].form.emoji != noEmoji) {
        at = putTime(at, picks[k].time);
        *at++ = ' ';
        at += spell(picks[k].form, tone, at);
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

void recentFirst(const Recent &recent, Found *results, const std::uint32_t *ranks,
                 std::size_t count) {
  static std::uint8_t place[emojiCount]; // 1 for the first recent picked twice, 0 for none
  static Found sorted[maxFound];         // off the stack, as the search is
  std::size_t places = 0;
  for (std::size_t r = 0; r < recent.count; ++r)
    if (recent.picks[r] >= 2)
      place[recent.form[r].emoji] = static_cast<std::uint8_t>(++places);
  for (std::size_t start = 0, end; places > 0 && start < count; start = end) {
    for (end = start + 1; end < count && ranks[end] == ranks[start];)
      ++end;
    if (ranks[start] == 0)
      continue;
    // A stable sort by place, the results of no place last: by counting.
    std::size_t at[recentRoom + 2] = {};
    for (std::size_t k = start; k < end; ++k)
      ++at[(place[results[k].emoji] + recentRoom) % (recentRoom + 1) + 1];
    if (at[recentRoom + 1] == end - start)
      continue;
    for (std::size_t r = 1; r <= recentRoom + 1; ++r)
      at[r] += at[r - 1];
    for (std::size_t k = start; k < end; ++k)
      sorted[at[(place[results[k].emoji] + recentRoom) % (recentRoom + 1)]++] = results[k];
    std::copy(sorted, sorted + (end - start), results + start);
  }
  for (std::size_t r = 0; r < recent.count; ++r)
    place[recent.form[r].emoji] = 0;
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

void readTones(std::uint8_t (&tones)[emojiCount]) {
  std::fill(std::begin(tones), std::end(tones), 0);
  const int folder = openFolder(Folder::state, false, true);
  if (folder < 0)
    return;
  readToneFile(folder, tones);
  close(folder);
}

void saveTone(Form chosen) {
  const int folder = openFolder(Folder::state, true, true);
  if (folder < 0)
    return;
  const int lock = lockFolder(folder);
  if (lock >= 0) {
    static std::uint8_t tones[emojiCount];
    std::fill(std::begin(tones), std::end(tones), 0);
    readToneFile(folder, tones);
    tones[chosen.emoji] = chosen.tones;
    static char text[tonedEmojiCount * (maxTonedSize + 1)];
    char *at = text;
    for (std::uint16_t e = 0; e < emojiCount; ++e)
      if (tones[e] != 0) {
        at += spell({e, tones[e]}, 0, at);
        *at++ = '\n';
      }
    writeFile(folder, "tones", {text, static_cast<std::size_t>(at - text)});
    close(lock);
  }
  close(folder);
}
