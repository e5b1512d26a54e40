// Text form of colour values.
#include "ui/color/argb.h"

#include <cstddef>

namespace ui {

std::string formatArgb(Argb color)
{
    constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "0x00000000";
    for (int i = 0; i < 8; ++i) {
        text[static_cast<std::size_t>(9 - i)] = digits[(color >> (4 * i)) & 0xFu];
    }
    return text;
}

} // namespace ui
