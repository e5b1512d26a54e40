// MIT-SHM and XPutImage copies of whole surfaces, with the fall-back between them.
#include "host/x11/surface_presenter.h"

#include "host/x11/x11_connection.h"
#include "ui/paint/surface.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <bit>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace host {
namespace {

constexpr int surfaceDepth = 24;
constexpr int bitsPerPixel = 32;
constexpr int nativeByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

/// A GC that fills black: pixel 0 in a TrueColor visual.
GC createGC(Display* display, Window window)
{
    XGCValues values {};
    values.foreground = 0;
    return XCreateGC(display, window, GCForeground, &values);
}

} // namespace

SurfacePresenter::SurfacePresenter(
    Display* display, Window window, Visual* visual, SharedMemory sharedMemory)
    : m_display(display)
    , m_window(window)
    , m_visual(visual)
    , m_gc(createGC(display, window))
    , m_shm(sharedMemory == SharedMemory::Avoid ? SharedMemoryState::Unusable
                                                : SharedMemoryState::Untried)
    , m_refuseForTests(sharedMemory == SharedMemory::RefusedForTests)
{
}

SurfacePresenter::~SurfacePresenter()
{
    releaseSegment();
    XFreeGC(m_display, m_gc);
}

void SurfacePresenter::probeSharedMemory()
{
    m_shm = SharedMemoryState::Unusable;
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(m_display, "MIT-SHM", &m_shmOpcode, &firstEvent, &firstError))
        return;
    if (!XShmQueryExtension(m_display))
        return;
    // The server reads a segment in its own byte order; ours has to be the same.
    if (ImageByteOrder(m_display) != nativeByteOrder)
        return;
    m_completionType = firstEvent + ShmCompletion;
    m_shmErrorsSeen = x11ErrorCount(m_shmOpcode);
    m_shm = SharedMemoryState::Usable;
}

bool SurfacePresenter::offersSharedMemory()
{
    if (m_shm == SharedMemoryState::Untried)
        probeSharedMemory();
    return m_shm == SharedMemoryState::Usable;
}

ui::Argb* SurfacePresenter::reserve(std::size_t count)
{
    const std::size_t bytes = count * sizeof(ui::Argb);
    if (m_shm == SharedMemoryState::Usable) {
        XShmSegmentInfo segment {};
        if (createSegment(bytes, segment)) {
            // The server is done with the old one: the binding paints only when !busy().
            releaseSegment();
            m_heap.reset();
            m_segment = segment;
            m_segmentBytes = bytes;
            return reinterpret_cast<ui::Argb*>(m_segment.shmaddr);
        }
        // No segment of that size (the system's limit, say): the heap it is, from now on.
        m_shm = SharedMemoryState::Unusable;
    }
    auto heap = std::make_unique<ui::Argb[]>(count);
    releaseSegment();
    m_heap = std::move(heap);
    return m_heap.get();
}

bool SurfacePresenter::createSegment(std::size_t bytes, XShmSegmentInfo& segment)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    segment.shmid = id;
    segment.shmaddr = static_cast<char*>(address);
    segment.readOnly = True;
    bool attached = false;
    {
        X11ErrorTrap trap(m_display);
        XShmAttach(m_display, &segment);
        attached = !trap.caught();
    }
    // Both sides hold it now (or the server never will): it goes away when both let go.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(segment.shmaddr);
        segment = {};
        return false;
    }
    return true;
}

void SurfacePresenter::releaseSegment()
{
    if (m_segmentBytes == 0)
        return;
    XShmDetach(m_display, &m_segment);
    // The detach must reach the server before the memory goes.
    XSync(m_display, False);
    shmdt(m_segment.shmaddr);
    m_segment = {};
    m_segmentBytes = 0;
}

bool SurfacePresenter::holds(const ui::Surface& surface) const
{
    return m_segmentBytes != 0 && !surface.empty()
        && reinterpret_cast<const char*>(surface.data()) == m_segment.shmaddr
        && surface.sizeInBytes() <= m_segmentBytes;
}

