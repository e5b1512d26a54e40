// Reads Xft.dpi through the X resource manager and turns it into a window scale.
#include "host/x11/display_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

namespace host {
namespace {

constexpr double referenceDpi = 96.0;
constexpr double minimumScale = 1.0;
constexpr double maximumScale = 4.0;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::optional<double> parseDpi(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\0'))
        text.remove_suffix(1);
    double dpi = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), dpi);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    if (!std::isfinite(dpi) || dpi <= 0.0)
        return std::nullopt;
    return dpi;
}

} // namespace

double scaleFromResources(const char* resources)
{
    if (resources == nullptr || *resources == '\0')
        return minimumScale;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr)
        return minimumScale;
    char* type = nullptr;
    XrmValue value {};
    std::optional<double> dpi;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
        dpi = parseDpi(std::string_view(value.addr, value.size));
    XrmDestroyDatabase(database);
    if (!dpi)
        return minimumScale;
    return std::clamp(*dpi / referenceDpi, minimumScale, maximumScale);
}

} // namespace host
