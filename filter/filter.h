#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codemap/codemap.h"
#include "codemap/nametable.h"
#include "output/sink.h"

// The two text filters. Each is a state and two calls: feed hands over the next piece of the input,
// of any size, and finish says that the input has ended. The output is written to the sink as the
// input allows, never more than a key's or a cluster's worth later: cutting the input into pieces
// anywhere, down to single bytes, gives the same output as feeding it whole. Memory is the state's,
// whatever the input's size. Every byte that is not replaced is written unchanged, invalid UTF-8,
// NUL and CR included.

// Emojize: each ":name:" that one of the names read (below) gives an emoji becomes the emoji, its
// fully-qualified sequence. A candidate runs from a colon to the next one; one that is not
// replaced is written up to its closing colon, which may open the next candidate. So
// "10:30:smile:" gives "10:30😄" and ":octocat:" stays. Keys hold only a-z, 0-9, "_", "+" and "-":
// any other byte ends a candidate, so all text before it is settled and written at once (only a
// colon and key bytes after it, up to a key's length, are held back).
//
// The names read are those of nameTable(codes) (codemap/nametable.h): the aliases, the chosen
// sets, then every other set's. A name of a toned form (":thumbsup_tone3:") gives that form. Where
// no name is ":NAME_toneN:" (N from 1 to 5, Discord's form) but ":NAME:" gives an emoji that takes
// a tone, that emoji in tone N is given.
//
// An emoji without a tone of its own that takes one is written in `tone` (0 none, 1 light to 5
// dark), unless Slack's ":skin-tone-N:" follows its ":name:" right away: N from 2 (light) to 6
// (dark) gives tone N - 1, and the Slack shortcode is taken with it. Anywhere else ":skin-tone-N:"
// is text. Such a ":name:" is settled once the byte after it is no colon, or once the Slack
// shortcode after it is whole or has failed.
struct Emojizer {
  unsigned char tone = 0;
  // The names a run reads; null: classic's alone chosen and no alias.
  const Codes *codes = nullptr;
  // The table of them, once the first candidate needs it.
  const NameTable *names = nullptr;
  // The open candidate, from its colon on, when the input so far ends inside it; or, after a
  // ":name:" of the emoji `toned`, what may be a Slack shortcode.
  char pending[maxKeySize];
  std::size_t pendingSize = 0;
  std::uint16_t toned = UINT16_MAX;
};
void feed(Emojizer &state, std::string_view input, Sink &out);
void finish(Emojizer &state, Sink &out);

// Demojize: the input is decoded as strict UTF-8 and cut into clusters (a code point, a second
// regional indicator after a first, then any U+FE0F, U+FE0E, U+20E3, skin tone modifiers and tags,
// and U+200D with the valid code point after it, repeatedly; ASCII other than digits, "#" and "*"
// stands alone). A control character (U+0000 to U+001F, U+007F to U+009F: CR and LF among them)
// ends a cluster and is never part of one, so a joiner before a newline joins nothing, and a text
// cut after any control character converts exactly as it does whole. A cluster that, with every
// U+FE0F left out, is a value of the map becomes the first key of that value, ":name:"; a value of
// one code point and U+FE0F matches only a cluster whose second code point is U+FE0F. Where the
// run chose other sets than classic alone (`codes`), a cluster that is a form of an emoji that they
// name (untoned, or in its tones) becomes the key that demojize_keys.h gives it instead. Every
// other cluster, and every byte that begins no valid sequence, is written unchanged.
namespace demojize {
struct ClusterKeys;
}
struct Demojizer {
  // The names a run reads; null: classic's alone chosen.
  const Codes *codes = nullptr;
  // Where they are others than classic's alone, their keys, once the first cluster needs them.
  const demojize::ClusterKeys *keys = nullptr;
  // The bytes of a code point that the input so far ends inside.
  unsigned char partial[4];
  std::size_t partialSize = 0;
  // Whether a cluster is open, and what is known of it.
  bool open = false;
  // Too long to match any value, and written as it comes.
  bool spilled = false;
  // The first code point is a regional indicator and nothing has followed it yet.
  bool pairable = false;
  // The last code point was U+200D; it joins only if a valid code point follows.
  bool joinerPending = false;
  bool secondIsSelector = false;
  // Code points so far, counted up to two.
  std::size_t codePoints = 0;
  // The cluster's code points other than U+FE0F, and how many U+FE0F stand before the first of
  // them (selectors[0]) and after each (selectors[k] after points[k - 1]): all that writing it
  // back unchanged needs, however many U+FE0F it holds.
  std::size_t size = 0;
  char32_t points[maxTonedPoints];
  std::uint64_t selectors[maxTonedPoints + 1];
};
void feed(Demojizer &state, std::string_view input, Sink &out);
void finish(Demojizer &state, Sink &out);

// Builds what a filter reads besides its state, once, where it has such tables: the first feed does
// it where no call has, but a run that converts on several threads calls it before they start.
void prepare(const Demojizer &state);
void prepare(const Emojizer &state);
