// Plain text from outside (drop-file fields, settings, arguments): blanks
// trimmed from its ends, and whole numbers read from it.
#pragma once

#include <optional>
#include <string_view>

namespace host {

// The text without blanks and tabs at either end; empty when it holds
// nothing else.
std::string_view trimmed(std::string_view text);

// The whole text as a decimal number that an int holds and that is not
// below zero; nullopt for anything else (an empty text, blanks, a plus
// sign, a negative number, another character, too many digits).
std::optional<int> parse_non_negative(std::string_view text);

}  // namespace host
