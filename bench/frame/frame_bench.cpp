// Whole frames of a test page on the headless host, against a plain fill of the same surface.
// Argument: the scale (1 or 2) of a 1280 x 720 logical window.
#include "host/headless/headless_host.h"
#include "ui/paint/canvas.h"
#include "ui/paint/surface.h"
#include "ui/view/box_views.h"
#include "ui/view/column.h"
#include "ui/view/run_application.h"
#include "ui/view/text.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ui;

/// A 64-px bar with a 22-px title over a body with a centered 14-px line, like the
/// application's page; made once and shared by every frame.
const ViewRef& testPage()
{
    static const ViewRef page = [] {
        const TextStyle title { 22, 28, 0, 0xFF1D1B1Eu };
        const TextStyle body { 14, 20, 0.25, 0xFF1D1B1Eu };
        return ViewRef(make<Column>(
            ViewList {
                make<FixedSize>(std::nullopt, 64.0,
                    make<FilledBox>(0xFFD3BBFFu,
                        make<Padding>(Insets { 16, 0, 0, 0 },
                            make<Align>(Alignment::centerLeft(),
                                make<Text>("Шинэ хувилбар суулгагч", title))))),
                make<Flex>(1.0,
                    make<FilledBox>(0xFFFFFBFFu, make<Center>(make<Text>("i am version 2", body)))),
            },
            MainAxisAlignment::Start, CrossAxisAlignment::Stretch));
    }();
    return page;
}

WindowMetrics metricsAt(double scale) { return WindowMetrics::fromLogical(1280, 720, scale); }

void firstFrame(benchmark::State& state)
{
    const double scale = static_cast<double>(state.range(0));
    for (auto _ : state) {
        host::HeadlessHost host(metricsAt(scale));
        runApplication(testPage());
        host.runUntilIdle();
        benchmark::DoNotOptimize(host.surface().data());
    }
}

void frameAfterResize(benchmark::State& state)
{
    const double scale = static_cast<double>(state.range(0));
    const WindowMetrics metrics = metricsAt(scale);
    host::HeadlessHost host(metrics);
    runApplication(testPage());
    host.runUntilIdle();
    bool wide = false;
    for (auto _ : state) {
        // Alternating sizes a pixel apart: every frame lays out, reallocates and repaints.
        wide = !wide;
        host.resize(metrics.physicalWidth + (wide ? 1 : 0), metrics.physicalHeight);
        host.runUntilIdle();
        benchmark::DoNotOptimize(host.surface().data());
    }
}

void plainFill(benchmark::State& state)
{
    const WindowMetrics metrics = metricsAt(static_cast<double>(state.range(0)));
    Surface surface(metrics.physicalWidth, metrics.physicalHeight);
    Canvas canvas(surface);
    Argb color = 0xFFFFFBFFu;
    for (auto _ : state) {
        color ^= 1u;
        canvas.fillRect({ 0, 0, surface.width(), surface.height() }, color);
        benchmark::DoNotOptimize(surface.data());
    }
}

} // namespace

BENCHMARK(plainFill)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(firstFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(frameAfterResize)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
