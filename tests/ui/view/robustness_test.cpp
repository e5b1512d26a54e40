// The tree when views misbehave or the window does: states that ask for builds while they die,
// builds that throw, marks made outside the build phase, and window sizes nobody can paint.
// Most of these faults show as use-after-free: the asan preset is where they fail loudest.
#include "ui/view/binding_impl_p.h"
#include "ui/view/box_views.h"
#include "ui/view/column.h"
#include "ui/view/window_metrics.h"
#include "view_fixture.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

namespace {

using namespace ui;
using ui::test::HeldTree;
using ui::test::Log;
using ui::test::Probe;

constexpr Argb red = 0xFFFF0000u;
constexpr Argb green = 0xFF00FF00u;

/// A state that runs `onDestroy` from its destructor, with its own handle to mark.
class DyingWish : public StatefulView {
public:
    explicit DyingWish(std::function<void(ViewState&)> wish)
        : onDestroy(std::move(wish))
    {
    }
    const std::function<void(ViewState&)> onDestroy;
    std::unique_ptr<ViewState> createState() const override;
};

class DyingWishState : public ViewState {
public:
    ~DyingWishState() override { viewAs<DyingWish>().onDestroy(*this); }
    ViewRef build(BuildContext&) override { return make<FilledBox>(red); }
};

std::unique_ptr<ViewState> DyingWish::createState() const
{
    return std::make_unique<DyingWishState>();
}

/// Depends on the window metrics, then shows `child`.
class MetricsDependent : public StatelessView {
public:
    explicit MetricsDependent(ViewRef shown)
        : child(std::move(shown))
    {
    }
    const ViewRef child;
    ViewRef build(BuildContext& context) const override
    {
        (void)windowMetricsOf(context);
        return child;
    }
};

class Throwing : public StatelessView {
public:
    ViewRef build(BuildContext&) const override { throw std::runtime_error("build failed"); }
};

/// A state that counts its builds and may ask for one from attached or viewChanged.
class SelfMarking : public StatefulView {
public:
    SelfMarking(Log& probeLog, bool markWhenAttached, bool markWhenChanged)
        : log(probeLog)
        , markInAttached(markWhenAttached)
        , markInViewChanged(markWhenChanged)
    {
    }
    Log& log;
    const bool markInAttached;
    const bool markInViewChanged;
    std::unique_ptr<ViewState> createState() const override;
};

class SelfMarkingState : public ViewState {
public:
    void attached() override
    {
        if (viewAs<SelfMarking>().markInAttached) {
            markNeedsBuild();
        }
    }
    void viewChanged(const StatefulView&) override
    {
        if (viewAs<SelfMarking>().markInViewChanged) {
            markNeedsBuild();
        }
    }
    ViewRef build(BuildContext&) override
    {
        viewAs<SelfMarking>().log.events.push_back("build");
        return make<FilledBox>(green);
    }
};

std::unique_ptr<ViewState> SelfMarking::createState() const
{
    return std::make_unique<SelfMarkingState>();
}

/// A leaf whose render object calls `during` from its layout or its paint.
enum class Phase { Layout, Paint };
class PhaseHook : public LeafRenderView {
public:
    PhaseHook(Phase hookPhase, std::function<void()> hook)
        : phase(hookPhase)
        , during(std::move(hook))
    {
    }
    const Phase phase;
    const std::function<void()> during;
    std::unique_ptr<RenderObject> createRender(BuildContext&) const override;
};

class PhaseHookRender : public RenderObject {
public:
    explicit PhaseHookRender(const PhaseHook& view)
        : m_phase(view.phase)
        , m_during(view.during)
    {
    }
    std::string debugName() const override { return "PhaseHook"; }
    void paint(PaintContext&, Offset) const override
    {
        if (m_phase == Phase::Paint) {
            m_during();
        }
    }

protected:
    Size performLayout(const BoxConstraints& constraints) override
    {
        if (m_phase == Phase::Layout) {
            m_during();
        }
        return constraints.biggestOrSmallest();
    }

private:
    Phase m_phase;
    std::function<void()> m_during;
};

std::unique_ptr<RenderObject> PhaseHook::createRender(BuildContext&) const
{
    return std::make_unique<PhaseHookRender>(*this);
}

/// Stderr without the lines a sanitizer adds about allocations it refused ("==pid==...").
std::string withoutSanitizerNotes(const std::string& text)
{
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("==", 0) != 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

TEST(Robustness, AStateThatAsksForABuildWhileItIsDestroyedIsNotBuilt)
{
    // Its own element, and the holder above it that is replacing it at that moment.
    const struct {
        const char* name;
        bool marksHolder;
    } cases[] = { { "marks itself", false }, { "marks the element above", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::HolderControl* control = nullptr;
        int wishes = 0;
        HeldTree tree(make<DyingWish>([&](ViewState& state) {
            ++wishes;
            if (c.marksHolder && control && control->state) {
                control->state->markNeedsBuild();
            } else {
                state.markNeedsBuild();
            }
        }));
        control = &tree.control;
        tree.show(make<FilledBox>(green));
        EXPECT_EQ(wishes, 1);
        EXPECT_EQ(tree.host.surface().pixel(10, 10), green);
        EXPECT_FALSE(tree.host.binding().needsFrame());
        // Taking the window down destroys no state twice and builds nothing.
        control = nullptr;
    }
}

TEST(Robustness, ABuildThatThrowsLeavesNoDependentBehindForTheNextChange)
{
    // The failure below a metrics dependent, on each path a subtree is made or changed by.
    const struct {
        const char* name;
        std::function<ViewRef()> failing;
    } cases[] = {
        { "first build of a new child",
            [] { return make<MetricsDependent>(make<MetricsDependent>(make<Throwing>())); } },
        { "a list with a sibling built before it",
            [] {
                return make<Column>(ViewList { make<MetricsDependent>(make<FilledBox>(red)),
                    make<MetricsDependent>(make<Throwing>()) });
            } },
        { "a list whose sibling after it is still waiting",
            [] {
                return make<Column>(ViewList { make<MetricsDependent>(make<Throwing>()),
                    make<MetricsDependent>(make<FilledBox>(red)) });
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The holder's child is a column of metrics dependents first, so that the failing
        // view updates elements that are there as well as making new ones.
        HeldTree tree(make<Column>(ViewList { make<MetricsDependent>(make<FilledBox>(green)),
            make<MetricsDependent>(make<FilledBox>(green)) }));
        tree.control.show(c.failing());
        EXPECT_THROW(tree.host.runUntilIdle(), std::runtime_error);

        // New metrics reach every dependent still registered: none may be a destroyed one.
        tree.host.resize(300, 150);
        tree.host.runUntilIdle();
        tree.show(make<FilledBox>(green));
        ASSERT_EQ(tree.host.surface().width(), 300);
        EXPECT_EQ(tree.host.surface().pixel(299, 149), green);
        tree.host.setDesktopSettings({ .appearance = Appearance::Dark });
        tree.host.runUntilIdle();
    }
}

TEST(Robustness, AMarkFromAttachedOrViewChangedBuildsOnce)
{
    Log log;
    HeldTree tree(make<SelfMarking>(log, true, false));
    EXPECT_EQ(log.count("build"), 1);

    log.events.clear();
    tree.show(make<SelfMarking>(log, false, true));
    EXPECT_EQ(log.count("build"), 1);
    EXPECT_FALSE(tree.host.binding().needsFrame());
}

TEST(Robustness, AMarkDuringLayoutOrPaintIsBuiltInAFrameOfItsOwn)
{
    for (const Phase phase : { Phase::Layout, Phase::Paint }) {
        SCOPED_TRACE(phase == Phase::Layout ? "layout" : "paint");
        ui::test::HolderControl* control = nullptr;
        bool asked = false;
        HeldTree tree(make<FilledBox>(red));
        control = &tree.control;
        tree.show(make<PhaseHook>(phase, [&] {
            if (!asked) {
                asked = true;
                control->show(make<FilledBox>(green));
            }
        }));
        EXPECT_TRUE(asked);
        EXPECT_EQ(tree.host.surface().pixel(10, 10), green);
        EXPECT_FALSE(tree.host.binding().needsFrame());
    }
}

TEST(Robustness, WindowsOfAnySizeAndScaleGetAFrameThatFitsTheLimit)
{
    const struct {
        int width;
        int height;
        double scale;
        int frameWidth;
        int frameHeight;
    } cases[] = {
        { 0, 0, 1.0, 0, 0 },
        { 1, 1, 1.0, 1, 1 },
        { 1, 1, 8.0, 1, 1 },
        { 640, 480, 0.5, 640, 480 },
        { 640, 480, 8.0, 640, 480 },
        { 16384, 2048, 1.0, 16384, 2048 },
        { 32767, 32767, 1.0, 16384, 2048 },
        { 32767, 32767, 8.0, 16384, 2048 },
        { 1, 32767, 1.0, 1, 16384 },
        { 4000, 9000, 2.0, 4000, 8388 },
    };
    HeldTree tree(make<FilledBox>(green));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.scale);
        tree.host.setMetrics({ c.width, c.height, c.scale });
        tree.host.runUntilIdle();
        const Surface& frame = tree.host.surface();
        ASSERT_EQ(frame.width(), c.frameWidth);
        ASSERT_EQ(frame.height(), c.frameHeight);
        if (!frame.empty()) {
            EXPECT_EQ(frame.pixel(0, 0), green);
            EXPECT_EQ(frame.pixel(frame.width() - 1, frame.height() - 1), green);
        }
    }
}

TEST(Robustness, LogicalSizesBeyondAnyWindowGiveTheLargestPhysicalOne)
{
    const struct {
        double width;
        double height;
        double scale;
        int physicalWidth;
        int physicalHeight;
    } cases[] = {
        { 200, 100, 1.5, 300, 150 },
        { 1e300, 2e9, 4.0, INT_MAX, INT_MAX },
        { 0.1, 0.2, 1.0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.scale);
        const WindowMetrics metrics = WindowMetrics::fromLogical(c.width, c.height, c.scale);
        EXPECT_EQ(metrics.physicalWidth, c.physicalWidth);
        EXPECT_EQ(metrics.physicalHeight, c.physicalHeight);
    }
}

TEST(Robustness, AFrameLimitIsReportedOnceAndAnUnallocatableFrameKeepsTheLastOne)
{
    HeldTree tree(make<FilledBox>(green), { 200, 100, 1.0 });
    testing::internal::CaptureStderr();
    tree.host.resize(32767, 32767);
    tree.host.runUntilIdle();
    tree.host.resize(30000, 30000);
    tree.host.runUntilIdle();
    const std::string limited = testing::internal::GetCapturedStderr();
    EXPECT_EQ(limited,
        "note: the window is 32767x32767 pixels, more than the largest frame drawn (16384 a "
        "side, 33554432 in all): the page is drawn in its top-left 16384x2048 pixels while the "
        "window is that large\n");

    // Without the limit, a frame no machine can allocate keeps the one before it.
    tree.host.resize(300, 200);
    tree.host.runUntilIdle();
    tree.host.binding().setFrameLimit({ 1 << 21, std::int64_t { 1 } << 42 });
    testing::internal::CaptureStderr();
    for (const int side : { 1 << 20, 1 << 21 }) {
        tree.host.resize(side, side);
        tree.host.runUntilIdle();
        ASSERT_EQ(tree.host.surface().width(), 300);
        ASSERT_EQ(tree.host.surface().height(), 200);
        EXPECT_EQ(tree.host.surface().pixel(299, 199), green);
    }
    EXPECT_EQ(withoutSanitizerNotes(testing::internal::GetCapturedStderr()),
        "warning: out of memory for a frame of 1048576x1048576 pixels: the window shows its last "
        "frame until it is made smaller\n");

    // A size the machine can serve draws again.
    tree.host.resize(640, 480);
    tree.host.runUntilIdle();
    ASSERT_EQ(tree.host.surface().width(), 640);
    EXPECT_EQ(tree.host.surface().pixel(639, 479), green);
}

} // namespace
