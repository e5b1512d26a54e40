// Layout of each render object: column spacing and flex, alignment, padding, fixed and
// filled boxes, text, and when layout runs again.
#include "render_fixture.h"
#include "ui/format/format.h"
#include "ui/render/align_render.h"
#include "ui/render/column_render.h"
#include "ui/render/filled_box_render.h"
#include "ui/render/fixed_size_render.h"
#include "ui/render/padding_render.h"
#include "ui/render/text_render.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

using namespace ui;
using ui::test::CountingBox;
using ui::test::RenderForest;

/// A column of boxes of these heights (widths 20, 30, 40, ...), laid out in `constraints`.
struct ColumnOfBoxes {
    // Builds small render trees in a RenderForest, lays them out under chosen constraints, and
    // compares sizes and offsets with numbers worked out by hand. ColumnOfBoxes gives the column
    // tests a reusable column of CountingBox children whose widths tell them apart. The other
    // tests wire up flex, align, padding, fixed-size, filled-box and text objects directly. The
    // last test reads CountingBox's layout counter to show which objects actually ran
    // performLayout again after a mark or a change of constraints.
    RenderForest forest;
    // Points into forest, which owns the column; it stays valid while this struct lives.
    ColumnRender* column = nullptr;
    // Children in column order. Child i has width 20 + 10 i and the i-th given height.
    std::vector<RenderObject*> boxes;

    ColumnOfBoxes(const std::vector<double>& heights, MainAxisAlignment mainAxis,
        CrossAxisAlignment crossAxis = CrossAxisAlignment::Center,
        MainAxisSize mainSize = MainAxisSize::Max)
    {
        column = &forest.make<ColumnRender>(mainAxis, crossAxis, mainSize);
        // Widths step by 10 per child, so the cross-axis checks can tell the children apart.
        double width = 20;
        for (const double height : heights) {
            boxes.push_back(&forest.make<CountingBox>(Size { width, height }));
            width += 10;
        }
        column->setChildren(boxes);
    }

    // Each child's top edge. It means something only after the caller has laid out column.
    std::vector<double> tops() const
    {
        std::vector<double> result;
        for (const RenderObject* box : boxes) {
            result.push_back(box->offset().y);
        }
        return result;
    }
};

TEST(ColumnLayout, MainAxisAlignmentSpreadsTheFreeSpace)
{
    // A 100 x 300 column: three children of 10 + 20 + 30 leave 240 free, one child of 10
    // leaves 290, none leaves all 300.
    const std::vector<double> three { 10, 20, 30 };
    const std::vector<double> one { 10 };
    // SpaceBetween splits the 240 free into two gaps of 120, giving tops 0, 130 and 270.
    // SpaceAround gives each child 80, with half of it at each end: 40, 130, 230. SpaceEvenly
    // makes four gaps of 60: 60, 130, 210. A lone child sits at the start under SpaceBetween,
    // while SpaceAround and SpaceEvenly center it at 145.
    const struct {
        MainAxisAlignment mode;
        std::vector<double> heights;
        std::vector<double> tops;
    } cases[] = {
        { MainAxisAlignment::Start, three, { 0, 10, 30 } },
        { MainAxisAlignment::End, three, { 240, 250, 270 } },
        { MainAxisAlignment::Center, three, { 120, 130, 150 } },
        { MainAxisAlignment::SpaceBetween, three, { 0, 130, 270 } },
        { MainAxisAlignment::SpaceAround, three, { 40, 130, 230 } },
        { MainAxisAlignment::SpaceEvenly, three, { 60, 130, 210 } },
        { MainAxisAlignment::Start, one, { 0 } },
        { MainAxisAlignment::End, one, { 290 } },
        { MainAxisAlignment::Center, one, { 145 } },
        { MainAxisAlignment::SpaceBetween, one, { 0 } },
        { MainAxisAlignment::SpaceAround, one, { 145 } },
        { MainAxisAlignment::SpaceEvenly, one, { 145 } },
        { MainAxisAlignment::Start, {}, {} },
        { MainAxisAlignment::End, {}, {} },
        { MainAxisAlignment::Center, {}, {} },
        { MainAxisAlignment::SpaceBetween, {}, {} },
        { MainAxisAlignment::SpaceAround, {}, {} },
        { MainAxisAlignment::SpaceEvenly, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            concat(toString(c.mode), " with ", std::to_string(c.heights.size()), " children"));
        ColumnOfBoxes tree(c.heights, c.mode);
        // Tight constraints fix the column at 100 x 300 whatever its children add up to. With no
        // children, tops is empty and the loop below checks nothing.
        EXPECT_EQ(tree.column->layout(BoxConstraints::tight({ 100, 300 })), (Size { 100, 300 }));
        EXPECT_EQ(tree.tops(), c.tops);
        // Centered across: (100 - width) / 2.
        for (std::size_t i = 0; i < tree.boxes.size(); ++i) {
            // For example, child 1 is 30 wide, so its left edge is (100 - 30) / 2 = 35.
            EXPECT_EQ(tree.boxes[i]->offset().x, (100 - (20 + 10 * static_cast<double>(i))) / 2);
        }
    }
}

