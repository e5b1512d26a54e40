// Loads the reference colour values in tests/data/light-schemes.json.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace ui::test {

/// The "entries" array of light-schemes.json, read once; throws (failing the calling test)
/// with the path when the file cannot be read.
const nlohmann::json& referenceEntries();

/// A colour written "0xAARRGGBB" in the reference file.
std::uint32_t parseReferenceColor(const nlohmann::json& value);

} // namespace ui::test
