// What the program holds on the heap after its first frame, by part: the parsed font, the
// element and render trees (with the window binding), the frame's surface, the glyph cache,
// and the rest (layout results, the semantics tree). Counted by this executable's own
// operator new, so the figures are the bytes asked for, without the allocator's overhead.
#include "app/app.h"
#include "host/headless/headless_host.h"
#include "ui/text/font_p.h"
#include "ui/text/glyph_cache.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Each block carries its size in front of it, so that delete can take it off the count.
constexpr std::size_t header = alignof(std::max_align_t);
std::size_t liveBytes = 0;

void* allocate(std::size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + header));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    liveBytes += size;
    return block + header;
}

void release(void* pointer) noexcept
{
    if (!pointer)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - header;
    liveBytes -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

void Footprint(benchmark::State& state)
{
    for (auto _ : state) {
        const std::size_t start = liveBytes;
        ui::detail::Font::embedded();
        const std::size_t font = liveBytes - start;

        host::HeadlessHost headless(ui::WindowMetrics::fromLogical(1280, 720, 1.0));
        app::main();
        headless.runPendingTasks(); // attaches the root: every element and render object
        const std::size_t trees = liveBytes - start - font;

        headless.runUntilIdle(); // layout, paint, semantics
        const std::size_t surface = headless.surface().sizeInBytes();
        const std::size_t glyphs = ui::glyphCacheUsage().bytes;
        const std::size_t frame = liveBytes - start - font - trees;

        state.counters["font_tables"] = static_cast<double>(font);
        state.counters["trees"] = static_cast<double>(trees);
        state.counters["surface"] = static_cast<double>(surface);
        state.counters["glyph_cache"] = static_cast<double>(glyphs);
        state.counters["rest_of_frame"] = static_cast<double>(frame - surface - glyphs);
        state.counters["glyphs_cached"] = static_cast<double>(ui::glyphCacheUsage().entries);
    }
}

// Once: the font is parsed once a process.
BENCHMARK(Footprint)->Iterations(1);

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