TEST(ColumnLayout, CrossAxisAlignmentPlacesEachChildAcross)
{
    const struct {
        CrossAxisAlignment mode;
        std::vector<double> lefts;
        std::vector<double> widths;
    } cases[] = {
        { CrossAxisAlignment::Start, { 0, 0 }, { 20, 30 } },
        { CrossAxisAlignment::End, { 80, 70 }, { 20, 30 } },
        { CrossAxisAlignment::Center, { 40, 35 }, { 20, 30 } },
        { CrossAxisAlignment::Stretch, { 0, 0 }, { 100, 100 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.mode));
        ColumnOfBoxes tree({ 10, 10 }, MainAxisAlignment::Start, c.mode);
        // Width is fixed at 100 and height may be 0..300. End puts child 0 (20 wide) at 100 - 20 =
        // 80 and child 1 at 70. Center gives 40 and 35. Stretch forces both children to the full
        // 100.
        tree.column->layout({ 100, 100, 0, 300 });
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(tree.boxes[i]->offset().x, c.lefts[i]);
            EXPECT_EQ(tree.boxes[i]->size().width, c.widths[i]);
        }
    }
}

TEST(ColumnLayout, MainAxisSizeAndLooseConstraintsDecideTheColumnsSize)
{
    {
        SCOPED_TRACE("min: as tall as the children, as wide as the widest");
        ColumnOfBoxes tree(
            { 10, 20 }, MainAxisAlignment::Center, CrossAxisAlignment::Center, MainAxisSize::Min);
        // Min sizes the column to its content: height 10 + 20 = 30, width that of the widest
        // child, 30. This holds even though up to 100 x 300 is allowed.
        EXPECT_EQ(tree.column->layout(BoxConstraints::loose({ 100, 300 })), (Size { 30, 30 }));
        EXPECT_EQ(tree.tops(), (std::vector<double> { 0, 10 }));
    }
    {
        SCOPED_TRACE("max: as tall as allowed");
        ColumnOfBoxes tree({ 10, 20 }, MainAxisAlignment::End);
        // Max takes all 300 of height, but the width still follows the widest child, 30. End then
        // puts the children at 300 - 30 = 270 and 280.
        EXPECT_EQ(tree.column->layout(BoxConstraints::loose({ 100, 300 })), (Size { 30, 300 }));
        EXPECT_EQ(tree.tops(), (std::vector<double> { 270, 280 }));
    }
    {
        SCOPED_TRACE("max with an unbounded height: as tall as the children");
        ColumnOfBoxes tree({ 10, 20 }, MainAxisAlignment::Center);
        // There is no finite height to fill, so Max gives the children's total, 10 + 20 = 30.
        EXPECT_EQ(tree.column->layout({ 0, 100, 0, unbounded }), (Size { 30, 30 }));
    }
    {
        SCOPED_TRACE("overflowing children start at the top whatever the alignment");
        ColumnOfBoxes tree({ 200, 200 }, MainAxisAlignment::SpaceEvenly);
        tree.column->layout(BoxConstraints::tight({ 100, 300 }));
        // The children need 400 of the 300 available. Instead of negative gaps the column stacks
        // them from the top, at 0 and 200.
        EXPECT_EQ(tree.tops(), (std::vector<double> { 0, 200 }));
    }
}

