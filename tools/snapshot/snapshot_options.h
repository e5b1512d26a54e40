// The snapshot tool's command line.
#pragma once

#include "ui/view/window_metrics.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

struct SnapshotOptions {
    std::string outputPath;
    double width = 1280.0;
    double height = 720.0;
    double scale = 1.0;
    ui::Appearance appearance = ui::Appearance::Light;
    bool help = false;

    ui::WindowMetrics metrics() const
    {
        return ui::WindowMetrics::fromLogical(width, height, scale, appearance);
    }
};

/// A command line that cannot be used; what() says which argument and why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Parses the arguments after the program name. Throws UsageError.
SnapshotOptions parseSnapshotOptions(const std::vector<std::string>& arguments);

extern const char* const snapshotUsage;

} // namespace tools
