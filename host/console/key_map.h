// Terminal keys as a PC keyboard reports them to the BIOS.
#pragma once

#include <optional>

#include "host/console/console.h"

namespace host {

// A key that curses reported (a character or a KEY_ code), as a BIOS key.
std::optional<Key> bios_key_for_curses(int code);
// Alt with a letter (ESC then the letter on a terminal): character 0 and the
// letter's scan code, as Alt-H gives 0x23.
std::optional<Key> bios_alt_key(int letter);

}  // namespace host
