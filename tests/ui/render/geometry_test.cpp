// Box constraints: deflating, enforcing and constraining at the edges.
#include "ui/render/geometry.h"

#include <gtest/gtest.h>

namespace {

using ui::BoxConstraints;
using ui::Insets;
using ui::Size;
using ui::unbounded;

// Checks BoxConstraints arithmetic with tables, writing each constraint as {min width, max width,
// min height, max height}. The cases cover deflating by insets, clamping one set of constraints
// into another, and constraining a size. Several use axes whose maximum is unbounded.
TEST(BoxConstraints, DeflatingNeverGoesBelowZeroOrInvertsTheRange)
{
    const struct {
        const char* name;
        BoxConstraints constraints;
        Insets insets;
        BoxConstraints expected;
    } cases[] = {
        { "loose", BoxConstraints::loose({ 100, 50 }), { 10, 5, 20, 5 }, { 0, 70, 0, 40 } },
        { "tight", BoxConstraints::tight({ 100, 50 }), Insets::all(10), { 80, 80, 30, 30 } },
        { "insets wider than the box", BoxConstraints::tight({ 10, 10 }), Insets::all(8),
            { 0, 0, 0, 0 } },
        { "unbounded", BoxConstraints {}, Insets::all(8), { 0, unbounded, 0, unbounded } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loose case: 100 - (10 + 20) = 70 and 50 - (5 + 5) = 40 shrink only the maxima. The 10 x
        // 10 tight box loses 16 per axis and stops at 0 instead of -6. Unbounded minus an inset
        // stays unbounded.
        EXPECT_EQ(c.constraints.deflated(c.insets), c.expected);
    }
}

TEST(BoxConstraints, EnforcedClampsEveryBoundIntoTheOuterRange)
{
    const BoxConstraints outer { 10, 100, 20, 200 };
    // The fixed width 50 lies inside 10..100, so it stays. The unbounded height is clamped to
    // outer's 20..200.
    EXPECT_EQ(outer.enforced(BoxConstraints::tightFor(50, unbounded)),
        (BoxConstraints { 50, 50, 20, 200 }));
    // 500 clamps down to 100 and 5 clamps up to 20, so both bounds of each axis collapse onto one
    // edge of outer.
    EXPECT_EQ(
        outer.enforced(BoxConstraints::tightFor(500, 5)), (BoxConstraints { 100, 100, 20, 20 }));
    // Default constraints run from 0 to unbounded, so enforcing them gives outer back unchanged.
    EXPECT_EQ(outer.enforced(BoxConstraints {}), outer);
}

TEST(BoxConstraints, ConstrainAndBiggestHandleUnboundedAxes)
{
    const BoxConstraints halfOpen { 5, 100, 7, unbounded };
    // The width 1000 clamps to the maximum 100. The height has no maximum, so 1000 passes.
    EXPECT_EQ(halfOpen.constrain({ 1000, 1000 }), (Size { 100, 1000 }));
    // Zero rises to the minima, 5 and 7.
    EXPECT_EQ(halfOpen.constrain({ 0, 0 }), (Size { 5, 7 }));
    // The bounded width gives its maximum, 100. The unbounded height falls back to its minimum, 7.
    EXPECT_EQ(halfOpen.biggestOrSmallest(), (Size { 100, 7 }));
    EXPECT_TRUE(BoxConstraints::tight({ 3, 4 }).isTight());
    EXPECT_FALSE(halfOpen.isTight());
}

} // namespace
