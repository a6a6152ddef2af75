#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "search/search.h"

// What the ranking reads of a query as a whole, beyond its words' matches.

// The emoji of the key that the arguments joined name, or noEmoji.
std::uint16_t keyedEmoji(const Search &search);
// Whether the emoji's Unicode name (for a flag, the place's), cut into words and folded, is the
// phrase: the folded words, one space between.
bool namedBy(std::size_t e, std::string_view phrase);
// Whether `name`, cut into words and folded, is the phrase.
bool isPhrase(std::string_view name, std::string_view phrase);
