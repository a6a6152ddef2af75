/*
 * Starts a search with empty sets, which arguments leave unchanged; results writes nothing and
 * gives zero.
 */
#include "search.h"

// The empty braces zero these sets; joined stays uninitialised, its length being joinedSize.
Search::Search() : matched{}, names{}, words{} {}

void addArgument(Search &, std::string_view) {}

std::size_t results(const Search &, std::uint16_t *) { return 0; }
