#pragma once

#include <cstddef>
#include <string_view>

#include "codemap/codes.h"

// The names that -demojize writes where a run reads other sets than classic alone (classic alone
// is the compiled-in table's, codemap.h): each form of an emoji, untoned or in its tones, that a
// chosen set names, by its code points without U+FE0F, with the key (":name:") of the name that
// nameFor (codes.h) gives it. Built at first use, a look-up a cluster.

namespace demojize {

struct ClusterKeys;

// The keys for `codes`, built on the first call and then kept; a call for other codes builds
// theirs in its place. Not safe on two threads at once: prepare (filter.h) builds them before the
// threads start.
const ClusterKeys &clusterKeys(const Codes &codes);

// The key of the cluster whose code points without U+FE0F are the `size` bytes at `emoji` (up to
// maxTonedPoints of them, readable for 16 bytes past their end), or empty where none names it. The
// key is readable for maxKeySize bytes from its start.
std::string_view keyOf(const ClusterKeys &keys, const char *emoji, std::size_t size);

} // namespace demojize
