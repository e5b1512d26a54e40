// Loads the reference colour values in tests/data/light-schemes.json.
#include "tests/ui/color/reference_vectors.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace ui::test {

const nlohmann::json& referenceEntries()
{
    static const nlohmann::json entries = [] {
        const std::string path = UI_TEST_DATA_DIR "/light-schemes.json";
        std::ifstream file(path);
        if (!file) {
            throw std::runtime_error("cannot open " + path + ": the reference colours are missing");
        }
        return nlohmann::json::parse(file).at("entries");
    }();
    return entries;
}

std::uint32_t parseReferenceColor(const nlohmann::json& value)
{
    const std::string text = value.get<std::string>();
    if (text.size() != 10 || text.compare(0, 2, "0x") != 0) {
        throw std::runtime_error("reference colour \"" + text + "\" is not written 0xAARRGGBB");
    }
    return static_cast<std::uint32_t>(std::stoul(text.substr(2), nullptr, 16));
}

} // namespace ui::test
