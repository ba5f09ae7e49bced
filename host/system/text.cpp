/*
 * Trims blanks and tabs from text, and reads a whole text as a non-negative int with
 * std::from_chars.
 */
#include "host/system/text.h"

#include <charconv>

namespace host {

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // For "  ab \t" first is 2, the last non-blank is 3, so "ab" is returned.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<int> parse_non_negative(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars accepts a leading minus, so negatives are refused separately.
  if (error != std::errc() || stop != end || value < 0) return std::nullopt;
  return value;
}

}  // namespace host
