// Shows the view layer's surfaces in an X window: through MIT-SHM on a local server, else
// XPutImage.
#pragma once

#include "ui/paint/surface.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <cstddef>
#include <memory>

namespace host {

/// Whether the presenter may try MIT-SHM (Avoid: always XPutImage). RefusedForTests tries it,
/// but each shared copy names a segment the server never attached, so that the server refuses
/// it: a seam for the tests of the fall-back.
enum class SharedMemory { Try, Avoid, RefusedForTests };

/// How many copies of frames a presenter has made, each way.
struct CopyStats {
    int sharedCopies = 0; ///< XShmPutImage, from the shared segment
    int putCopies = 0; ///< XPutImage, through the connection
};

/// Shows whole surfaces at the top-left of one window of a 24-bit TrueColor visual whose pixels
/// are 32 bits, 0x00RRGGBB: the surface's own layout, so no conversion happens.
///
/// When the server is local and has MIT-SHM, the presenter is the binding's pixel memory: the
/// frame is painted in one shared segment and shown from there with XShmPutImage, so that the
/// process holds one copy of it. Such a copy belongs to the server until its completion event
/// arrives: until then busy() is true, and neither show() nor the binding's painting (which
/// reserve() serves) may touch the segment. Without MIT-SHM, or once the server has refused a
/// shared copy, frames are painted on the heap and go through XPutImage.
class SurfacePresenter final : public ui::PixelMemory {
public:
    SurfacePresenter(Display* display, Window window, Visual* visual, SharedMemory sharedMemory);
    ~SurfacePresenter();
    SurfacePresenter(const SurfacePresenter&) = delete;
    SurfacePresenter& operator=(const SurfacePresenter&) = delete;

    /// Whether frames should be painted in this presenter's memory (reserve): the server is
    /// local and has MIT-SHM. Asks the server the first time.
    bool offersSharedMemory();
    /// A shared segment for at least `count` pixels, which replaces the last one. Precondition:
    /// !busy(). Where no segment can be had, heap memory of the presenter's own, shown with
    /// XPutImage from then on. Throws std::bad_alloc when neither can; the last memory then
    /// stays as it was.
    ui::Argb* reserve(std::size_t count) override;

    /// Whether the server may still read the last shared copy.
    bool busy() const { return m_busy; }
    /// Copies `surface` into the top-left of the window, which is `windowWidth` × `windowHeight`
    /// and may be larger (the view layer limits the frame's size): the rest is filled black.
    /// From the shared segment where the surface is in it, else with XPutImage.
    /// Precondition: !busy(). An empty surface shows nothing.
    void show(const ui::Surface& surface, int windowWidth, int windowHeight);
    /// Takes the completion event of the last shared copy; false for any other event.
    bool handleEvent(const XEvent& event);
    /// Whether the server has refused a shared copy that recoverFromRefusal() has not taken yet.
    bool refused() const;
    /// After a refusal: no more shared copies, and the segment goes. The binding must have
    /// stopped painting in it first (setPixelMemory(nullptr)), and shows its frame again.
    void recoverFromRefusal();

    /// Whether `surface`'s pixels are in the shared segment.
    bool holds(const ui::Surface& surface) const;
    const CopyStats& copyStats() const { return m_copies; }

private:
    void probeSharedMemory();
    bool createSegment(std::size_t bytes, XShmSegmentInfo& segment);
    void releaseSegment();
    void showWithSharedMemory(const ui::Surface& surface);
    void showWithPutImage(const ui::Surface& surface);
    void fillBeyond(const ui::Surface& surface, int windowWidth, int windowHeight);

    Display* m_display;
    Window m_window;
    Visual* m_visual;
    GC m_gc;
    enum class SharedMemoryState { Untried, Usable, Unusable };
    SharedMemoryState m_shm;
    int m_shmOpcode = -1;
    int m_completionType = -1;
    unsigned long m_shmErrorsSeen = 0;
    XShmSegmentInfo m_segment {};
    std::size_t m_segmentBytes = 0;
    std::unique_ptr<ui::Argb[]> m_heap; ///< the pixels where no segment could be had
    bool m_busy = false;
    bool m_refuseForTests = false;
    CopyStats m_copies;
};

} // namespace host
