// The desktop's settings as text.
#include "ui/view/desktop_settings.h"

namespace ui {

std::string DesktopSettings::describe() const
{
    return std::string("appearance=") + (appearance == Appearance::Light ? "light" : "dark");
}

} // namespace ui
