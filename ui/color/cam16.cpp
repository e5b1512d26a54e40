// CAM16 colour appearance of sRGB colours under HCT's viewing conditions.
#include "ui/color/cam16.h"

#include "ui/color/color_constants_p.h"
#include "ui/color/srgb.h"
#include "ui/color/viewing_conditions.h"

#include <cmath>

namespace ui {

// Only the red, green and blue bytes are read, so alpha has no effect on the result.
Cam16 cam16FromArgb(Argb color)
{
    const ViewingConditions& conditions = defaultViewingConditions();
    const detail::Vector3 linear {
        linearizeChannel(redOf(color)),
        linearizeChannel(greenOf(color)),
        linearizeChannel(blueOf(color)),
    };
    // Each channel is linearized to 0..100, then taken to CIE XYZ and on to the cone responses by
    // the two matrices of color_constants_p.h.
    const detail::Vector3 cone
        = detail::multiply(detail::coneFromXyz, detail::multiply(detail::xyzFromLinearRgb, linear));

    // Chromatic adaptation, then post-adaptation non-linear compression, as defined for CAM16
    // (Li et al. 2017).
    detail::Vector3 adapted {};
    for (int i = 0; i < 3; ++i) {
        // The compression works on the magnitude and puts the sign back, so a negative cone
        // response stays negative; factor / (factor + 27.13) is below 1, so each adapted value
        // lies in (−400, 400).
        const double discounted = conditions.rgbD[i] * cone[i];
        const double factor = std::pow(conditions.fl * std::fabs(discounted) / 100.0, 0.42);
        adapted[i] = detail::signOf(discounted) * 400.0 * factor / (factor + 27.13);
    }

    // Opponent dimensions, hue angle, lightness and chroma.
    const double a = (11.0 * adapted[0] - 12.0 * adapted[1] + adapted[2]) / 11.0;
    const double b = (adapted[0] + adapted[1] - 2.0 * adapted[2]) / 9.0;
    const double u = (20.0 * adapted[0] + 20.0 * adapted[1] + 21.0 * adapted[2]) / 20.0;
    const double p2 = (40.0 * adapted[0] + 20.0 * adapted[1] + adapted[2]) / 20.0;

    const double degrees = std::atan2(b, a) * 180.0 / detail::pi;
    double hue = degrees;
    // atan2 gives [−180, 180] degrees, so a negative angle is brought into range: −30 becomes 330.
    if (hue < 0.0) {
        hue += 360.0;
    } else if (hue >= 360.0) {
        hue -= 360.0;
    }

    const double j
        = 100.0 * std::pow(p2 * conditions.nbb / conditions.aw, conditions.c * conditions.z);
    // Hues below 20.14 are taken past 360 before the eccentricity is computed: 10 becomes 370.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eccentricity = 0.25 * (std::cos(huePrime * detail::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eccentricity * conditions.nc * conditions.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha
        = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, conditions.backgroundYToWhiteY), 0.73);
    // Chroma grows with the square root of lightness, so black, with J 0, has chroma 0.
    const double chroma = alpha * std::sqrt(j / 100.0);
    return { hue, chroma, j };
}

} // namespace ui