TEST(ColumnLayout, FlexChildrenShareWhatTheOthersLeaveByFactor)
{
    RenderForest forest;
    auto& bar = forest.make<FixedSizeRender>(std::nullopt, 64.0);
    auto& one = forest.make<FlexRender>(1.0);
    auto& two = forest.make<FlexRender>(2.0);
    auto& oneBox = forest.make<FilledBoxRender>(0xFF000000u);
    auto& twoBox = forest.make<FilledBoxRender>(0xFFFFFFFFu);
    one.setChildren({ &oneBox });
    two.setChildren({ &twoBox });
    auto& column = forest.make<ColumnRender>(
        MainAxisAlignment::SpaceEvenly, CrossAxisAlignment::Stretch, MainAxisSize::Max);
    column.setChildren({ &one, &bar, &two });

    // 364 minus bar's 64 leaves 300, split 1:2 into 100 and 200. That fills the column, so
    // SpaceEvenly has no gap to add: the tops are 0, 100 and 164.
    column.layout(BoxConstraints::tight({ 800, 364 }));
    // Flexible children are made exactly their share: nothing is left for the spacing.
    EXPECT_EQ(one.size(), (Size { 800, 100 }));
    EXPECT_EQ(oneBox.size(), (Size { 800, 100 }));
    EXPECT_EQ(bar.size(), (Size { 800, 64 }));
    EXPECT_EQ(two.size(), (Size { 800, 200 }));
    EXPECT_EQ(one.offset().y, 0);
    EXPECT_EQ(bar.offset().y, 100);
    EXPECT_EQ(two.offset().y, 164);

    // The fixed children taking more than there is leaves the flexible ones nothing.
    column.layout(BoxConstraints::tight({ 800, 50 }));
    // 50 - 64 leaves less than nothing, and each flex child gets height 0 rather than a negative
    // share.
    EXPECT_EQ(one.size().height, 0);
    EXPECT_EQ(two.size().height, 0);

    // A new factor reaches the column.
    two.setFactor(1.0);
    // The constraints are the same as the first layout, yet the new factor is used: 300 split 1:1
    // gives 150 each.
    column.layout(BoxConstraints::tight({ 800, 364 }));
    EXPECT_EQ(one.size().height, 150);
    EXPECT_EQ(two.size().height, 150);
}

TEST(ColumnLayout, AFlexibleChildUnderAnUnboundedHeightIsAnErrorSayingWhatToDo)
{
    // Its share of an infinite height would be infinite. The inner column is the usual way
    // to get there: a column gives its fixed children an unbounded height.
    RenderForest forest;
    auto& flex
        = forest.with(forest.make<FlexRender>(1.0), { &forest.make<FilledBoxRender>(0xFF000000u) });
    auto& inner = forest.with(forest.make<ColumnRender>(MainAxisAlignment::Start,
                                  CrossAxisAlignment::Stretch, MainAxisSize::Max),
        { &flex });
    auto& outer = forest.with(forest.make<ColumnRender>(MainAxisAlignment::Start,
                                  CrossAxisAlignment::Stretch, MainAxisSize::Max),
        { &inner });
    const struct {
        const char* name;
        RenderObject* laidOut;
    } cases[] = {
        { "the column itself", &inner },
        { "a column in a column", &outer },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Inner is laid out directly, and outer passes inner an unbounded height; either way
            // the inner column must throw std::logic_error. The message must contain the phrase
            // checked in the catch.
            c.laidOut->layout({ 0, 100, 0, unbounded });
            // Reached only if layout returned without throwing.
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& error) {
            EXPECT_NE(std::string(error.what()).find("needs a bounded height"), std::string::npos)
                << error.what();
        }
    }

    // With a height to share, the same tree lays out.
    inner.setChildren({});
    outer.setChildren({ &flex });
    EXPECT_EQ(outer.layout(BoxConstraints::tight({ 100, 50 })), (Size { 100, 50 }));
    EXPECT_EQ(flex.size(), (Size { 100, 50 }));
}

