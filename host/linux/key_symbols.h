// Key symbols as the view layer's keys, for every Linux host: X11's keysyms and xkbcommon's are
// the same numbers.
#pragma once

#include "ui/view/input_event.h"

#include <cstdint>

namespace host {

/// The view layer's key for a key symbol: letters of either case are the same key, keypad digits
/// and Enter are the digits and Enter, AltGr is Alt; symbols without a key of their own (F13, a
/// Cyrillic letter, no symbol) are Unidentified.
ui::LogicalKey logicalKeyOfSymbol(std::uint32_t keySymbol);

} // namespace host
