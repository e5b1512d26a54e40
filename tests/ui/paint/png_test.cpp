// PNG round trips, other colour types, and clear failures on bad input.
#include "ui/paint/png.h"
#include "ui/paint/png_p.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

/// `call` throws std::runtime_error whose message contains `needle`.
template <typename Call> void expectRuntimeError(Call call, const std::string& needle)
{
    try {
        call();
        ADD_FAILURE() << "no exception; expected one mentioning \"" << needle << "\"";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(needle), std::string::npos)
            << "message: " << error.what();
    }
}

/// A surface that uses every value of every channel, alpha included.
ui::Surface everyChannelValue()
{
    ui::Surface surface(256, 3);
    for (int x = 0; x < 256; ++x) {
        const auto v = static_cast<std::uint8_t>(x);
        const auto w = static_cast<std::uint8_t>(255 - x);
        surface.setPixel(x, 0, ui::argbFromChannels(v, w, v, static_cast<std::uint8_t>(v ^ 0x5A)));
        surface.setPixel(x, 1, ui::argbFromChannels(w, v, w, static_cast<std::uint8_t>(v * 7)));
        surface.setPixel(x, 2, ui::argbFromChannels(0, v, 0, w));
    }
    return surface;
}

} // namespace

TEST(Png, EncodeThenDecodeGivesTheSamePixelsAlphaIncluded)
{
    const ui::Surface original = everyChannelValue();
    const std::vector<std::uint8_t> png = ui::encodePng(original);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(png[2], 'N');
    EXPECT_EQ(png[3], 'G');
    EXPECT_EQ(ui::decodePng(png), original);

    const ui::Surface single(1, 1, 0x12345678u);
    EXPECT_EQ(ui::decodePng(ui::encodePng(single)), single);
}

TEST(Png, FilesRoundTripAndMissingFilesNameThePath)
{
    const std::filesystem::path folder
        = std::filesystem::path(UI_BINARY_DIR) / "test-output" / "png_test";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "round-trip.png").string();
    const ui::Surface original = everyChannelValue();
    ui::writePngFile(original, path);
    EXPECT_EQ(ui::readPngFile(path), original);

    const std::string missing = (folder / "no-such-file.png").string();
    expectRuntimeError([&] { ui::readPngFile(missing); }, missing);
    const std::string unwritable = (folder / "no-such-folder" / "x.png").string();
    expectRuntimeError([&] { ui::writePngFile(original, unwritable); }, unwritable);
}

TEST(Png, DecodesGreyscaleAsOpaqueGrey)
{
    // A 2 × 1 8-bit greyscale PNG (colour type 0) with the values 0x00 and 0xC8.
    const std::array<std::uint8_t, 68> grey { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00,
        0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01,
        0x08, 0x00, 0x00, 0x00, 0x00, 0xD1, 0x49, 0x20, 0x56, 0x00, 0x00, 0x00, 0x0B, 0x49, 0x44,
        0x41, 0x54, 0x78, 0xDA, 0x63, 0x60, 0x38, 0x01, 0x00, 0x00, 0xCB, 0x00, 0xC9, 0xFA, 0x6C,
        0xB4, 0x8B, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82 };
    const ui::Surface surface = ui::decodePng(grey);
    ASSERT_EQ(surface.width(), 2);
    ASSERT_EQ(surface.height(), 1);
    EXPECT_EQ(surface.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(surface.pixel(1, 0), 0xFFC8C8C8u);
}

TEST(Png, BadInputThrowsSayingWhy)
{
    const std::vector<std::uint8_t> png = ui::encodePng(everyChannelValue());
    const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + 60);
    std::vector<std::uint8_t> corrupted = png;
    corrupted[corrupted.size() / 2] ^= 0xFF;
    corrupted[corrupted.size() / 2 + 1] ^= 0xFF;
    const std::vector<std::uint8_t> garbage { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g' };

    expectRuntimeError([] { ui::decodePng({}); }, "no bytes");
    expectRuntimeError([&] { ui::decodePng(garbage); }, "not a readable PNG");
    expectRuntimeError([&] { ui::decodePng(truncated); }, "decodePng");
    expectRuntimeError([&] { ui::decodePng(corrupted); }, "decodePng");
    expectRuntimeError([] { ui::encodePng(ui::Surface()); }, "empty surface");
}

TEST(Png, HostileChunksAreRefusedBeforeTheDecoderSeesThem)
{
    // Inputs a fuzzer found: an empty IDAT chunk at the end (the decoder copied it from a null
    // pointer), a failure the decoder gives no reason for, and a few bytes that declare IDAT
    // chunks of gigabytes (the decoder asked for 2 GiB at once).
    const struct {
        const char* name;
        const char* hex;
    } cases[] = {
        { "empty IDAT",
            "89504e470d0a1a0a0000000d49484452000000050000000510020000019d000000000000"
            "0049444154" },
        { "no reason given",
            "89504e470d0a1a0a0000000d4948445200000085000000051002000001259a5d67"
            "f200006449444154d084" },
        { "IDAT of gigabytes",
            "89504e470d0a1a0a0000000d4948445200000005000000051002000001259a5d670000006449444154"
            "78da636ee01153d4306742a19d000000f32a6162aa06d66e013228522dfdb3966ed88daa1aa22cbd"
            "a8b663f23c66afd084ecb20009e98bd6ee388c45e7b18b773f7efacb2c21a769628fa271e5922700"
            "00000d4948445200010025000000151002009a67250001005d0800644944415478426082" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes;
        for (const char* digit = c.hex; digit[0] && digit[1]; digit += 2)
            bytes.push_back(
                static_cast<std::uint8_t>(std::stoi(std::string(digit, 2), nullptr, 16)));
        expectRuntimeError([&] { ui::decodePng(bytes); }, "decodePng");
    }

    // Empty IDAT chunks between real ones change nothing; bytes after IEND are ignored.
    const ui::Surface original = everyChannelValue();
    std::vector<std::uint8_t> png = ui::encodePng(original);
    const std::uint8_t emptyIdat[12] = { 0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E };
    png.insert(png.begin() + 33, std::begin(emptyIdat), std::end(emptyIdat));
    png.insert(png.end(), { 1, 2, 3 });
    EXPECT_EQ(ui::decodePng(png), original);
}

TEST(Png, RunningOutOfMemoryWhileEncodingIsAClearErrorAtEveryPoint)
{
    // The encoder's buffers fail at every size from nothing to plenty: each time the encoding
    // either says it ran out of memory or gives the whole image, never a buffer overrun (a
    // stretchy buffer that cannot grow) and never a leak (under the sanitizers).
    ui::Surface surface(96, 64);
    std::uint32_t noise = 12345;
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            surface.setPixel(x, y, noise);
        }
    }
    int failures = 0;
    bool encoded = false;
    for (std::size_t limit = 0; limit <= 2u << 20 && !encoded; limit += 1024 + limit / 16) {
        SCOPED_TRACE(testing::Message() << "at most " << limit << " bytes");
        const ui::detail::ScopedPngEncoderMemoryLimit scoped(limit);
        try {
            const std::vector<std::uint8_t> png = ui::encodePng(surface);
            EXPECT_TRUE(ui::decodePng(png) == surface);
            encoded = true;
        } catch (const std::runtime_error& error) {
            ++failures;
            EXPECT_NE(std::string(error.what()).find("out of memory"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_GT(failures, 10) << "too few sizes fail to have reached the growing buffers";
    EXPECT_TRUE(encoded) << "2 MiB should be plenty for this image";
}
