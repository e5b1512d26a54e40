// The gamut limit of the HCT solver: the colour of greatest chroma at a hue and luminance.
#include "ui/color/fast_pow_p.h"
#include "ui/color/hct_solver_p.h"
#include "ui/color/srgb.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace ui::detail {

namespace {

// Post-adaptation non-linear compression and its inverse, as defined for CAM16
// (Li et al. 2017), on cone responses already scaled by FL·D/100.
double compress(double scaled)
{
    const double factor = std::pow(std::fabs(scaled), 0.42);
    return signOf(scaled) * 400.0 * factor / (factor + 27.13);
}

HueDirection directionOfAngle(double radians)
{
    return { std::cos(radians), std::sin(radians), radians };
}

/// Hues `b` and `c` turned by −from: their angles become the angles from `from`.
struct TurnedPair {
    double bx;
    double by;
    double cx;
    double cy;
    double bSize; ///< |bx| + |by|, at least the length of the turned b
    double cSize;
    double cross; ///< of the turned b and c
};

TurnedPair turn(const HueDirection& from, const HueDirection& b, const HueDirection& c)
{
    TurnedPair t {};
    t.bx = b.a * from.a + b.b * from.b;
    t.by = b.b * from.a - b.a * from.b;
    t.cx = c.a * from.a + c.b * from.b;
    t.cy = c.b * from.a - c.a * from.b;
    t.bSize = std::fabs(t.bx) + std::fabs(t.by);
    t.cSize = std::fabs(t.cx) + std::fabs(t.cy);
    t.cross = t.bx * t.cy - t.by * t.cx;
    return t;
}

/// Whether the turned b's angle in [0, 2π) is below the turned c's, for vectors that are
/// clear of each other and of angle 0: the half plane, then the sign of the cross product.
bool isTurnedBFirst(const TurnedPair& t)
{
    // Turned angles in (0, π) are the upper half plane, [π, 2π) the lower.
    const bool bUpper = t.by > 0.0;
    const bool cUpper = t.cy > 0.0;
    if (bUpper != cUpper) {
        return bUpper;
    }
    return t.cross > 0.0;
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

/// The nth of the 12 points where the plane of luminance `y` may cross an edge of the linear
/// sRGB cube, or {−1, −1, −1} when it does not cross that edge.
Vector3 nthVertex(double y, int n)
{
    const double kRed = luminanceFromLinearRgb[0];
    const double kGreen = luminanceFromLinearRgb[1];
    const double kBlue = luminanceFromLinearRgb[2];
    const double coordinateA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordinateB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double green = coordinateA;
        const double blue = coordinateB;
        const double red = (y - green * kGreen - blue * kBlue) / kRed;
        return isBounded(red) ? Vector3 { red, green, blue } : Vector3 { -1.0, -1.0, -1.0 };
    }
    if (n < 8) {
        const double blue = coordinateA;
        const double red = coordinateB;
        const double green = (y - red * kRed - blue * kBlue) / kGreen;
        return isBounded(green) ? Vector3 { red, green, blue } : Vector3 { -1.0, -1.0, -1.0 };
    }
    const double red = coordinateA;
    const double green = coordinateB;
    const double blue = (y - red * kRed - green * kGreen) / kBlue;
    return isBounded(blue) ? Vector3 { red, green, blue } : Vector3 { -1.0, -1.0, -1.0 };
}

struct Segment {
    Vector3 left;
    Vector3 right;
    PointHue leftHue;
};

/// The 12 candidate vertices of the luminance plane's polygon (nthVertex), with the hues of
/// those that exist.
struct Vertices {
    std::array<Vector3, 12> points;
    std::array<PointHue, 12> hues;
};

Vertices verticesAt(double y)
{
    Vertices vertices {};
    for (int n = 0; n < 12; ++n) {
        const auto i = static_cast<std::size_t>(n);
        vertices.points[i] = nthVertex(y, n);
        if (vertices.points[i][0] >= 0.0) {
            vertices.hues[i] = PointHue(vertices.points[i]);
        }
    }
    return vertices;
}

/// verticesAt(yFromLstar(tone)) for tones 0..100, with the exact hues computed too, so that
/// the table is only read: made on first use.
const std::array<Vertices, 101>& verticesByTone()
{
    static const std::array<Vertices, 101> table = [] {
        std::array<Vertices, 101> values {};
        for (std::size_t tone = 0; tone < values.size(); ++tone) {
            values[tone] = verticesAt(yFromLstar(static_cast<double>(tone)));
            for (std::size_t n = 0; n < 12; ++n) {
                if (values[tone].points[n][0] >= 0.0) {
                    values[tone].hues[n].exact();
                }
            }
        }
        return values;
    }();
    return table;
}

/// Two vertices of the luminance plane's polygon whose hues bracket `targetHue`.
Segment bisectToSegment(const Vertices& vertices, const PointHue& targetHue)
{
    Vector3 left { -1.0, -1.0, -1.0 };
    Vector3 right = left;
    PointHue leftHue;
    PointHue rightHue;
    bool initialized = false;
    bool uncut = true;
    for (std::size_t n = 0; n < 12; ++n) {
        const Vector3& mid = vertices.points[n];
        if (mid[0] < 0.0) {
            continue;
        }
        const PointHue& midHue = vertices.hues[n];
        if (!initialized) {
            left = mid;
            right = mid;
            leftHue = midHue;
            rightHue = midHue;
            initialized = true;
            continue;
        }
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return { left, right, leftHue };
}

Vector3 midpoint(const Vector3& a, const Vector3& b)
{
    return { (a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0 };
}

/// The point on the segment from `source` to `target` whose `axis` coordinate is `coordinate`.
Vector3 pointAt(const Vector3& source, double coordinate, const Vector3& target, int axis)
{
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {
        source[0] + (target[0] - source[0]) * t,
        source[1] + (target[1] - source[1]) * t,
        source[2] + (target[2] - source[2]) * t,
    };
}

/// An 8-bit channel value, unrounded, of a linear value (0..100).
double encodedScaled(double linear)
{
    const double normalized = linear / 100.0;
    const double encoded = normalized <= 0.0031308
        ? normalized * 12.92
        : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return encoded * 255.0;
}

/// floor(encodedScaled(linear) − 0.5): the critical plane at or below `linear`, −1 if none.
int planeBelow(double linear)
{
    // Counting planes gives the same index unless `linear` is close to a plane.
    if (const int count = countPlanesAtOrBelow(linear); count >= 0) {
        return count - 1;
    }
    return static_cast<int>(std::floor(encodedScaled(linear) - 0.5));
}

/// ceil(encodedScaled(linear) − 0.5): the critical plane at or above `linear`.
int planeAbove(double linear)
{
    if (const int count = countPlanesAtOrBelow(linear); count >= 0) {
        return count;
    }
    return static_cast<int>(std::ceil(encodedScaled(linear) - 0.5));
}

} // namespace

/// fmod(angle + 8π, 2π): `angle` brought into [0, 2π).
double sanitizeRadians(double angle)
{
    constexpr double turn = pi * 2.0;
    constexpr double fourTurns = pi * 8.0;
    const double shifted = angle + fourTurns;
    // The same value as fmod, which is exact, without its slow remainder loop. For the
    // differences of two hues that come here, `shifted` is within a factor of two of
    // 4·turn, so subtracting that is exact (Sterbenz); fmod's result, shifted − n·turn, is
    // representable, so adding or subtracting whole turns to that exact difference rounds
    // to it exactly. The range test keeps well away from where fmod's quotient n changes.
    if (!(shifted >= 2.5 * turn && shifted < 5.5 * turn)) {
        return std::fmod(shifted, turn);
    }
    const double remainder = shifted - fourTurns;
    if (remainder < -turn) {
        return remainder + 2.0 * turn;
    }
    if (remainder < 0.0) {
        return remainder + turn;
    }
    return remainder >= turn ? remainder - turn : remainder;
}

/// The CAM16 hue of a linear sRGB colour.
HueDirection hueOf(const Vector3& linear)
{
    const Vector3 scaled = multiply(solverConstants().scaledDiscountFromLinearRgb, linear);
    const double red = compress(scaled[0]);
    const double green = compress(scaled[1]);
    const double blue = compress(scaled[2]);
    return { (11.0 * red - 12.0 * green + blue) / 11.0, (red + green - 2.0 * blue) / 9.0 };
}

/// Whether, going counter-clockwise from `from`, hue `b` comes before hue `c`: by their
/// angles, sanitizeRadians(b − from) < sanitizeRadians(c − from).
bool areInCyclicOrderExactly(const HueDirection& from, const HueDirection& b, const HueDirection& c)
{
    // Decided on the vectors, with no atan2. That agrees with the angles' comparison
    // whenever no two of the directions are within about 1e-12 rad, far above the rounding
    // of either; closer than that (or with a zero vector) the angles decide, exactly as
    // they would have.
    const TurnedPair t = turn(from, b, c);
    constexpr double guard = 1e-12;
    const bool unsure = !(t.bSize > 0.0 && t.cSize > 0.0) // a zero vector, or NaN
        || (t.bx > 0.0 && std::fabs(t.by) <= guard * t.bSize) // b next to `from`: 0 or 2π?
        || (t.cx > 0.0 && std::fabs(t.cy) <= guard * t.cSize)
        || std::fabs(t.cross) <= guard * t.bSize * t.cSize;
    if (unsure) {
        const double start = from.angle();
        return sanitizeRadians(b.angle() - start) < sanitizeRadians(c.angle() - start);
    }
    return isTurnedBFirst(t);
}

/// x^0.42 for x ≥ 0, from fastPow: within a relative fastPowError.
double roughPow042(double x) { return fastPow(x, 0.42, powTables()); }

PointHue::PointHue(const Vector3& point)
    : m_point(point)
{
    const Vector3 scaled = multiply(solverConstants().scaledDiscountFromLinearRgb, point);
    const PowTables& tables = powTables();
    Vector3 adapted {};
    for (int i = 0; i < 3; ++i) {
        const double factor = fastPow(std::fabs(scaled[i]), 0.42, tables);
        adapted[i] = signOf(scaled[i]) * 400.0 * factor / (factor + 27.13);
    }
    const double r = adapted[0];
    const double g = adapted[1];
    const double b = adapted[2];
    m_rough = { (11.0 * r - 12.0 * g + b) / 11.0, (r + g - 2.0 * b) / 9.0 };
    // The compression's relative error is at most its pow's, so (a, b) is off by at
    // most `deviation`; the angle then by at most asin(deviation / |(a, b)|) ≤ this.
    const double deviation = roughPowError
        * ((11.0 * std::fabs(r) + 12.0 * std::fabs(g) + std::fabs(b)) / 11.0
            + (std::fabs(r) + std::fabs(g) + 2.0 * std::fabs(b)) / 9.0);
    // Not std::fmax, which compilers call out of line; a NaN gives an infinite error either way.
    const double size
        = std::fabs(m_rough.a) > std::fabs(m_rough.b) ? std::fabs(m_rough.a) : std::fabs(m_rough.b);
    m_error
        = deviation < 0.5 * size ? 3.2 * deviation / size : std::numeric_limits<double>::infinity();
}

const HueDirection& PointHue::exact() const
{
    if (!m_exact) {
        m_exact = hueOf(m_point);
    }
    return *m_exact;
}

/// areInCyclicOrderExactly of the exact hues, decided on the rough hues when that is safe.
bool areInCyclicOrder(const PointHue& from, const PointHue& b, const PointHue& c)
{
    // Three directions keep their cyclic order when each moves by less than half the gap to
    // the others: here the rough gaps (bounded below by their sines) must exceed the two
    // error bounds plus the exact comparison's own guard.
    const TurnedPair t = turn(from.rough(), b.rough(), c.rough());
    constexpr double guard = 1e-10;
    const bool clear = std::fabs(t.by) > (from.error() + b.error() + guard) * t.bSize
        && std::fabs(t.cy) > (from.error() + c.error() + guard) * t.cSize
        && std::fabs(t.cross) > (b.error() + c.error() + guard) * t.bSize * t.cSize;
    if (clear) {
        return isTurnedBFirst(t);
    }
    return areInCyclicOrderExactly(from.exact(), b.exact(), c.exact());
}

namespace {

Vector3 bisectToLimit(const Vertices& vertices, double targetRadians)
{
    const PointHue targetHue(directionOfAngle(targetRadians));
    const auto& planes = criticalPlanes();
    Segment segment = bisectToSegment(vertices, targetHue);
    Vector3 left = segment.left;
    Vector3 right = segment.right;
    PointHue leftHue = std::move(segment.leftHue);
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis]) {
            continue;
        }
        const bool ascending = left[axis] < right[axis];
        int leftPlane = ascending ? planeBelow(left[axis]) : planeAbove(left[axis]);
        int rightPlane = ascending ? planeAbove(right[axis]) : planeBelow(right[axis]);
        for (int step = 0; step < 8; ++step) {
            if (std::abs(rightPlane - leftPlane) <= 1) {
                break;
            }
            // The planes lie strictly between the two ends, so the index is in 0..254.
            const int midPlane = (leftPlane + rightPlane) / 2;
            const Vector3 mid
                = pointAt(left, planes[static_cast<std::size_t>(midPlane)], right, axis);
            PointHue midHue(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightPlane = midPlane;
            } else {
                left = mid;
                leftHue = std::move(midHue);
                leftPlane = midPlane;
            }
        }
    }
    return midpoint(left, right);
}

} // namespace

Vector3 gamutLimit(double y, double targetRadians)
{
    return bisectToLimit(verticesAt(y), targetRadians);
}

Vector3 gamutLimitAtTone(double tone, double y, double targetRadians)
{
    // The vertices depend on the luminance alone; a palette's tones are whole numbers, whose
    // luminance is yFromLstar(tone) exactly as the solver computed `y`.
    const double whole = std::floor(tone);
    if (whole == tone && tone >= 0.0 && tone <= 100.0) {
        return bisectToLimit(verticesByTone()[static_cast<std::size_t>(whole)], targetRadians);
    }
    return gamutLimit(y, targetRadians);
}

} // namespace ui::detail
