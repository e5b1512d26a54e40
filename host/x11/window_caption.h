// The caption's Latin-1 form, for the window properties that carry no UTF-8 (WM_NAME).
#pragma once

#include <string>
#include <string_view>

namespace host {

/// `utf8` in Latin-1: each character beyond U+00FF becomes '?', and so does each ill-formed
/// part of the UTF-8 (an overlong form, a surrogate, a stray or missing continuation byte),
/// which decodes as U+FFFD.
std::string latin1Caption(std::string_view utf8);

} // namespace host
