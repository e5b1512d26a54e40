// The `scheme` tool's output: a seed's light scheme as one line of JSON.
#pragma once

#include "ui/color/argb.h"

#include <string>

namespace tools {

/// Whether a scheme line also lists every palette's tones 0 to 100.
enum class ToneListing { Omit, Include };

/// Appends the seed's light scheme as one JSON object and a newline: "seed" and the 29 roles, and
/// with ToneListing::Include a "tones" object keyed P, S, T, N, NV, E.
void appendSchemeJson(std::string& out, ui::Argb seed, ToneListing tones);

} // namespace tools
