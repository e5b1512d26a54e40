// Loads the reference colour values in tests/data and checks the colour science against them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace ui::test {

/// The "entries" array of light-schemes.json, read once; throws (failing the calling test)
/// with the path when the file cannot be read.
const nlohmann::json& referenceEntries();

/// The "entries" array of light-schemes-sampled.json (48 seeds spread over the RGB cube and
/// at its edges, the primary palette at every tone), read once; throws like referenceEntries.
const nlohmann::json& sampledReferenceEntries();

/// A colour written "0xAARRGGBB" in the reference files.
std::uint32_t parseReferenceColor(const nlohmann::json& value);

/// Expects the seed's HCT of `entry` to match, within the reference doubles' precision.
void expectSeedHctMatches(const nlohmann::json& entry);

/// Expects each palette of `entry` to match in hue and chroma, and at each of its tones.
void expectPalettesMatch(const nlohmann::json& entry);

/// Expects the light scheme of `entry`'s seed to have exactly its roles, each the same colour.
void expectRolesMatch(const nlohmann::json& entry);

} // namespace ui::test
