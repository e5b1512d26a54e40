// Fuzzes PNG decoding as the pixel tests use it (ui::decodePng, the path of readPngFile). An
// image that decodes must survive encoding and decoding again unchanged.
#include "ui/paint/png.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "png_decode_fuzzer: %s\n", what);
    std::abort();
}

/// Large enough for every filter, interlace pass and bit depth, small enough that a round trip
/// stays quick.
constexpr std::size_t roundTripPixels = 256 * 256;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ui::Surface surface;
    try {
        surface = ui::decodePng(std::span<const std::uint8_t>(data, size));
    } catch (const std::runtime_error& error) {
        if (std::string_view(error.what()).find("decodePng: ") != 0)
            fail("an error that does not say it came from decodePng");
        return 0;
    }
    if (surface.empty())
        fail("decoded an image without pixels");
    if (static_cast<std::size_t>(surface.width()) * static_cast<std::size_t>(surface.height())
        > roundTripPixels)
        return 0;
    if (ui::decodePng(ui::encodePng(surface)) != surface)
        fail("encoding and decoding the decoded image changed it");
    return 0;
}
