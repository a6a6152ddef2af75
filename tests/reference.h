#pragma once

// The two filters written as plainly as their rules, over a whole text at once: the known answers
// that the streaming filters are checked against, in the tests and in the fuzzer.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "codemap/codemap.h"

namespace reference {

// `tone` 0 to 5: the skin tone of every emoji that takes one, unless Slack's ":skin-tone-N:"
// (N 2 to 6) follows its shortcode.
inline std::string emojize(std::string_view text, unsigned tone = 0) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = text.find(':', at);
    const std::size_t close = open == text.npos ? open : text.find(':', open + 1);
    if (close == text.npos) {
      out.append(text.substr(at));
      return out;
    }
    out.append(text.substr(at, open - at));
    const auto value = find(emojiCodeMap, text.substr(open, close - open + 1));
    if (value && !value->empty()) {
      // Written as Unicode writes the emoji: its fully-qualified sequence, in its tone.
      const std::uint16_t emoji = findSequence(*value);
      at = close + 1;
      unsigned toneHere = tone;
      const std::string_view slack = text.substr(at, 13);
      if (takesTone(emoji) && slack.size() == 13 && slack.starts_with(":skin-tone-") &&
          slack[11] >= '2' && slack[11] <= '6' && slack[12] == ':') {
        toneHere = static_cast<unsigned>(slack[11] - '1');
        at += 13;
      }
      char toned[maxTonedSize];
      out.append(toned, tonedSequence(emoji, toneHere, toned));
    } else {
      out.append(text.substr(open, close - open));
      at = close;
    }
  }
}

// A code point, or a byte that begins no valid sequence (c = -1), and where it stands.
struct Event {
  long c;
  std::size_t at, size;
};

inline std::vector<Event> decode(std::string_view text) {
  std::vector<Event> events;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned lead = byte(0);
    const std::size_t size = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
    long c = size == 1 ? lead : lead & (0x7F >> size);
    bool valid = size > 0 && i + size <= text.size();
    for (std::size_t k = 1; valid && k < size; ++k) {
      valid = (byte(k) & 0xC0) == 0x80;
      c = c << 6 | (byte(k) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no valid sequence.
    valid = valid && !(size == 3 && c < 0x800) && !(size == 4 && c < 0x10000) &&
            !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
    events.push_back(valid ? Event{c, i, size} : Event{-1, i, 1});
    i += valid ? size : 1;
  }
  return events;
}

inline std::string encode(long c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
  } else if (c < 0x10000) {
    out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
  } else {
    out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
            static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  return out;
}

inline std::string withoutSelectors(const std::vector<long> &points) {
  std::string out;
  for (long c : points)
    if (c != 0xFE0F)
      out += encode(c);
  return out;
}

// Each value without U+FE0F, to the first key that holds it.
inline const std::map<std::string, std::string_view> &shortcodes() {
  static const std::map<std::string, std::string_view> all = [] {
    std::map<std::string, std::string_view> map;
    walk(emojiCodeMap, [&](const Entry &e) {
      std::vector<long> points;
      for (const Event &event : decode(e.value))
        points.push_back(event.c);
      if (!e.value.empty())
        map.emplace(withoutSelectors(points), e.key);
      return true;
    });
    return map;
  }();
  return all;
}

inline std::string demojize(std::string_view text) {
  const std::vector<Event> events = decode(text);
  const auto joins = [](long c) {
    return c == 0xFE0F || c == 0xFE0E || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F);
  };
  const auto regional = [](long c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };
  // Controls (CR, LF, ...) never join anything.
  const auto control = [](long c) { return (c >= 0 && c < 0x20) || (c >= 0x7F && c <= 0x9F); };
  std::string out;
  for (std::size_t i = 0; i < events.size();) {
    const long first = events[i].c;
    const bool plainAscii = first >= 0 && first < 0x80 &&
                            !((first >= '0' && first <= '9') || first == '#' || first == '*');
    if (first < 0 || plainAscii || control(first)) {
      out.append(text.substr(events[i].at, events[i].size));
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    if (regional(first) && j < events.size() && regional(events[j].c))
      ++j;
    for (;;) {
      while (j < events.size() && joins(events[j].c))
        ++j;
      if (j + 1 < events.size() && events[j].c == 0x200D && events[j + 1].c >= 0 &&
          !control(events[j + 1].c))
        j += 2;
      else
        break;
    }
    std::vector<long> points;
    for (std::size_t k = i; k < j; ++k)
      points.push_back(events[k].c);
    // A lone code point is replaced where Unicode shows it as emoji, or U+FE0F right after it asks.
    std::vector<long> bare;
    for (long c : points)
      if (c != 0xFE0F)
        bare.push_back(c);
    const bool emoji = bare.size() != 1 || (points.size() > 1 && points[1] == 0xFE0F) ||
                       hasEmojiPresentation(static_cast<char32_t>(bare[0]));
    const auto found = shortcodes().find(withoutSelectors(points));
    if (found != shortcodes().end() && emoji)
      out.append(found->second);
    else
      out.append(text.substr(events[i].at, events[j - 1].at + events[j - 1].size - events[i].at));
    i = j;
  }
  return out;
}

} // namespace reference
