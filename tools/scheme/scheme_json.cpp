// The `scheme` tool's output: a seed's light scheme as one line of JSON.
#include "tools/scheme/scheme_json.h"

#include "ui/color/color_scheme.h"
#include "ui/color/core_palette.h"

#include <optional>
#include <string_view>

namespace tools {

namespace {

// Writes "key":"<colour>" or "key":null with no separator; callers put the commas between entries.
// The key is copied as it stands.
void appendColor(std::string& out, std::string_view key, std::optional<ui::Argb> color)
{
    out += '"';
    out += key;
    out += "\":";
    if (!color) {
        out += "null";
        return;
    }
    out += '"';
    out += ui::formatArgb(*color);
    out += '"';
}

void appendTones(std::string& out, std::string_view key, const ui::TonalPalette& palette)
{
    out += '"';
    out += key;
    out += "\":{";
    // 101 entries keyed "0" to "100", with a comma before each but the first.
    for (int tone = 0; tone <= 100; ++tone) {
        if (tone > 0) {
            out += ',';
        }
        appendColor(out, std::to_string(tone), palette.tone(tone));
    }
    out += '}';
}

} // namespace

// Derives the core palettes from the seed and the light scheme from those, then writes "seed"
// first and each named role in the order namedRoles gives. The closing "}\n" keeps one object per
// line, which lets main append many seeds into one buffer.
void appendSchemeJson(std::string& out, ui::Argb seed, ToneListing tones)
{
    const ui::CorePalette palettes = ui::makeCorePalette(seed);
    const ui::ColorScheme s = ui::makeLightScheme(palettes);
    const auto roles = ui::namedRoles(s);

    out += '{';
    appendColor(out, "seed", seed);
    for (const auto& role : roles) {
        out += ',';
        appendColor(out, role.name, role.color);
    }
    if (tones == ToneListing::Include) {
        out += ",\"tones\":{";
        appendTones(out, "P", palettes.primary);
        out += ',';
        appendTones(out, "S", palettes.secondary);
        out += ',';
        appendTones(out, "T", palettes.tertiary);
        out += ',';
        appendTones(out, "N", palettes.neutral);
        out += ',';
        appendTones(out, "NV", palettes.neutralVariant);
        out += ',';
        appendTones(out, "E", palettes.error);
        out += '}';
    }
    out += "}\n";
}

} // namespace tools
