#pragma once

#include <cstddef>
#include <string_view>

#include "language.h"

// Which languages the user reads, as gettext chooses the language of messages.
//
// The first non-empty of LC_ALL, LC_MESSAGES and LANG names the locale. Where that is none, `C`
// (with any codeset, `C.UTF-8`) or `POSIX`, the user reads English only. Otherwise a non-empty
// LANGUAGE, a list separated by colons, takes its place; only LANGUAGE is a list, so a locale that
// holds a colon (`LANG=fr_FR:de_DE`) names no language, and without LANGUAGE gives English. Each
// name is resolved (fallbacks) to the first locale of its chain that the tool has a data file for,
// that opens and passes its checks; a chain that reaches English gives English, which has no file.
// Each name that resolves adds its language, in the list's order, once.

namespace lang {

// Writes to `out` the locales that `name` falls back through, most specific first, between single
// spaces, and gives their size (0 for C, POSIX or nothing usable; "en" where it reaches English).
// The name is read with `-` or `_`, its codeset (`.UTF-8`) dropped; an `@modifier` that CLDR writes
// as a script or variant becomes one (`sr_RS@latin` → sr_Latn_RS, `ca_ES@valencia` →
// ca_ES_valencia), and a region whose likely script is not the language's names that script
// (`zh_TW` → zh_Hant_TW). Then each step goes to the locale's CLDR parent (parentLocales:
// zh_Hant's is the root, not zh; es_MX's is es_419) or else drops the last part, down to the
// language: "de_DE.UTF-8@euro" gives "de_DE de".
std::size_t fallbacks(std::string_view name, char *out, std::size_t room);

// The languages of `-lang=L` (value non-null) or else of `environment` (a null-terminated array
// of "NAME=value" strings, or null for none), data files from `dir` as lang::open takes it. False
// only for a value that resolves to no language: neither English nor a file that opens.
bool choose(const char *value, const char *const *environment, Languages &languages,
            const char *dir = nullptr);

} // namespace lang
