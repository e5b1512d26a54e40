// The caption's Latin-1 form, decoded by the same UTF-8 rule as the text that is drawn.
#include "host/x11/window_caption.h"

#include "ui/format/utf8.h"

namespace host {

std::string latin1Caption(std::string_view utf8)
{
    std::string latin1;
    for (const char32_t codePoint : ui::decodeUtf8(utf8))
        latin1.push_back(codePoint < 0x100 ? static_cast<char>(codePoint) : '?');
    return latin1;
}

} // namespace host
