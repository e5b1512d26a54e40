// The Material Design 3 type scale.
#include "ui/material/type_scale.h"

namespace ui {

TypeScale TypeScale::material3(Argb color)
{
    // Material Design 3 type tokens: size, line height, tracking. titleMedium's weight (500) is
    // drawn in the embedded regular face.
    return {
        .titleLarge = { .fontSize = 22, .lineHeight = 28, .letterSpacing = 0, .color = color },
        .titleMedium = { .fontSize = 16, .lineHeight = 24, .letterSpacing = 0.15, .color = color },
        .bodyLarge = { .fontSize = 16, .lineHeight = 24, .letterSpacing = 0.5, .color = color },
        .bodyMedium = { .fontSize = 14, .lineHeight = 20, .letterSpacing = 0.25, .color = color },
    };
}

TypeScale TypeScale::scaled(double factor) const
{
    const auto scale = [factor](TextStyle style) {
        style.fontSize *= factor;
        style.lineHeight *= factor;
        style.letterSpacing *= factor;
        return style;
    };
    return { scale(titleLarge), scale(titleMedium), scale(bodyLarge), scale(bodyMedium) };
}

} // namespace ui
