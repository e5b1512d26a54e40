// Input dispatch: unhandled input changes nothing; handlers get what is under the pointer,
// deepest first, and every key.
#include "tests/support/pixel_compare.h"
#include "ui/view/column.h"
#include "ui/view/input_handlers.h"
#include "ui/view/text.h"
#include "view_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;
using ui::test::HeldTree;
using ui::test::Log;
using ui::test::Probe;

// With no handler in the tree, pointer moves, presses, a scroll, a point outside the window, a
// leave and key presses must request no frame, queue no task, and leave the frame stats, the
// probe's log and every pixel as they were.
TEST(Input, NothingHandlesItSoNothingChanges)
{
    // The probe logs its builds. The log is cleared once the tree has settled, so only events
    // caused by the input below could show up in it.
    Log log;
    HeldTree tree(make<Column>(
        ViewList { make<Probe>("bar", log,
                       make<FixedSize>(std::nullopt, 30.0, make<FilledBox>(0xFFD3BBFFu))),
            make<Flex>(
                1.0, make<FilledBox>(0xFFFFFBFFu, make<Center>(make<Text>("i am version 2")))) },
        MainAxisAlignment::Start, CrossAxisAlignment::Stretch));
    // Both snapshots are taken after the first frame, so any later difference can only come from
    // the input.
    const FrameStats before = tree.stats();
    const Surface pixels = tree.host.surface();
    log.events.clear();

    // Covers each pointer action once, plus a move to a point outside the window and a leave with
    // no coordinates.
    const PointerEvent pointers[] = {
        { PointerAction::Move, 10, 10 },
        { PointerAction::Down, 100, 60, 1 },
        { PointerAction::Up, 100, 60, 1 },
        { PointerAction::Down, 5, 5, 3 },
        { PointerAction::Scroll, 50, 50, 0, 0, 120 },
        { PointerAction::Move, -5, 500 }, // outside the window
        { PointerAction::Leave },
    };
    for (const auto& event : pointers) {
        tree.host.sendPointer(event);
    }
    // The Up event carries empty text and the Enter carries a carriage return, so keys with and
    // without printable text are both sent.
    tree.host.sendKey({ KeyAction::Down, LogicalKey::A, "a" });
    tree.host.sendKey({ KeyAction::Up, LogicalKey::A, "" });
    tree.host.sendKey({ KeyAction::Down, LogicalKey::Enter, "\r" });

    // These are checked before runUntilIdle, so input alone must not have scheduled anything.
    // Running until idle afterwards shows that nothing deferred changes the stats either.
    EXPECT_FALSE(tree.host.frameRequested());
    EXPECT_EQ(tree.host.pendingTasks(), 0);
    tree.host.runUntilIdle();
    EXPECT_EQ(tree.stats(), before);
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(ui::test::surfacesMatch("unhandled-input", tree.host.surface(), pixels));
}

// The outer handler covers the whole window and the inner one only the 20-px strip at the top. A
// point in the strip reaches both, inner first. A point below it reaches only the outer one, and a
// point off the window reaches neither.
TEST(Input, PointerEventsReachTheHandlersUnderThePointerDeepestFirst)
{
    std::vector<std::string> calls;
    // Each call makes a handler that captures its own name by value and the shared `calls` by
    // reference, so the order of entries is the order of dispatch.
    const auto handler = [&](std::string name) {
        return [&calls, name](const PointerEvent&) { calls.push_back(name); };
    };
    // outer handler over the whole window; inner handler over the 20-px box at the top.
    HeldTree tree(make<PointerHandler>(handler("outer"),
        make<Column>(
            ViewList { make<FixedSize>(std::nullopt, 20.0,
                           make<PointerHandler>(handler("inner"), make<FilledBox>(0xFF000000u))),
                make<Flex>(1.0, make<FilledBox>(0xFFFFFFFFu)) },
            MainAxisAlignment::Start, CrossAxisAlignment::Stretch)));

    // Each case pairs one event with the exact handler names it must reach, in order. An empty
    // list means no handler runs.
    const struct {
        const char* name;
        PointerEvent event;
        std::vector<std::string> calls;
    } cases[] = {
        { "in the inner box", { PointerAction::Down, 10, 10, 1 }, { "inner", "outer" } },
        { "below it", { PointerAction::Move, 10, 50 }, { "outer" } },
        { "on the boxes' shared edge", { PointerAction::Move, 10, 20 }, { "outer" } },
        { "outside the window", { PointerAction::Move, 10, 150 }, {} },
        { "leaving", { PointerAction::Leave }, {} },
    };
    // Clearing `calls` before every case keeps each expectation to a single dispatch, and
    // SCOPED_TRACE names the case that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        tree.host.sendPointer(c.event);
        EXPECT_EQ(calls, c.calls);
    }
}

// Both handlers sit over the same box, so the press at 5,5 reaches the inner one, which swaps the
// whole tree out.
TEST(Input, AHandlerMayChangeTheTreeThatDispatchesToIt)
{
    // The inner handler replaces the whole tree, removing both handlers mid-dispatch: the
    // outer one still gets the event, and the change takes effect in the next frame.
    Log log;
    std::vector<std::string> calls;
    // This starts null and is set once the tree exists. The inner handler dereferences it only
    // when an event arrives, which is after that point.
    ui::test::HolderControl* control = nullptr;
    // It is made once, outside the handler, and its Probe logs "build:replacement" when built, so
    // the log shows exactly one build of it.
    const ViewRef replacement = make<Probe>("replacement", log);
    HeldTree tree(make<PointerHandler>([&](const PointerEvent&) { calls.push_back("outer"); },
        make<PointerHandler>(
            [&](const PointerEvent&) {
                calls.push_back("inner");
                control->show(replacement);
            },
            make<FilledBox>(0xFF000000u))));
    control = &tree.control;

    // The outer handler still runs after the inner one replaced the tree. The replacement is only
    // requested here, as a frame, and is not built during dispatch.
    tree.host.sendPointer({ PointerAction::Down, 5, 5, 1 });
    EXPECT_EQ(calls, (std::vector<std::string> { "inner", "outer" }));
    EXPECT_TRUE(tree.host.frameRequested());
    tree.host.runUntilIdle();
    EXPECT_EQ(log.events, (std::vector<std::string> { "build:replacement" }));

    calls.clear();
    // Once the replacement is built there are no pointer handlers left, so the same press reaches
    // nothing.
    tree.host.sendPointer({ PointerAction::Down, 5, 5, 1 });
    EXPECT_TRUE(calls.empty());
}

// Unlike pointer events, a key goes to every key handler whatever its position: the outer one
// first, then the column's children in their order.
TEST(Input, KeyEventsReachEveryKeyHandlerInTreeOrder)
{
    std::vector<std::string> calls;
    // Each handler records "name:text", so the expectation checks both who got the key and what
    // text reached them.
    const auto handler = [&](std::string name) {
        return [&calls, name](const KeyEvent& event) { calls.push_back(name + ":" + event.text); };
    };
    HeldTree tree(make<KeyHandler>(handler("outer"),
        make<Column>(ViewList { make<KeyHandler>(handler("first"), make<FixedSize>(10.0, 10.0)),
            make<KeyHandler>(handler("second"), make<FixedSize>(10.0, 10.0)) })));
    tree.host.sendKey({ KeyAction::Down, LogicalKey::B, "b" });
    EXPECT_EQ(calls, (std::vector<std::string> { "outer:b", "first:b", "second:b" }));
}

} // namespace
