// Which scale a surface is drawn at, from what the compositor says, and which buffer scale a
// frame declares.
#include "host/wayland/surface_scale.h"

#include <gtest/gtest.h>
#include <vector>

namespace host {
namespace {

TEST(WaylandScale, FollowsThePreferredFractionalScaleElseTheLargestOutputScale)
{
    const struct {
        const char* what;
        std::optional<int> preferred;
        std::vector<int> outputs;
        BufferScale expected;
    } cases[] = {
        { "on no output yet", std::nullopt, {}, { 1.0, 1, false } },
        { "one output at 2", std::nullopt, { 2 }, { 2.0, 2, false } },
        { "across outputs at 1 and 3", std::nullopt, { 1, 3 }, { 3.0, 3, false } },
        { "an output claiming 9", std::nullopt, { 9 }, { 4.0, 4, false } },
        { "an output claiming 0", std::nullopt, { 0 }, { 1.0, 1, false } },
        { "1.25 preferred", 150, { 2 }, { 1.25, 1, true } },
        { "1.5 preferred over an integer 2", 180, { 2 }, { 1.5, 1, true } },
        { "1 preferred", 120, {}, { 1.0, 1, true } },
        { "0 preferred", 0, { 1 }, { 1.0, 1, true } },
        { "100000 preferred", 100000, { 1 }, { 4.0, 1, true } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(chooseBufferScale(test.preferred, test.outputs), test.expected);
    }
}

TEST(WaylandScale, DeclaresItsIntegerScaleOnlyForFramesItDivides)
{
    const BufferScale two { 2.0, 2, false };
    const BufferScale fractional { 1.5, 1, true };
    EXPECT_EQ(declaredBufferScale(two, 1272, 746), 2);
    // A frame cut down to the largest drawn may have an odd side: declared at 1, never refused.
    EXPECT_EQ(declaredBufferScale(two, 16384, 2047), 1);
    EXPECT_EQ(declaredBufferScale(two, 1271, 746), 1);
    EXPECT_EQ(declaredBufferScale(fractional, 600, 450), 1);
    EXPECT_EQ(declaredBufferScale({ 1.0, 1, false }, 1280, 720), 1);
}

} // namespace
} // namespace host
