// The desktop's settings as text, and the text scale's range.
#include "ui/view/desktop_settings.h"

#include "ui/format/format.h"

#include <algorithm>
#include <cmath>

namespace ui {

double clampTextScale(double scale)
{
    if (std::isnan(scale)) {
        return 1.0;
    }
    return std::clamp(scale, minimumTextScale, maximumTextScale);
}

std::string DesktopSettings::describe() const
{
    return concat("appearance=", appearance == Appearance::Light ? "light" : "dark",
        " textScale=", formatNumber(textScale));
}

} // namespace ui