TEST(AlignLayout, PlacesTheChildByAlignment)
{
    // The 20 x 10 child in a 100 x 100 box leaves 80 x 90 of slack. Every expected offset equals
    // slack * (a + 1) / 2 for alignment component a. For (0.5, -0.5) that gives 80 * 0.75 = 60 and
    // 90 * 0.25 = 22.5.
    const struct {
        Alignment alignment;
        Offset expected;
    } cases[] = {
        { Alignment::center(), { 40, 45 } },
        { Alignment::topLeft(), { 0, 0 } },
        { Alignment::bottomRight(), { 80, 90 } },
        { Alignment::centerLeft(), { 0, 45 } },
        { Alignment::topCenter(), { 40, 0 } },
        { { 0.5, -0.5 }, { 60, 22.5 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describeAlignment(c.alignment));
        RenderForest forest;
        auto& child = forest.make<CountingBox>(Size { 20, 10 });
        auto& align = forest.with(forest.make<AlignRender>(c.alignment), { &child });
        EXPECT_EQ(align.layout(BoxConstraints::tight({ 100, 100 })), (Size { 100, 100 }));
        EXPECT_EQ(child.offset(), c.expected);
        // The child gets loose constraints: its own size.
        EXPECT_EQ(child.size(), (Size { 20, 10 }));
    }
}

TEST(AlignLayout, ShrinksToTheChildOnAnUnboundedAxis)
{
    RenderForest forest;
    auto& child = forest.make<CountingBox>(Size { 20, 10 });
    auto& align = forest.with(forest.make<AlignRender>(Alignment::center()), { &child });
    // The bounded width makes Align fill 100 and center the child at (100 - 20) / 2 = 40. On the
    // unbounded height Align takes the child's 10, so y is 0.
    EXPECT_EQ(align.layout({ 0, 100, 0, unbounded }), (Size { 100, 10 }));
    EXPECT_EQ(child.offset(), (Offset { 40, 0 }));
}

TEST(BoxLayout, PaddingFixedAndFilledBoxesAtTheEdges)
{
    RenderForest forest;
    {
        SCOPED_TRACE("padding adds its insets and offsets the child");
        auto& child = forest.make<CountingBox>(Size { 20, 10 });
        auto& padding = forest.with(forest.make<PaddingRender>(Insets { 16, 0, 4, 2 }), { &child });
        // Loose 100 x 100 lets the child keep 20 x 10. Adding left 16 + right 4 gives width 40,
        // and top 0 + bottom 2 gives height 12. The child sits at the left and top insets.
        EXPECT_EQ(padding.layout(BoxConstraints::loose({ 100, 100 })), (Size { 40, 12 }));
        EXPECT_EQ(child.offset(), (Offset { 16, 0 }));
    }
    {
        SCOPED_TRACE("padding bigger than the box squeezes the child to nothing");
        auto& child = forest.make<CountingBox>(Size { 20, 10 });
        auto& padding = forest.with(forest.make<PaddingRender>(Insets::all(8)), { &child });
        // Insets of 8 + 8 = 16 per axis exceed 10, so the child's constraints deflate to 0 x 0.
        // The padding itself still takes the tight 10 x 10.
        EXPECT_EQ(padding.layout(BoxConstraints::tight({ 10, 10 })), (Size { 10, 10 }));
        EXPECT_EQ(child.size(), (Size { 0, 0 }));
    }
    {
        SCOPED_TRACE("a fixed width makes the child exactly that wide; height stays loose");
        auto& child = forest.make<FilledBoxRender>(0xFF000000u);
        auto& fixed = forest.with(forest.make<FixedSizeRender>(50.0, std::nullopt), { &child });
        // The child is forced to width 50. The unset height passes the loose 0..100 through, and
        // the childless filled box takes the biggest height, 100.
        EXPECT_EQ(fixed.layout(BoxConstraints::loose({ 100, 100 })), (Size { 50, 100 }));
        EXPECT_EQ(child.size(), (Size { 50, 100 }));
    }
    {
        SCOPED_TRACE("a fixed size bigger than allowed is clamped");
        auto& fixed = forest.make<FixedSizeRender>(200.0, 20.0);
        // The requested 200 is clamped to the maximum 100, while 20 fits as it is.
        EXPECT_EQ(fixed.layout(BoxConstraints::loose({ 100, 100 })), (Size { 100, 20 }));
    }
    {
        SCOPED_TRACE("no size and no child: the smallest allowed");
        auto& fixed = forest.make<FixedSizeRender>(std::nullopt, std::nullopt);
        // Without a size or a child, the minima 3 and 4 are the result.
        EXPECT_EQ(fixed.layout({ 3, 100, 4, 100 }), (Size { 3, 4 }));
    }
    {
        SCOPED_TRACE("a filled box without a child takes the biggest size, or the smallest "
                     "on an unbounded axis");
        auto& fill = forest.make<FilledBoxRender>(0xFF000000u);
        // The width is bounded, so the box takes its maximum 100. The height has no maximum, so it
        // takes the minimum 5.
        EXPECT_EQ(fill.layout({ 0, 100, 5, unbounded }), (Size { 100, 5 }));
    }
    {
        SCOPED_TRACE("a filled box with a child takes the child's size");
        auto& child = forest.make<CountingBox>(Size { 20, 10 });
        auto& fill = forest.with(forest.make<FilledBoxRender>(0xFF000000u), { &child });
        // The child keeps its 20 x 10 under loose constraints, and the filled box matches it
        // instead of growing to 100 x 100.
        EXPECT_EQ(fill.layout(BoxConstraints::loose({ 100, 100 })), (Size { 20, 10 }));
    }
}

TEST(TextLayout, BoxIsTheLineClampedAndLongTextEndsInAnEllipsis)
{
    const TextStyle style { 14, 20, 0, 0xFF000000u };
    TextRender text("i am version 2", style);
    // Unbounded constraints give the line's natural size. It is wider than 40, and its height
    // matches the 20 given in the style.
    const Size natural = text.layout(BoxConstraints {});
    EXPECT_GT(natural.width, 40);
    EXPECT_EQ(natural.height, 20);
    EXPECT_FALSE(text.line().ellipsized());

    // Tight constraints decide the box in both directions, larger than the line here.
    EXPECT_EQ(text.layout(BoxConstraints::tight({ 300, 40 })), (Size { 300, 40 }));

    // At half the natural width the line is cut to fit. It ends in U+2026, whose UTF-8 form is the
    // three bytes that substr takes.
    const Size cut = text.layout(BoxConstraints::loose({ natural.width / 2, 100 }));
    EXPECT_LE(cut.width, natural.width / 2);
    EXPECT_TRUE(text.line().ellipsized());
    EXPECT_EQ(text.line().text().substr(text.line().text().size() - 3), "\u2026");

    // Room again: the whole line comes back.
    EXPECT_EQ(text.layout(BoxConstraints {}), natural);
    EXPECT_FALSE(text.line().ellipsized());
}

TEST(LayoutRuns, OnlyForChangedConstraintsOrObjectsThatAskedForIt)
{
    RenderForest forest;
    auto& first = forest.make<CountingBox>(Size { 10, 10 });
    auto& second = forest.make<CountingBox>(Size { 10, 10 });
    auto& column = forest.make<ColumnRender>(
        MainAxisAlignment::Start, CrossAxisAlignment::Center, MainAxisSize::Max);
    column.setChildren({ &first, &second });
    auto& padding = forest.with(forest.make<PaddingRender>(Insets::all(1)), { &column });

    // The second identical call lays out no child again, so each counter stays at 1.
    padding.layout(BoxConstraints::tight({ 100, 100 }));
    padding.layout(BoxConstraints::tight({ 100, 100 }));
    EXPECT_EQ(first.layouts, 1);
    EXPECT_EQ(second.layouts, 1);

    // A mark deep down reaches the top, and only the marked child lays out again (its
    // sibling keeps its constraints).
    second.markNeedsLayout();
    // Marking the grandchild also reaches every ancestor, up to the padding.
    EXPECT_TRUE(padding.needsLayout());
    padding.layout(BoxConstraints::tight({ 100, 100 }));
    EXPECT_EQ(first.layouts, 1);
    EXPECT_EQ(second.layouts, 2);
    EXPECT_FALSE(second.needsLayout());

    // New constraints from the top reach every child that they change: the children of a
    // column get an unbounded height, so a new height changes nothing for them.
    padding.layout(BoxConstraints::tight({ 100, 200 }));
    EXPECT_EQ(first.layouts, 1);
    padding.layout(BoxConstraints::tight({ 50, 200 }));
    EXPECT_EQ(first.layouts, 2);
    EXPECT_EQ(second.layouts, 3);
}

} // namespace
