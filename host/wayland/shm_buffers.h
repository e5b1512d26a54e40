// The shared-memory buffers a Wayland surface's frames are painted in and shown from.
#pragma once

#include "ui/paint/surface.h"

#include <array>
#include <cstddef>
#include <memory>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace host {

/// One buffer's memory: a memfd shared with the compositor, mapped here, which the view
/// binding paints frames into (it is the binding's pixel memory). While the compositor holds
/// the wl_buffer made from it (from the commit that shows it until wl_buffer.release) nothing
/// may touch it: neither reserve() nor painting. The file is sealed against shrinking: nothing
/// the compositor does to it can take pages from under the painting.
class ShmSlot final : public ui::PixelMemory {
public:
    explicit ShmSlot(wl_shm* shm);
    ~ShmSlot();
    ShmSlot(const ShmSlot&) = delete;
    ShmSlot& operator=(const ShmSlot&) = delete;

    /// Memory for `count` pixels (the slot grows, never shrinks). Throws std::bad_alloc when
    /// it cannot grow; the last memory then stays as it was. Precondition: !held().
    ui::Argb* reserve(std::size_t count) override;
    /// A wl_buffer of `width` × `height` XRGB8888 pixels over the memory, rows without
    /// padding, made again only when the size changes. Precondition: !held(), and the
    /// memory holds that many pixels.
    wl_buffer* buffer(int width, int height);
    /// The compositor has the buffer from now until its release event.
    void markHeld() { m_held = true; }
    /// The compositor let go of the buffer (wl_buffer.release).
    void markReleased() { m_held = false; }
    bool held() const { return m_held; }

private:
    void destroyBuffer();

    wl_shm* m_shm;
    int m_fd = -1;
    void* m_memory = nullptr;
    std::size_t m_bytes = 0;
    wl_shm_pool* m_pool = nullptr;
    wl_buffer* m_buffer = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_held = false;
};

/// Two slots: a frame goes into one the compositor does not hold, so that a new frame never
/// waits for the last one's release. The second is made only when it is needed, and goes once
/// the compositor has let go of it and another holds the frame shown: a window that is not
/// being resized holds one frame's memory (on a compositor that releases each buffer at once,
/// one is all there ever is).
class ShmBuffers {
public:
    explicit ShmBuffers(wl_shm* shm);
    /// A slot the compositor does not hold, the `preferred` one where it is free; nullptr
    /// when both are held (a release event comes).
    ShmSlot* freeSlot(const ui::PixelMemory* preferred);
    /// Frees every slot but `keep` that the compositor does not hold.
    void dropIdle(const ui::PixelMemory* keep);
    /// Whether freeSlot would find one.
    bool hasFreeSlot() const;
    /// How many slots exist.
    int slotCount() const;

private:
    wl_shm* m_shm;
    std::array<std::unique_ptr<ShmSlot>, 2> m_slots;
};

} // namespace host
