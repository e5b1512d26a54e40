// The snapshot tool's command line.
#pragma once

#include "ui/view/desktop_settings.h"
#include "ui/view/window_metrics.h"

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

/// The largest PNG the tool writes, in physical pixels: the largest frame the view layer draws
/// whole. The PNG encoder takes up to (4 × width + 1) × height = INT_MAX / 2 bytes of rows.
inline constexpr int maxPhysicalSide = ui::FrameLimit {}.maxSide;
inline constexpr std::int64_t maxPhysicalPixels = ui::FrameLimit {}.maxPixels;
static_assert(4 * maxPhysicalPixels + maxPhysicalSide <= INT_MAX / 2,
    "the largest snapshot must stay encodable");

struct SnapshotOptions {
    std::string outputPath; ///< the PNG, or empty
    std::string semanticsPath; ///< the semantics dump, or empty
    double width = ui::defaultWindowWidth;
    double height = ui::defaultWindowHeight;
    double scale = 1.0;
    /// The desktop's settings the page is drawn with (--appearance, --text-scale).
    ui::DesktopSettings desktop;
    bool help = false;

    ui::WindowMetrics metrics() const
    {
        return ui::WindowMetrics::fromLogical(width, height, scale);
    }
};

/// A command line that cannot be used; what() says which argument and why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Parses the arguments after the program name. At least one of --out and --semantics is
/// needed. Throws UsageError for an unknown option, a
/// missing or unusable value (each number finite and in its range), or a size × scale beyond
/// maxPhysicalSide or maxPhysicalPixels.
SnapshotOptions parseSnapshotOptions(const std::vector<std::string>& arguments);

extern const char* const snapshotUsage;

} // namespace tools
