// The CAM16 viewing conditions that HCT is defined under.
#pragma once

#include <array>

namespace ui {

/// The derived parameters of a CAM16 viewing condition (Li et al. 2017), named as in the paper.
struct ViewingConditions {
    double adaptingLuminance; ///< La, cd/m².
    double backgroundYToWhiteY; ///< n = Yb / Yw.
    double aw; ///< achromatic response of the white point.
    double nbb; ///< background induction factor (equal to Ncb).
    double ncb; ///< chromatic induction factor.
    double c; ///< impact of the surround.
    double nc; ///< chromatic induction of the surround.
    double fl; ///< luminance-level adaptation factor FL.
    double z; ///< base exponential nonlinearity, 1.48 + √n.
    std::array<double, 3> rgbD; ///< per-channel degree-of-adaptation factors.
};

/// HCT's viewing conditions: D65 white, La = (200/π)·Y(L* 50)/100, background L* 50, average
/// surround, no discounting. Computed in double precision on first use; safe from any thread.
const ViewingConditions& defaultViewingConditions();

} // namespace ui
