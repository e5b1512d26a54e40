// The element tree's rules: states made once and kept, replacement by type and key, keyed
// lists, identical descriptions skipped, and inherited data rebuilding only its dependents.
#include "ui/view/column.h"
#include "ui/view/inherited_data.h"
#include "ui/view/text.h"
#include "view_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;
using ui::test::HeldTree;
using ui::test::Log;
using ui::test::Probe;
using ui::test::StatefulProbe;

TEST(ElementTree, CreatesAStateOnceAndKeepsItAcrossUpdates)
{
    Log log;
    HeldTree tree(make<StatefulProbe>("a", log));
    EXPECT_EQ(log.events, (std::vector<std::string> { "create:a", "build:a@a" }));

    // A new configuration of the same type updates the state that is there.
    log.events.clear();
    tree.show(make<StatefulProbe>("b", log));
    tree.show(make<StatefulProbe>("c", log));
    EXPECT_EQ(log.events,
        (std::vector<std::string> { "changed:a->b", "build:a@b", "changed:b->c", "build:a@c" }));
}

TEST(ElementTree, SameTypeAndKeyUpdatesAnythingElseReplaces)
{
    struct Case {
        const char* name;
        std::function<ViewRef(Log&)> first;
        std::function<ViewRef(Log&)> second;
        bool kept;
        int statesMade = 1;
    };
    const auto probe = [](Key key) {
        return [key](Log& log) -> ViewRef { return make<StatefulProbe>("p", log, key); };
    };
    const auto keyed = [](Key key) {
        return
            [key](Log& log) -> ViewRef { return make<Keyed>(key, make<StatefulProbe>("p", log)); };
    };
    const Case cases[] = {
        { "no keys", probe({}), probe({}), true },
        { "same integer key", probe(7), probe(7), true },
        { "same string key", probe("x"), probe("x"), true },
        { "other key", probe(7), probe(8), false, 2 },
        { "key added", probe({}), probe("x"), false, 2 },
        { "integer and string keys differ", probe(7), probe("7"), false, 2 },
        { "same key through Keyed", keyed("x"), keyed("x"), true },
        { "other key through Keyed", keyed("x"), keyed("y"), false, 2 },
        { "other type", [](Log& log) -> ViewRef { return make<StatefulProbe>("p", log); },
            [](Log& log) -> ViewRef { return make<Probe>("q", log); }, false },
        { "other type with the same key",
            [](Log& log) -> ViewRef { return make<StatefulProbe>("p", log, 1); },
            [](Log& log) -> ViewRef { return make<Probe>("q", log, nullptr, 1); }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        HeldTree tree(c.first(log));
        tree.show(c.second(log));
        // Kept: the same state sees the new configuration. Replaced: the old state is gone.
        EXPECT_EQ(log.count("changed:p->p"), c.kept ? 1 : 0);
        EXPECT_EQ(log.count("destroy:p"), c.kept ? 0 : 1);
        EXPECT_EQ(log.count("create:p"), c.statesMade);
    }
}

TEST(ElementTree, KeyedChildrenKeepTheirStatesWhenTheListChanges)
{
    Log log;
    const auto list = [&](std::vector<std::string> keys) {
        ViewList children;
        for (const auto& key : keys) {
            children.push_back(make<StatefulProbe>(key, log, Key(key)));
        }
        return make<Column>(std::move(children));
    };
    HeldTree tree(list({ "a", "b", "c" }));
    log.events.clear();

    tree.show(list({ "c", "a", "b" }));
    tree.show(list({ "b", "d" }));
    // Each state keeps seeing its own configuration wherever it moves; removed ones go,
    // new ones come.
    EXPECT_EQ(log.count("build:a@a"), 1);
    EXPECT_EQ(log.count("build:b@b"), 2);
    EXPECT_EQ(log.count("build:c@c"), 1);
    EXPECT_EQ(log.count("destroy:a"), 1);
    EXPECT_EQ(log.count("destroy:c"), 1);
    EXPECT_EQ(log.count("create:d"), 1);
    EXPECT_EQ(log.count("destroy:b"), 0);
    for (const char* key : { "a", "b", "c" }) {
        EXPECT_EQ(log.count(std::string("create:") + key), 0) << key;
    }
    // The render tree follows the elements: the column holds the two boxes left.
    const std::string dump = tree.host.binding().dumpRenderTree();
    std::size_t boxes = 0;
    for (std::size_t at = dump.find("FilledBox"); at != std::string::npos;
         at = dump.find("FilledBox", at + 1)) {
        ++boxes;
    }
    EXPECT_EQ(boxes, 2u) << dump;
}

TEST(ElementTree, TheVerySameDescriptionSkipsItsSubtree)
{
    Log log;
    const ViewRef constant = make<Probe>("constant", log);
    HeldTree tree(make<Column>(ViewList { constant, make<Probe>("fresh", log) }));
    EXPECT_EQ(log.count("build:constant"), 1);

    tree.show(make<Column>(ViewList { constant, make<Probe>("fresh", log) }));
    tree.show(make<Column>(ViewList { constant, make<Probe>("fresh", log) }));
    EXPECT_EQ(log.count("build:constant"), 1);
    EXPECT_EQ(log.count("build:fresh"), 3);

    // An equal but new description is not the same one: it builds.
    tree.show(make<Column>(ViewList { make<Probe>("constant", log), make<Probe>("fresh", log) }));
    EXPECT_EQ(log.count("build:constant"), 2);
}

TEST(ElementTree, InheritedDataRebuildsOnlyItsDependentsAndOnlyWhenItDiffers)
{
    Log log;
    // The subtree under the data is a constant: whatever builds below it builds because it
    // depends on the data.
    const ViewRef subtree = make<Column>(ViewList {
        make<Probe>("dependent", log, nullptr, Key {}, true),
        make<Probe>("bystander", log),
        make<Probe>("outer", log, make<Probe>("nested", log, nullptr, Key {}, true)),
    });
    HeldTree tree(make<Provide<int>>(1, subtree));
    EXPECT_EQ(log.events,
        (std::vector<std::string> {
            "build:dependent=1", "build:bystander", "build:outer", "build:nested=1" }));

    log.events.clear();
    tree.show(make<Provide<int>>(2, subtree));
    EXPECT_EQ(log.events, (std::vector<std::string> { "build:dependent=2", "build:nested=2" }));

    log.events.clear();
    const int buildsBefore = tree.stats().builds;
    tree.show(make<Provide<int>>(2, subtree));
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(tree.stats().builds, buildsBefore + 1); // the holder only
}

TEST(ElementTree, LookupFindsTheNearestDataOfExactlyThatType)
{
    Log log;
    HeldTree tree(make<Provide<int>>(1,
        make<Column>(ViewList {
            make<Provide<int>>(2, make<Probe>("inner", log, nullptr, Key {}, true)),
            make<Provide<long>>(3, make<Probe>("otherType", log, nullptr, Key {}, true)),
            make<Probe>("outer", log, nullptr, Key {}, true),
        })));
    HeldTree bare(make<Probe>("bare", log, nullptr, Key {}, true));
    EXPECT_EQ(log.events,
        (std::vector<std::string> {
            "build:inner=2", "build:otherType=1", "build:outer=1", "build:bare=none" }));
}

TEST(ElementTree, DirtyElementsBuildShallowestFirstAndOnce)
{
    // outer holder > Column > inner holder > probe; both holders marked, the inner one first.
    for (const bool sameColumn : { true, false }) {
        SCOPED_TRACE(sameColumn ? "the outer one shows the same column: the inner one builds "
                                  "for its own mark"
                                : "the outer one shows a new column: the update builds the "
                                  "inner one, whose own mark is then spent");
        Log log;
        ui::test::HolderControl inner { make<Probe>("leaf", log), nullptr, &log, "inner" };
        const auto column
            = [&] { return make<Column>(ViewList { make<ui::test::Holder>(inner) }); };
        const ViewRef first = column();
        HeldTree tree(first);
        tree.control.log = &log;
        tree.control.name = "outer";
        log.events.clear();

        inner.show(make<Probe>("leaf", log));
        tree.show(sameColumn ? first : column());
        EXPECT_EQ(
            log.events, (std::vector<std::string> { "hold:outer", "hold:inner", "build:leaf" }));
    }
}

TEST(ElementTree, AnElementMarkedAgainAfterItsParentUpdatedItBuildsAgain)
{
    // Both holders sit in a column the outer holder rebuilds. The first was marked before
    // that build, which updates (and builds) it; the second's viewChanged then marks the first
    // again, in the same frame: that mark must build it once more, not be lost or trip up the
    // dirty list.
    Log log;
    ui::test::HolderControl first { make<Probe>("leaf", log), nullptr, &log, "first" };
    ui::test::HolderControl second { make<Probe>("leaf", log), nullptr, &log, "second" };
    second.onViewChanged = [&] { first.state->markNeedsBuild(); };
    const auto column = [&] {
        return make<Column>(
            ViewList { make<ui::test::Holder>(first), make<ui::test::Holder>(second) });
    };
    HeldTree tree(column());
    tree.control.log = &log;
    tree.control.name = "outer";
    log.events.clear();

    first.state->markNeedsBuild();
    tree.show(column());
    EXPECT_EQ(log.events,
        (std::vector<std::string> { "hold:outer", "hold:first", "hold:second", "hold:first" }));
}

TEST(ElementTree, RemovedSubtreesDestroyTheirStatesAndForgetTheirDependencies)
{
    Log log;
    const ViewRef dependent = make<Probe>("dependent", log, nullptr, Key {}, true);
    HeldTree tree(
        make<Provide<int>>(1, make<Column>(ViewList { make<StatefulProbe>("s", log), dependent })));
    tree.show(make<Provide<int>>(1, make<Column>(ViewList {})));
    EXPECT_EQ(log.count("destroy:s"), 1);

    // The data changing after its dependent left reaches nobody.
    log.events.clear();
    tree.show(make<Provide<int>>(5, make<Column>(ViewList {})));
    EXPECT_TRUE(log.events.empty());
}

TEST(ElementTree, ARenderObjectReplacedBelowAComponentReachesTheRenderTree)
{
    Log log;
    const auto wrapped = [&](ViewRef inner) {
        return make<Column>(ViewList { make<Probe>("wrapper", log, std::move(inner)) });
    };
    HeldTree tree(wrapped(make<FilledBox>(0xFF112233u)));
    EXPECT_NE(tree.host.binding().dumpRenderTree().find("color=0xFF112233"), std::string::npos);

    tree.show(wrapped(make<Text>("now text")));
    const std::string dump = tree.host.binding().dumpRenderTree();
    EXPECT_EQ(dump.find("FilledBox"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"now text\""), std::string::npos) << dump;
}

} // namespace
