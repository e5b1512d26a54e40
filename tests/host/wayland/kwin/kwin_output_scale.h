// Changes the scale of a running KWin's output, as its display settings would.
#pragma once

#include "tests/host/wayland/wayland_test_support.h"

#include <string>

namespace host::test {

/// Gives every output of the KWin at `display` the scale `scale` through the
/// kde_output_management_v2 protocol, and waits for KWin to apply it. Returns "" once it is
/// applied, otherwise what failed.
std::string setKwinOutputScale(const WaylandDisplay& display, double scale);

} // namespace host::test
