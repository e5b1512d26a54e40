// The semantics tree: which views make nodes, what they are named, where they are, and when
// the host hears of a new tree.
#include "ui/view/box_views.h"
#include "ui/view/column.h"
#include "ui/view/semantics.h"
#include "ui/view/text.h"
#include "ui/view/window_title.h"
#include "view_fixture.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace ui;
using test::HeldTree;

// Every text in these tests uses this one style, so the sizes in the expected dumps below rest on
// it; changing it changes those rectangles.
const TextStyle line { 14, 20, 0, 0xFF000000u };

ViewRef text(const char* utf8) { return make<Text>(utf8, line); }

// Gives "(none)" when the binding holds no tree, so a missing tree fails the comparison with a
// readable value instead of dereferencing null.
std::string dumpOf(const HeldTree& tree)
{
    const auto& semantics = tree.host.binding().semantics();
    return semantics ? semantics->dump() : "(none)";
}

TEST(Semantics, NodesComeFromTextsAndSemanticsViews)
{
    // Each case is shown under a WindowTitle "Win" in the 200 x 100 window, and its lines follow
    // the window's line. In the last case the padding leaves 190 wide from x 10 and y 5, so the
    // 50-wide box centred in it starts at 10 + (190 - 50) / 2 = 80. "b", 7.861 wide and centred by
    // the column, starts at 10 + (190 - 7.861) / 2 = 101.069, below "a" at y 5 + 20 = 25.
    const struct {
        const char* what;
        ViewRef view;
        const char* dump; // without the window's line
    } cases[] = {
        { "a text alone", text("hello"), "  text \"hello\" [0,0 200x100]\n" },
        { "an empty text is no node", text(""), "" },
        { "a heading named by its text",
            make<Semantics>(SemanticsProperties::heading(2), text("Title")),
            "  heading level=2 \"Title\" [0,0 200x100]\n" },
        { "a label instead of the texts below",
            make<Semantics>(SemanticsProperties::text("Greeting"),
                make<Column>(ViewList { text("hel"), text("lo") })),
            "  text \"Greeting\" [0,0 200x100]\n" },
        { "texts below join with spaces, in reading order",
            make<Semantics>(SemanticsProperties::text(),
                make<Column>(ViewList { text("one"), text(""), text("two") })),
            "  text \"one two\" [0,0 200x100]\n" },
        { "a Semantics below a Semantics is its child; its texts are its own",
            make<Semantics>(SemanticsProperties::heading(1),
                make<Column>(ViewList {
                    text("outer"), make<Semantics>(SemanticsProperties::text(), text("inner")) })),
            "  heading level=1 \"outer\" [0,0 200x100]\n    text \"inner\" [84.482,20 "
            "31.035x20]\n" },
        { "siblings in order, placed through padding, alignment and a centring column",
            make<Padding>(Insets { 10, 5, 0, 0 },
                make<Column>(ViewList {
                    make<Align>(Alignment::center(), make<FixedSize>(50.0, 20.0, text("a"))),
                    text("b") })),
            "  text \"a\" [80,5 50x20]\n  text \"b\" [101.069,25 7.861x20]\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree per case, so no case sees nodes or ids left by another.
        HeldTree tree(make<WindowTitle>("Win", c.view));
        EXPECT_EQ(dumpOf(tree), std::string("window \"Win\" [0,0 200x100]\n") + c.dump);
    }
}

TEST(Semantics, TheWindowIsNamedByItsCaptionAndNothingIsFocusable)
{
    // Scale 2 makes physical pixels differ from logical ones, so the rectangle check below tells
    // the two apart.
    HeldTree tree(make<WindowTitle>("First", text("x")), WindowMetrics::fromLogical(300, 40, 2));
    const auto& semantics = *tree.host.binding().semantics();
    EXPECT_EQ(semantics.root().role, SemanticsRole::Window);
    EXPECT_EQ(semantics.root().name, "First");
    EXPECT_EQ(semantics.root().rect, (Rect { 0, 0, 300, 40 })) << "logical, not physical";
    // Every node, the window included, must carry no flags and a non-zero id.
    for (const auto& node : semantics.nodes()) {
        EXPECT_EQ(node.flags, SemanticsFlags {}) << node.name;
        EXPECT_NE(node.id, 0u);
    }

    // A new caption alone, with nothing to lay out, is a new tree.
    tree.show(make<WindowTitle>("Second", text("x")));
    EXPECT_EQ(tree.host.binding().semantics()->root().name, "Second");
}

TEST(Semantics, TheHostHearsOfATreeOnlyWhenItChanges)
{
    HeldTree tree(make<Semantics>(SemanticsProperties::heading(1), text("a")));
    EXPECT_EQ(tree.host.semanticsChanges(), 1) << "the first frame's tree";
    // Kept to compare with later frames: an equal value means the binding kept this tree and the
    // host heard nothing.
    const auto first = tree.host.binding().semantics();
    // Index 0 is the window, so index 1 is the heading; its id is followed through the changes
    // below.
    const SemanticsId heading = first->nodes().at(1).id;

    // Same description, new objects: rebuilt and laid out, the same tree.
    tree.show(make<Semantics>(SemanticsProperties::heading(1), text("a")));
    EXPECT_EQ(tree.host.semanticsChanges(), 1);
    EXPECT_EQ(tree.host.binding().semantics(), first);

    // A new label updates the node in place: same id, new name.
    tree.show(make<Semantics>(SemanticsProperties::heading(1, "b"), text("a")));
    EXPECT_EQ(tree.host.semanticsChanges(), 2);
    EXPECT_EQ(tree.host.binding().semantics()->nodes().at(1).id, heading);
    EXPECT_EQ(tree.host.binding().semantics()->nodes().at(1).name, "b");

    // A resize moves rectangles, not ids.
    tree.host.resize(400, 100);
    tree.host.runUntilIdle();
    EXPECT_EQ(tree.host.semanticsChanges(), 3);
    EXPECT_EQ(tree.host.binding().semantics()->nodes().at(1).id, heading);
    EXPECT_EQ(tree.host.binding().semantics()->nodes().at(1).rect, (Rect { 0, 0, 400, 100 }));

    // What replaces a node is a node of its own.
    tree.show(make<Padding>(Insets {}, text("a")));
    // The Padding shows the same text, yet the node is new: its id differs, and the old heading's
    // id finds nothing.
    const auto& replaced = *tree.host.binding().semantics();
    ASSERT_EQ(replaced.nodes().size(), 2u);
    EXPECT_NE(replaced.nodes()[1].id, heading);
    EXPECT_EQ(replaced.find(heading), nullptr);
    EXPECT_EQ(replaced.find(replaced.nodes()[1].id), &replaced.nodes()[1]);
}

TEST(Semantics, HeadingLevelsMustFitTheRole)
{
    // Levels 0 and 7 are refused for a heading, and so is a level on a Text role; level 6 is
    // accepted.
    for (const auto& properties :
        { SemanticsProperties::heading(0), SemanticsProperties::heading(7),
            SemanticsProperties { SemanticsRole::Text, "", 1, {} } }) {
        EXPECT_THROW(make<Semantics>(properties, text("x")), std::invalid_argument);
    }
    EXPECT_NO_THROW(make<Semantics>(SemanticsProperties::heading(6), text("x")));
}

TEST(Semantics, ATreeMustStartAtItsWindowAndListParentsFirst)
{
    SemanticsNode window;
    SemanticsNode child;
    child.parent = 1; // itself
    // Three lists are refused: no nodes at all, a single node whose parent is 1, and a window
    // followed by a node that names itself as its parent, so no parent comes before it.
    EXPECT_THROW(SemanticsTree({}), std::invalid_argument);
    EXPECT_THROW(SemanticsTree({ child }), std::invalid_argument);
    EXPECT_THROW(SemanticsTree({ window, child }), std::invalid_argument);
}

} // namespace
