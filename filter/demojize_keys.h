#pragma once

#include <cstddef>
#include <string_view>

#include "codemap/codes.h"

// The names that -demojize writes where a run reads other sets than classic alone (classic alone
// is the compiled-in table's, codemap.h): each form of an emoji, untoned or in its tones, that a
// chosen set names, by its code points without U+FE0F, with its name: the first chosen set's first
// name for it, or else the next set's, that means it to the run (lookUpInSets: never an alias).
// Built at first use, a look-up a cluster.

namespace demojize {

struct ClusterKeys;

// The keys for `codes`, built on the first call and then kept; a call for other codes builds
// theirs in its place. Not safe on two threads at once: prepare (filter.h) builds them before the
// threads start.
const ClusterKeys &clusterKeys(const Codes &codes);

// The name of the cluster whose code points without U+FE0F are the `size` bytes at `emoji` (up to
// maxTonedPoints of them), or empty where none names it; it is written in colons.
std::string_view keyOf(const ClusterKeys &keys, const char *emoji, std::size_t size);

} // namespace demojize