void SurfacePresenter::show(const ui::Surface& surface, int windowWidth, int windowHeight)
{
    if (surface.empty())
        return;
    fillBeyond(surface, windowWidth, windowHeight);
    if (m_shm == SharedMemoryState::Usable && holds(surface)) {
        showWithSharedMemory(surface);
        return;
    }
    showWithPutImage(surface);
}

void SurfacePresenter::showWithSharedMemory(const ui::Surface& surface)
{
    XImage* image
        = XShmCreateImage(m_display, m_visual, surfaceDepth, ZPixmap, m_segment.shmaddr, &m_segment,
            static_cast<unsigned>(surface.width()), static_cast<unsigned>(surface.height()));
    if (image == nullptr || image->bits_per_pixel != bitsPerPixel
        || image->bytes_per_line != surface.width() * 4) {
        if (image != nullptr) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        // The segment stays the surface's memory until the next frame's reserve() moves it to
        // the heap; XPutImage reads it from here as well as from anywhere.
        m_shm = SharedMemoryState::Unusable;
        showWithPutImage(surface);
        return;
    }
    XShmSegmentInfo neverAttached = m_segment;
    if (m_refuseForTests) {
        neverAttached.shmseg = XAllocID(m_display);
        image->obdata = reinterpret_cast<char*>(&neverAttached);
    }
    XShmPutImage(m_display, m_window, m_gc, image, 0, 0, 0, 0,
        static_cast<unsigned>(surface.width()), static_cast<unsigned>(surface.height()), True);
    m_busy = true;
    ++m_copies.sharedCopies;
    // The segment is not the image's to free.
    image->data = nullptr;
    XDestroyImage(image);
}

void SurfacePresenter::showWithPutImage(const ui::Surface& surface)
{
    XImage image {};
    image.width = surface.width();
    image.height = surface.height();
    image.format = ZPixmap;
    // XPutImage only reads the pixels.
    image.data = const_cast<char*>(reinterpret_cast<const char*>(surface.data()));
    image.byte_order = nativeByteOrder;
    image.bitmap_unit = bitsPerPixel;
    image.bitmap_bit_order = nativeByteOrder;
    image.bitmap_pad = bitsPerPixel;
    image.depth = surfaceDepth;
    image.bytes_per_line = surface.width() * 4;
    image.bits_per_pixel = bitsPerPixel;
    image.red_mask = m_visual->red_mask;
    image.green_mask = m_visual->green_mask;
    image.blue_mask = m_visual->blue_mask;
    XInitImage(&image);
    XPutImage(m_display, m_window, m_gc, &image, 0, 0, 0, 0, static_cast<unsigned>(surface.width()),
        static_cast<unsigned>(surface.height()));
    ++m_copies.putCopies;
}

void SurfacePresenter::fillBeyond(const ui::Surface& surface, int windowWidth, int windowHeight)
{
    // The window has no background: without this, what was on the screen before stays there.
    // The copy and the fills never overlap, so nothing flickers.
    const int width = surface.width();
    const int height = surface.height();
    if (windowWidth > width) {
        XFillRectangle(m_display, m_window, m_gc, width, 0,
            static_cast<unsigned>(windowWidth - width), static_cast<unsigned>(windowHeight));
    }
    if (windowHeight > height) {
        XFillRectangle(m_display, m_window, m_gc, 0, height,
            static_cast<unsigned>(std::min(width, windowWidth)),
            static_cast<unsigned>(windowHeight - height));
    }
}

bool SurfacePresenter::handleEvent(const XEvent& event)
{
    if (m_shm != SharedMemoryState::Usable || event.type != m_completionType)
        return false;
    const auto& completion = reinterpret_cast<const XShmCompletionEvent&>(event);
    if (completion.drawable != m_window)
        return false;
    m_busy = false;
    return true;
}

bool SurfacePresenter::refused() const
{
    return m_shm == SharedMemoryState::Usable && x11ErrorCount(m_shmOpcode) != m_shmErrorsSeen;
}

void SurfacePresenter::recoverFromRefusal()
{
    // A refused copy sends no completion event: waiting for one would hang.
    releaseSegment();
    m_shm = SharedMemoryState::Unusable;
    m_busy = false;
}

} // namespace host
