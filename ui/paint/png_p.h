// The PNG encoder's working memory, reachable from tests of its out-of-memory path.
#pragma once

#include <cstddef>

namespace ui::detail {

/// While one lives, the PNG encoder's working allocations on this thread fail once they would
/// hold more than `bytes` in all, as they would when the system runs out of memory. Limits
/// nest; the innermost one counts.
class ScopedPngEncoderMemoryLimit {
public:
    explicit ScopedPngEncoderMemoryLimit(std::size_t bytes);
    ~ScopedPngEncoderMemoryLimit();
    ScopedPngEncoderMemoryLimit(const ScopedPngEncoderMemoryLimit&) = delete;
    ScopedPngEncoderMemoryLimit& operator=(const ScopedPngEncoderMemoryLimit&) = delete;

private:
    std::size_t m_previous;
};

/// stb_image_write's allocator. A block that cannot be had throws std::bad_alloc (stb would
/// go on writing past a buffer that did not grow); blocks still held when an encoding ends,
/// normally or by an exception, are freed. Only valid inside encodePng.
void* pngEncoderAllocate(std::size_t size);
void* pngEncoderReallocate(void* block, std::size_t size);
void pngEncoderFree(void* block);

} // namespace ui::detail
