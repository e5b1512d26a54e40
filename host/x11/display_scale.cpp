// Finds Xft.dpi in the X resources text and turns it into a window scale.
#include "host/x11/display_scale.h"

#include "ui/view/window_metrics.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace host {
namespace {

constexpr double referenceDpi = 96.0;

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

/// The resource's two levels, by name and by class.
constexpr std::array<std::string_view, 2> queryNames = { "Xft", "dpi" };
constexpr std::array<std::string_view, 2> queryClasses = { "Xft", "Dpi" };

/// One component of a resource name and whether a loose binding ('*') comes before it.
struct Component {
    std::string_view name;
    bool loose = false;
};

/// How well an entry matches, compared level by level as the X resource manager does: an
/// entry that names a level beats one that skips it, a name beats a class beats '?', and a
/// tight binding beats a loose one. Per level: (named, name/class/?, tight).
using Precedence = std::array<std::array<int, 3>, queryNames.size()>;

/// The best way `components` match the query from `level` on, or nullopt when they cannot.
std::optional<Precedence> bestMatch(
    const std::vector<Component>& components, std::size_t first, std::size_t level)
{
    if (first == components.size()) {
        if (level != queryNames.size())
            return std::nullopt;
        return Precedence {};
    }
    if (level == queryNames.size())
        return std::nullopt;
    const Component& component = components[first];
    std::optional<Precedence> best;
    // The component names this level.
    int kind = -1;
    if (component.name == queryNames[level])
        kind = 2;
    else if (component.name == queryClasses[level])
        kind = 1;
    else if (component.name == "?" && level + 1 < queryNames.size())
        kind = 0; // '?' stands for any level but the last, which must be named
    if (kind >= 0) {
        if (auto rest = bestMatch(components, first + 1, level + 1)) {
            (*rest)[level] = { 1, kind, component.loose ? 0 : 1 };
            best = rest;
        }
    }
    // A loose binding skips this level.
    if (component.loose) {
        if (auto rest = bestMatch(components, first, level + 1)) {
            (*rest)[level] = { 0, 0, 0 };
            if (!best || *rest > *best)
                best = rest;
        }
    }
    return best;
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
        || c == '-' || c == '?';
}

/// The logical lines of the text: a backslash before a newline joins two lines, and the text
/// ends at its first NUL, as for the X resource manager.
std::vector<std::string> logicalLines(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (text[i] == '\n') {
            lines.emplace_back();
            continue;
        }
        lines.back().push_back(text[i]);
    }
    return lines;
}

/// The value of the entry for Xft.dpi with the highest precedence; of equals, the last one.
std::optional<std::string> findXftDpi(std::string_view resources)
{
    std::optional<std::string> value;
    std::optional<Precedence> best;
    for (const std::string& line : logicalLines(resources)) {
        std::string_view rest = line;
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        // Comments and directives.
        if (rest.empty() || rest.front() == '!' || rest.front() == '#')
            continue;
        std::vector<Component> components;
        bool loose = false;
        while (!rest.empty() && rest.front() != ':') {
            if (rest.front() == '.' || rest.front() == '*') {
                loose = loose || rest.front() == '*';
                rest.remove_prefix(1);
                continue;
            }
            std::size_t length = 0;
            while (length < rest.size() && isNameCharacter(rest[length]))
                ++length;
            if (length == 0)
                break;
            components.push_back({ rest.substr(0, length), loose });
            loose = false;
            rest.remove_prefix(length);
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
                rest.remove_prefix(1);
        }
        if (rest.empty() || rest.front() != ':' || components.empty() || loose)
            continue;
        rest.remove_prefix(1);
        const auto precedence = bestMatch(components, 0, 0);
        if (!precedence || (best && *precedence < *best))
            continue;
        best = precedence;
        value = std::string(rest);
    }
    return value;
}

} // namespace

double scaleFromResources(const char* resources)
{
    if (resources == nullptr || *resources == '\0')
        return ui::minimumScale;
    // Parsed here rather than by Xlib's resource manager, which loads the X locale database
    // from disk on first use: the program opens no files at run time.
    const auto text = findXftDpi(resources);
    if (!text)
        return ui::minimumScale;
    const auto dpi = parseDpi(*text);
    if (!dpi)
        return ui::minimumScale;
    return ui::clampScale(*dpi / referenceDpi);
}

} // namespace host
