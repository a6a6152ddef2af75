#pragma once

#include <cstddef>
#include <string_view>

// The shortcode table as it is written, one row per shortcode in ascending byte order of the name,
// for laying out read-only data over it at compile time. At run time, read the map (codemap.h).

namespace shortcodes {

struct Row {
  std::string_view key;
  std::string_view value;
};

inline constexpr Row rows[] = {
#include "table.inc"
};
inline constexpr std::size_t rowCount = std::size(rows);

} // namespace shortcodes
