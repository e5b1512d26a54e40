// Pixels from the headless host: fills at fractional scales tile exactly, with no blended edges.
#include "ui/format/format.h"
#include "ui/render/render_object.h"
#include "ui/view/column.h"
#include "view_fixture.h"

#include <gtest/gtest.h>
#include <new>
#include <vector>

namespace {

using namespace ui;

// A frame painted into memory the host provides is the frame painted on the heap, and stays
// there, as it was, when that memory cannot grow.
TEST(Pixels, AFrameInTheHostsMemoryIsTheSameFrame)
{
    struct HostMemory final : PixelMemory {
        std::vector<Argb> pixels;
        std::size_t limit = 1 << 20;
        int reserves = 0;
        Argb* reserve(std::size_t count) override
        {
            ++reserves;
            if (count > limit)
                throw std::bad_alloc();
            pixels.assign(count, 0);
            return pixels.data();
        }
    } memory;
    const auto page = make<Column>(
        ViewList { make<FilledBox>(0xFF336699u, nullptr), make<FilledBox>(0xFF993366u, nullptr) });
    test::HeldTree onHeap(page, WindowMetrics { 300, 200, 1.5 });
    test::HeldTree shared(page, WindowMetrics { 300, 200, 1.5 });
    shared.host.binding().setPixelMemory(&memory);
    shared.host.runUntilIdle();
    EXPECT_EQ(shared.host.surface().data(), memory.pixels.data());
    EXPECT_TRUE(shared.host.surface() == onHeap.host.surface());

    memory.limit = 300 * 200;
    shared.host.resize(400, 300);
    onHeap.host.resize(300, 200);
    testing::internal::CaptureStderr();
    shared.host.runUntilIdle();
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("out of memory"), std::string::npos) << reported;
    EXPECT_TRUE(shared.host.surface() == onHeap.host.surface()) << "the last frame, as it was";
}

TEST(Pixels, FillsTileExactlyAtFractionalScales)
{
    // An outer box, and inside a padding with fractional insets, a column of boxes with
    // fractional heights and a flexible last one: every edge is one of the boxes' colours,
    // exactly where round(edge × scale) puts it, whatever the scale.
    constexpr Argb outer = 0xFF101010u;
    constexpr Argb colours[] = { 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u };
    const double heights[] = { 10.3, 7.7, 33.33 };
    const Insets insets { 3.3, 2.1, 4.7, 0 };
    const auto page = make<FilledBox>(outer,
        make<Padding>(insets,
            make<Column>(
                ViewList {
                    make<FixedSize>(std::nullopt, heights[0], make<FilledBox>(colours[0])),
                    make<FixedSize>(std::nullopt, heights[1], make<FilledBox>(colours[1])),
                    make<FixedSize>(std::nullopt, heights[2], make<FilledBox>(colours[2])),
                    make<Flex>(1.0, make<FilledBox>(colours[3])),
                },
                MainAxisAlignment::Start, CrossAxisAlignment::Stretch)));

    for (const double scale : { 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0 }) {
        SCOPED_TRACE(ui::concat("scale ", std::to_string(scale)));
        host::HeadlessHost host({ 251, 203, scale });
        runApplication(page);
        host.runUntilIdle();
        const Surface& surface = host.surface();
        ASSERT_EQ(surface.width(), 251);
        ASSERT_EQ(surface.height(), 203);

        const double logicalWidth = 251 / scale;
        const int left = snapToPhysical(insets.left, scale);
        const int right = snapToPhysical(logicalWidth - insets.right, scale);
        std::vector<int> edges { snapToPhysical(insets.top, scale) };
        double y = insets.top;
        for (const double h : heights) {
            y += h;
            edges.push_back(snapToPhysical(y, scale));
        }
        edges.push_back(203);

        int mismatches = 0;
        for (int py = 0; py < surface.height(); ++py) {
            for (int px = 0; px < surface.width(); ++px) {
                Argb expected = outer;
                if (px >= left && px < right) {
                    for (std::size_t i = 0; i < 4; ++i) {
                        if (py >= edges[i] && py < edges[i + 1]) {
                            expected = colours[i];
                        }
                    }
                }
                if (surface.pixel(px, py) != expected && ++mismatches <= 5) {
                    ADD_FAILURE() << "pixel " << px << "," << py << " is " << std::hex
                                  << surface.pixel(px, py) << ", expected " << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

} // namespace
