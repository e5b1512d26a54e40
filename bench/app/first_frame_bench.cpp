// The application's first frame from nothing: window binding, build, layout and paint.
#include "app/app.h"
#include "host/headless/headless_host.h"
#include "ui/text/glyph_cache.h"

#include <benchmark/benchmark.h>

namespace {

void firstFrame(benchmark::State& state, bool coldGlyphs)
{
    const double scale = static_cast<double>(state.range(0)) / 100.0;
    for (auto _ : state) {
        if (coldGlyphs)
            ui::clearGlyphCache(); // every glyph rasterised again, as in a new process
        host::HeadlessHost headless(ui::WindowMetrics::fromLogical(1280, 720, scale));
        app::main();
        headless.runUntilIdle();
        benchmark::DoNotOptimize(headless.surface().data());
    }
}

void FirstFrameColdGlyphs(benchmark::State& state) { firstFrame(state, true); }
void FirstFrameWarmGlyphs(benchmark::State& state) { firstFrame(state, false); }

BENCHMARK(FirstFrameColdGlyphs)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(FirstFrameWarmGlyphs)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
