// Which scale a Wayland surface is drawn at, and how its buffer is told to the compositor.
#pragma once

#include <optional>
#include <span>

namespace host {

/// How a frame's buffer maps onto the surface.
struct BufferScale {
    /// Physical pixels per logical pixel, in the view layer's range.
    double scale = 1.0;
    /// wl_surface.set_buffer_scale's value: the integer scale, or 1 where a viewport maps the
    /// buffer onto the surface's logical size.
    int bufferScale = 1;
    /// Whether the buffer goes through wp_viewport.set_destination (fractional scales).
    bool viewport = false;
    bool operator==(const BufferScale&) const = default;
};

/// The scale of a surface: the compositor's preferred fractional scale (in 120ths) where it
/// sends one, through a viewport; else the largest integer scale of the outputs the surface is
/// on (`outputScales`), set as the buffer scale. Nonsense from a compositor (0, negative,
/// huge) is brought into the view layer's range.
BufferScale chooseBufferScale(
    std::optional<int> preferred120ths, std::span<const int> outputScales);

/// The buffer scale to declare for a frame of `width` × `height` physical pixels: `scale`'s
/// own where both sides are whole multiples of it (a compositor refuses others), else 1.
int declaredBufferScale(const BufferScale& scale, int width, int height);

} // namespace host
