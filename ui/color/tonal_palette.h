// A tonal palette: the colours of one hue and chroma at tones 0 to 100.
#pragma once

#include "ui/color/argb.h"
#include "ui/color/hct.h"

#include <array>

namespace ui {

/// The colours of one hue and chroma across tones 0 (black) to 100 (white); tones of 90 and
/// above use the chroma capped at 40. Colours are solved on first request and cached, so one
/// palette must not be read from two threads at once.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma);

    /// The colour at `tone` (0..100); a tone outside that range is a programmer error.
    Argb tone(int tone) const;

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

    /// What the palette asks of the solver for `tone`: its hue, its chroma capped at 40 from
    /// tone 90 up, and the tone. tone(t) is solveHct of hctAt(t).
    Hct hctAt(int tone) const;

private:
    double m_hue;
    double m_chroma;
    // 0 marks a tone not solved yet: every solved colour is opaque, so never 0.
    mutable std::array<Argb, 101> m_tones {};
};

} // namespace ui
