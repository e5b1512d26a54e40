// wl_shm memory: memfd segments, their pools and buffers, and the release of each.
#include "host/wayland/shm_buffers.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace host {
namespace {

const wl_buffer_listener bufferListener = { [](void* data, wl_buffer* buffer) {
    (void)buffer;
    static_cast<ShmSlot*>(data)->markReleased();
} };

} // namespace

ShmSlot::ShmSlot(wl_shm* shm)
    : m_shm(shm)
{
}

ShmSlot::~ShmSlot()
{
    destroyBuffer();
    if (m_pool != nullptr)
        wl_shm_pool_destroy(m_pool);
    if (m_memory != nullptr)
        munmap(m_memory, m_bytes);
    if (m_fd >= 0)
        close(m_fd);
}

ui::Argb* ShmSlot::reserve(std::size_t count)
{
    if (count > SIZE_MAX / sizeof(ui::Argb))
        throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(ui::Argb);
    if (bytes <= m_bytes && m_memory != nullptr)
        return static_cast<ui::Argb*>(m_memory);
    // A pool is as large as an int32 says.
    if (bytes > static_cast<std::size_t>(INT32_MAX))
        throw std::bad_alloc();
    if (m_fd < 0) {
        const int fd = memfd_create("frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0)
            throw std::bad_alloc();
        // The compositor has the file too: were it to cut it short, painting into pages past
        // the new end would kill this program (SIGBUS). Sealed, it can only grow.
        if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK) != 0) {
            close(fd);
            throw std::bad_alloc();
        }
        m_fd = fd;
    }
    // The file only grows, so a buffer the compositor may still map never loses its pages.
    if (ftruncate(m_fd, static_cast<off_t>(bytes)) != 0)
        throw std::bad_alloc();
    // Every page is about to be painted: they come in one go rather than one fault each.
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    wl_shm_pool* pool = wl_shm_create_pool(m_shm, m_fd, static_cast<int32_t>(bytes));
    if (pool == nullptr) {
        munmap(memory, bytes);
        throw std::bad_alloc();
    }
    destroyBuffer();
    if (m_pool != nullptr)
        wl_shm_pool_destroy(m_pool);
    if (m_memory != nullptr)
        munmap(m_memory, m_bytes);
    m_pool = pool;
    m_memory = memory;
    m_bytes = bytes;
    return static_cast<ui::Argb*>(m_memory);
}

wl_buffer* ShmSlot::buffer(int width, int height)
{
    if (m_buffer != nullptr && width == m_width && height == m_height)
        return m_buffer;
    destroyBuffer();
    m_buffer = wl_shm_pool_create_buffer(m_pool, 0, width, height,
        width * static_cast<int>(sizeof(ui::Argb)), WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(m_buffer, &bufferListener, this);
    m_width = width;
    m_height = height;
    return m_buffer;
}

void ShmSlot::destroyBuffer()
{
    if (m_buffer != nullptr)
        wl_buffer_destroy(m_buffer);
    m_buffer = nullptr;
    m_width = 0;
    m_height = 0;
}

ShmBuffers::ShmBuffers(wl_shm* shm)
    : m_shm(shm)
{
}

ShmSlot* ShmBuffers::freeSlot(const ui::PixelMemory* preferred)
{
    for (auto& slot : m_slots) {
        if (slot && slot.get() == preferred && !slot->held())
            return slot.get();
    }
    for (auto& slot : m_slots) {
        if (!slot)
            slot = std::make_unique<ShmSlot>(m_shm);
        if (!slot->held())
            return slot.get();
    }
    return nullptr;
}

void ShmBuffers::dropIdle(const ui::PixelMemory* keep)
{
    for (auto& slot : m_slots) {
        if (slot && slot.get() != keep && !slot->held())
            slot.reset();
    }
}

bool ShmBuffers::hasFreeSlot() const
{
    for (const auto& slot : m_slots) {
        if (!slot || !slot->held())
            return true;
    }
    return false;
}

int ShmBuffers::slotCount() const
{
    int count = 0;
    for (const auto& slot : m_slots)
        count += slot ? 1 : 0;
    return count;
}

} // namespace host
