// Hit testing through the render tree: deepest first, children last-to-first.
#include "render_fixture.h"
#include "ui/render/column_render.h"
#include "ui/render/filled_box_render.h"
#include "ui/render/fixed_size_render.h"
#include "ui/render/padding_render.h"
#include "ui/render/root_render.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;
using ui::test::RenderForest;

// Lays out a 100 x 100 root holding a stretched column of two 50-tall boxes; the lower box pads a
// filled box by 10 on each side. Each case then hit-tests one point and compares the objects
// found, from the deepest one up to the root. hitTest must return true exactly when that path is
// non-empty.
TEST(HitTest, FindsTheObjectsUnderAPointDeepestFirst)
{
    RenderForest forest;
    auto& top = forest.make<FixedSizeRender>(std::nullopt, 50.0);
    auto& inner = forest.make<FilledBoxRender>(0xFF000000u);
    auto& padding = forest.with(forest.make<PaddingRender>(Insets::all(10)), { &inner });
    auto& bottom = forest.with(forest.make<FixedSizeRender>(std::nullopt, 50.0), { &padding });
    auto& column = forest.make<ColumnRender>(
        MainAxisAlignment::Start, CrossAxisAlignment::Stretch, MainAxisSize::Max);
    column.setChildren({ &top, &bottom });
    auto& root = forest.with(forest.make<RootRender>(Size { 100, 100 }), { &column });
    // The case positions come from this layout. top spans y 0..50 and bottom spans y 50..100, both
    // 100 wide. inner spans x 10..90 and y 60..90.
    root.layoutTree();

    // (0, 50) lies on both top's bottom edge and bottom's top edge, and only bottom is hit. So a
    // box's left and top edges count as inside, and its right and bottom edges as outside, as the
    // (100, 10) miss also shows.
    const struct {
        const char* name;
        Offset point;
        std::vector<RenderObject*> path;
    } cases[] = {
        { "top box", { 50, 25 }, { &top, &column, &root } },
        { "inside the padding", { 50, 75 }, { &inner, &padding, &bottom, &column, &root } },
        { "in the padding's inset", { 5, 75 }, { &padding, &bottom, &column, &root } },
        { "the shared edge belongs to the lower box", { 0, 50 },
            { &padding, &bottom, &column, &root } },
        { "right of the window", { 100, 10 }, {} },
        { "above the window", { 10, -0.5 }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HitTestResult result;
        // A miss returns false and leaves the path empty.
        EXPECT_EQ(root.hitTest(result, c.point), !c.path.empty());
        EXPECT_EQ(result.path, c.path);
    }
}

} // namespace
