// Cost of the colour science: the HCT solver (and its exact search alone, the colour it must
// always give), a colour to HCT, and a whole light scheme.
#include "ui/color/color_scheme.h"
#include "ui/color/hct.h"
#include "ui/color/hct_solver_p.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Request {
    double hue;
    double chroma;
    double tone;
};

enum class Gamut { Any, Inside, Outside };

/// A grid of hues, chromas and tones; with Inside or Outside only the requests the solver can
/// or cannot meet exactly.
std::vector<Request> requestGrid(Gamut gamut)
{
    std::vector<Request> requests;
    for (double hue = 0.0; hue < 360.0; hue += 15.0) {
        for (const double chroma : { 4.0, 16.0, 24.0, 48.0, 80.0, 120.0 }) {
            for (double tone = 5.0; tone <= 95.0; tone += 10.0) {
                const ui::Hct solved = ui::hctFromArgb(ui::solveHct(hue, chroma, tone));
                const bool inside = solved.chroma >= chroma - 1.0;
                if (gamut == Gamut::Any || inside == (gamut == Gamut::Inside)) {
                    requests.push_back({ hue, chroma, tone });
                }
            }
        }
    }
    return requests;
}

void solveGrid(benchmark::State& state, Gamut gamut)
{
    const std::vector<Request> requests = requestGrid(gamut);
    std::size_t next = 0;
    for (auto _ : state) {
        const Request& request = requests[next];
        benchmark::DoNotOptimize(ui::solveHct(request.hue, request.chroma, request.tone));
        next = next + 1 == requests.size() ? 0 : next + 1;
    }
    state.SetLabel(std::to_string(requests.size()) + " requests");
}

void BM_SolveHct(benchmark::State& state) { solveGrid(state, Gamut::Any); }

void BM_SolveHctExactly(benchmark::State& state)
{
    // The exact search alone, std::pow at every step: what BM_SolveHct saves on the same grid.
    const std::vector<Request> requests = requestGrid(Gamut::Any);
    std::size_t next = 0;
    for (auto _ : state) {
        const Request& request = requests[next];
        benchmark::DoNotOptimize(
            ui::detail::solveHctExactly(request.hue, request.chroma, request.tone));
        next = next + 1 == requests.size() ? 0 : next + 1;
    }
    state.SetLabel(std::to_string(requests.size()) + " requests");
}
void BM_SolveHctInGamut(benchmark::State& state) { solveGrid(state, Gamut::Inside); }
void BM_SolveHctOutOfGamut(benchmark::State& state) { solveGrid(state, Gamut::Outside); }

const std::vector<ui::Argb>& seeds()
{
    static const std::vector<ui::Argb> colors { 0xFF673AB7, 0xFF6750A4, 0xFF000000, 0xFFFFFFFF,
        0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF,
        0xFF4285F4, 0xFFB3261E, 0xFF006A6A, 0xFFFFA000, 0xFF2E7D32 };
    return colors;
}

void BM_HctFromArgb(benchmark::State& state)
{
    ui::Argb color = 0xFF000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::hctFromArgb(color));
        // Walks the RGB cube in large steps so that no two calls see the same colour.
        color = 0xFF000000u | ((color + 0x010F1Du) & 0xFFFFFFu);
    }
}

void BM_LightScheme(benchmark::State& state)
{
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::makeLightScheme(seeds()[next]));
        next = (next + 1) % seeds().size();
    }
}

void BM_LightSchemeSpreadSeeds(benchmark::State& state)
{
    // Seeds over the whole RGB cube, not just the 16 above: the figure per seed.
    std::vector<ui::Argb> spread;
    for (std::uint32_t i = 0; i < 4096; ++i) {
        spread.push_back(0xFF000000u | ((i * 4097u * 2654435761u) & 0xFFFFFFu));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::makeLightScheme(spread[next]));
        next = next + 1 == spread.size() ? 0 : next + 1;
    }
    state.SetLabel("4096 seeds");
}

void BM_LightSchemeApplicationSeed(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::makeLightScheme(0xFF673AB7));
    }
}

} // namespace

BENCHMARK(BM_SolveHct);
BENCHMARK(BM_SolveHctExactly);
BENCHMARK(BM_SolveHctInGamut);
BENCHMARK(BM_SolveHctOutOfGamut);
BENCHMARK(BM_HctFromArgb);
BENCHMARK(BM_LightScheme);
BENCHMARK(BM_LightSchemeSpreadSeeds);
BENCHMARK(BM_LightSchemeApplicationSeed);
