#pragma once

#include <string_view>

#include "codemap/codes.h"
#include "lang/language.h"
#include "output/output.h"

struct PickOptions {
  std::string_view query; // the query it starts with
  bool inlineArea = false;
  int tone = -1; // 0 to 5; -1: the tone saved at the last pick
  // The user's languages beside English, for their words and names (lang/language.h); null or
  // none: English only.
  lang::Languages *languages = nullptr;
  // The names shown beside each emoji (codemap/codes.h); null: classic's.
  const Codes *codes = nullptr;
};

// The interactive picker, on the terminal the process belongs to (/dev/tty), so that standard
// input and output stay free for the data: on the alternate screen, or inline in the rows below
// the cursor. The screen shows the search's results for the query, one emoji a row, with one row
// selected, the recent emoji picked at least twice first among the results of equal rank (recent.h:
// recentFirst); with an empty query the favourites (favourites.h), the recent picks that are none
// of them by frecency (recent.h), as many as a page holds, then every emoji by group. Ctrl-S pins
// the selected emoji or unpins it, and a tone chosen with Ctrl-O is saved for the emoji at once
// (recent.h: saveTone). Enter picks the marked emoji in the order marked, whatever the query finds
// then, or else the selected one, each in its tones: it sets `picked` to their bytes (valid until
// the next pick) and gives 0, once the terminal is restored. Esc, Ctrl-C, Ctrl-G and Enter on an
// empty result with no mark give 1 with nothing picked. Inline, after a resize, the rows are found
// again where the terminal says the cursor is. A signal whose default action ends the process ends
// it so, and Ctrl-Z and SIGTSTP stop it, once the terminal is restored; when it continues, the
// picker takes the terminal again. Without a terminal it writes "emoji: -pick needs a terminal" to
// `err` and gives 2. The terminal is restored on every way out.
int pick(const PickOptions &options, std::string_view &picked, Output &err);

// Records the last pick, in its tones, and the picker's tone (recent.h), if pick gave one, unless
// EMOJI_RECENTS is "off": then no recent pick is read or recorded. Apart from pick, so that the
// caller delivers the pick first: the records are synced to the disk, which may take a while.
void rememberPick();
