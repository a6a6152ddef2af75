#include "catalogue.h"

// Filled in by the generated catalogue.
std::string_view emojiSequence(std::size_t) { return {}; }
std::string_view emojiName(std::size_t) { return {}; }
std::span<const std::uint16_t> emojiKeys(std::size_t) { return {}; }
std::uint16_t emojiOfRow(std::size_t) { return noEmoji; }
bool hasEmojiPresentation(char32_t) { return false; }
