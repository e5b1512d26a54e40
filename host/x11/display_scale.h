// The window scale the X desktop asks for, from its Xft.dpi resource.
#pragma once

namespace host {

/// The scale that `Xft.dpi` in an X resource string asks for: dpi / 96, clamped to [1, 4].
/// 1 when `resources` is null or empty, has no Xft.dpi, or its value is not a positive finite
/// number (trailing blanks are allowed, other trailing text is not).
double scaleFromResources(const char* resources);

} // namespace host
