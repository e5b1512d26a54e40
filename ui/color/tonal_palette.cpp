// A tonal palette: the colours of one hue and chroma at tones 0 to 100.
#include "ui/color/tonal_palette.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace ui {

namespace {

constexpr int cappedFromTone = 90;
constexpr double cappedChroma = 40.0;

} // namespace

TonalPalette::TonalPalette(double hue, double chroma)
    : m_hue(hue)
    , m_chroma(chroma)
{
}

Hct TonalPalette::hctAt(int tone) const
{
    const double chroma = tone >= cappedFromTone ? std::min(m_chroma, cappedChroma) : m_chroma;
    return { m_hue, chroma, static_cast<double>(tone) };
}

Argb TonalPalette::tone(int tone) const
{
    assert(tone >= 0 && tone <= 100 && "TonalPalette::tone takes a tone in 0..100");
    if (tone < 0 || tone > 100) {
        // Without assertions, still answer without touching the cache: black or white.
        return solveHct(m_hue, hctAt(tone).chroma, tone);
    }
    Argb& cached = m_tones[static_cast<std::size_t>(tone)];
    if (cached == 0) {
        const Hct request = hctAt(tone);
        cached = solveHct(request.hue, request.chroma, request.tone);
    }
    return cached;
}

} // namespace ui
