// Shows the view layer's surfaces in an X window: through MIT-SHM on a local server, else
// XPutImage.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <cstddef>

namespace ui {
class Surface;
}

namespace host {

/// Whether the presenter may try MIT-SHM (Avoid: always XPutImage). RefusedForTests tries it,
/// but each shared copy names a segment the server never attached, so that the server refuses
/// it: a seam for the tests of the fall-back.
enum class SharedMemory { Try, Avoid, RefusedForTests };

/// Copies whole surfaces to the top-left of one window of a 24-bit TrueColor visual whose
/// pixels are 32 bits, 0x00RRGGBB: the surface's own layout, so no conversion happens. The first
/// copy goes through the connection (XPutImage): a new shared segment costs more than that, as
/// both sides have to touch each of its pages first. Later copies go through one MIT-SHM
/// segment, kept and reused, when the server is local and has the extension; such a copy belongs
/// to the server until its completion event arrives, and until then busy() is true and show()
/// must wait. Without MIT-SHM, or once the server has refused a shared copy, XPutImage it is.
class SurfacePresenter {
public:
    SurfacePresenter(Display* display, Window window, Visual* visual, SharedMemory sharedMemory);
    ~SurfacePresenter();
    SurfacePresenter(const SurfacePresenter&) = delete;
    SurfacePresenter& operator=(const SurfacePresenter&) = delete;

    /// Whether the server may still read the last shared copy.
    bool busy() const { return m_busy; }
    /// Copies `surface` into the top-left of the window, which is `windowWidth` × `windowHeight`
    /// and may be larger (the view layer limits the frame's size): the rest is filled black.
    /// Precondition: !busy(). An empty surface shows nothing.
    void show(const ui::Surface& surface, int windowWidth, int windowHeight);
    /// Takes the completion event of the last shared copy; false for any other event.
    bool handleEvent(const XEvent& event);
    /// True once after the server has refused a shared copy: the presenter has switched to
    /// XPutImage and the caller should show its surface again.
    bool recoverFromRefusal();
    /// Whether the server has refused a shared copy that recoverFromRefusal() has not taken yet.
    bool refused() const;

private:
    void probeSharedMemory();
    bool ensureSegment(std::size_t bytes);
    void releaseSegment();
    void disableSharedMemory();
    void showWithSharedMemory(const ui::Surface& surface);
    void showWithPutImage(const ui::Surface& surface);
    void fillBeyond(const ui::Surface& surface, int windowWidth, int windowHeight);

    Display* m_display;
    Window m_window;
    Visual* m_visual;
    GC m_gc;
    enum class SharedMemoryState { Untried, Usable, Unusable };
    SharedMemoryState m_shm;
    bool m_shownBefore = false;
    int m_shmOpcode = -1;
    int m_completionType = -1;
    unsigned long m_shmErrorsSeen = 0;
    XShmSegmentInfo m_segment {};
    std::size_t m_segmentBytes = 0;
    bool m_busy = false;
    bool m_refuseForTests = false;
};

} // namespace host
