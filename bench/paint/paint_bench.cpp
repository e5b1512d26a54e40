// Costs of the pixel and text layers: whole-surface fills, drawing and laying out a line of
// text, and rasterising a glyph the cache has not seen.
#include "ui/paint/canvas.h"
#include "ui/paint/surface.h"
#include "ui/text/glyph_cache.h"
#include "ui/text/text_line.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr ui::TextStyle titleStyle { 22.0, 28.0, 0.0, 0xFF1D1B1Eu };
const std::string title = "Шинэ хувилбар суулгагч";

/// The baseline the frame benchmarks compare with: one opaque fill of the whole surface.
void fillSurface(benchmark::State& state)
{
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    ui::Surface surface(width, height);
    ui::Canvas canvas(surface);
    for (auto _ : state) {
        canvas.fillRect({ 0, 0, width, height }, 0xFFFFFBFFu);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations())
        * static_cast<std::int64_t>(surface.sizeInBytes()));
}
BENCHMARK(fillSurface)->Args({ 1280, 720 })->Args({ 2560, 1440 })->Unit(benchmark::kMicrosecond);

/// The title, its glyphs already cached, at scale 1 and 2 (the argument is the scale).
void drawTextLine(benchmark::State& state)
{
    const auto scale = static_cast<double>(state.range(0));
    const ui::TextLine line = ui::TextLine::layout(title, titleStyle);
    ui::Surface surface(static_cast<int>(400 * scale), static_cast<int>(40 * scale), 0xFFD3BBFFu);
    ui::Canvas canvas(surface);
    line.paint(canvas, 16.0, 4.0, scale);
    for (auto _ : state) {
        line.paint(canvas, 16.0, 4.0, scale);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(drawTextLine)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

/// Laying the title out: decoding, glyph lookup, advances and kerning.
void layoutTextLine(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ui::TextLine::layout(title, titleStyle));
}
BENCHMARK(layoutTextLine)->Unit(benchmark::kMicrosecond);

/// One 22 px glyph ("Ж") drawn with an empty cache: rasterising it dominates.
void rasteriseGlyphCold(benchmark::State& state)
{
    const ui::TextLine line = ui::TextLine::layout("Ж", titleStyle);
    ui::Surface surface(40, 40, 0xFFFFFFFFu);
    ui::Canvas canvas(surface);
    for (auto _ : state) {
        ui::clearGlyphCache();
        line.paint(canvas, 0.0, 0.0, 1.0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(rasteriseGlyphCold)->Unit(benchmark::kMicrosecond);

} // namespace
