// PNG encoding and decoding through stb_image_write and stb_image, whose implementations live here.
#include "ui/paint/png.h"

#include "ui/paint/png_p.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#elif defined(_MSC_VER)
#pragma warning(push, 0)
#pragma warning(disable : 4244 4245 4267 4456 4457 4701 4996)
#endif
#define STBI_WRITE_NO_STDIO
// These macros send every allocation of stb_image_write through the current EncoderHeap, which
// enforces the memory limit and frees leftovers.
#define STBIW_MALLOC(size) ::ui::detail::pngEncoderAllocate(size)
#define STBIW_REALLOC(block, size) ::ui::detail::pngEncoderReallocate(block, size)
#define STBIW_FREE(block) ::ui::detail::pngEncoderFree(block)
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace ui {
namespace detail {
namespace {

/// What an encoding may hold at once; tests lower it.
thread_local std::size_t s_encoderMemoryLimit = std::numeric_limits<std::size_t>::max();

/// The blocks of one encoding, in a ring through a header in front of each, so that an
/// exception thrown out of stb_image_write leaks none of them.
class EncoderHeap {
public:
    // Each heap makes itself the thread's current one and remembers the heap it replaces, so
    // nested encodings restore the outer heap when they end.
    EncoderHeap()
        : m_outer(s_current)
    {
        // An empty ring is the sentinel pointing at itself; a block is linked exactly while it is
        // allocated.
        m_ring.previous = m_ring.next = &m_ring;
        s_current = this;
    }
    ~EncoderHeap()
    {
        // Frees every block still linked: blocks stb never released because an exception unwound
        // through it.
        while (m_ring.next != &m_ring) {
            Header* header = m_ring.next;
            unlink(header);
            std::free(header);
        }
        s_current = m_outer;
    }
    EncoderHeap(const EncoderHeap&) = delete;
    EncoderHeap& operator=(const EncoderHeap&) = delete;

    static EncoderHeap& current()
    {
        assert(s_current && "stb_image_write allocated outside encodePng");
        return *s_current;
    }

    // The limit is checked before malloc, and the caller gets the bytes just past the header,
    // which release and reallocate step back over.
    void* allocate(std::size_t size)
    {
        reserve(0, size);
        auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (!header)
            throw std::bad_alloc();
        header->size = size;
        link(header);
        m_bytes += size;
        return header + 1;
    }

    void* reallocate(void* block, std::size_t size)
    {
        // A null block allocates anew, as realloc does.
        if (!block)
            return allocate(size);
        Header* header = static_cast<Header*>(block) - 1;
        // The old size is counted out, so growing a block is checked against what the other blocks
        // hold plus the new size.
        reserve(header->size, size);
        // On failure the old block stays as it is, still in the ring.
        auto* moved = static_cast<Header*>(std::realloc(header, sizeof(Header) + size));
        if (!moved)
            throw std::bad_alloc();
        // realloc may move the block; the copied previous and next fields still point at the
        // neighbours, whose links must now point at the new address.
        moved->previous->next = moved;
        moved->next->previous = moved;
        // Uses the old size still in the header, so this must come before the size is overwritten;
        // for example 100 held with this block at 40 resized to 70 gives 130.
        m_bytes = m_bytes - moved->size + size;
        moved->size = size;
        return moved + 1;
    }

    void release(void* block)
    {
        // A null block is ignored, as free ignores it.
        if (!block)
            return;
        Header* header = static_cast<Header*>(block) - 1;
        unlink(header);
        m_bytes -= header->size;
        std::free(header);
    }

private:
    // The alignment makes the header's size a multiple of max_align_t, so the block after it is
    // aligned as malloc's would be.
    struct alignas(std::max_align_t) Header {
        Header* previous = nullptr;
        Header* next = nullptr;
        std::size_t size = 0;
    };

    /// Throws unless a block of `oldSize` bytes may become `newSize` bytes.
    void reserve(std::size_t oldSize, std::size_t newSize) const
    {
        // m_bytes includes oldSize, so this cannot wrap.
        const std::size_t others = m_bytes - oldSize;
        // Each test is written as a subtraction so nothing overflows; for example a limit of 100
        // with 60 held elsewhere refuses 50 new bytes because 60 > 100 − 50.
        if (newSize > std::numeric_limits<std::size_t>::max() - sizeof(Header)
            || newSize > s_encoderMemoryLimit || others > s_encoderMemoryLimit - newSize)
            throw std::bad_alloc();
    }
    void link(Header* header)
    {
        header->previous = &m_ring;
        header->next = m_ring.next;
        m_ring.next->previous = header;
        m_ring.next = header;
    }
    static void unlink(Header* header)
    {
        header->previous->next = header->next;
        header->next->previous = header->previous;
    }

    // Thread-local, so encodings on different threads each find their own heap.
    static thread_local EncoderHeap* s_current;
    EncoderHeap* m_outer;
    Header m_ring;
    std::size_t m_bytes = 0;
};

thread_local EncoderHeap* EncoderHeap::s_current = nullptr;

} // namespace

// exchange stores the limit in force, which the destructor puts back, so nested scopes restore in
// reverse order.
ScopedPngEncoderMemoryLimit::ScopedPngEncoderMemoryLimit(std::size_t bytes)
    : m_previous(std::exchange(s_encoderMemoryLimit, bytes))
{
}

ScopedPngEncoderMemoryLimit::~ScopedPngEncoderMemoryLimit() { s_encoderMemoryLimit = m_previous; }

void* pngEncoderAllocate(std::size_t size) { return EncoderHeap::current().allocate(size); }

void* pngEncoderReallocate(void* block, std::size_t size)
{
    return EncoderHeap::current().reallocate(block, size);
}

void pngEncoderFree(void* block) { EncoderHeap::current().release(block); }

} // namespace detail

namespace {

/// The largest side decoded: bigger images are refused before any pixels are allocated.
constexpr int maxDecodedSide = 16384;

// The output callback of stb_image_write; the context is the vector handed to it in encodePng.
void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

/// What stb says went wrong; it gives no reason for some failures.
std::string failureReason()
{
    // stb reports no reason for some failures, so a null reason gets a fixed text.
    const char* reason = stbi_failure_reason();
    return reason ? reason : "no reason given";
}

// PNG stores chunk lengths big-endian; for example bytes 00 00 01 00 give 256.
std::uint32_t bigEndian32(const std::uint8_t* bytes)
{
    return std::uint32_t { bytes[0] } << 24 | std::uint32_t { bytes[1] } << 16
        | std::uint32_t { bytes[2] } << 8 | std::uint32_t { bytes[3] };
}

/// The PNG with its chunk list checked before the decoder sees it: each chunk's declared
/// length must fit in the bytes there are (the decoder sizes its buffers from those lengths
/// and would ask for gigabytes on the word of a few bytes), and empty IDAT chunks, which carry
/// nothing, are dropped (the decoder copies them from a null buffer). Bytes after IEND go.
std::vector<std::uint8_t> checkedChunks(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    // 4 bytes of length, 4 of type and 4 of CRC surround each chunk's data.
    constexpr std::size_t chunkOverhead = 12; // length, type and CRC
    if (bytes.size() < sizeof signature || !std::equal(signature, signature + 8, bytes.begin()))
        throw std::runtime_error(
            "decodePng: the bytes are not a readable PNG (they do not start with its signature)");
    // The result starts with the signature, and reserving the input size suffices because chunks
    // are only copied or dropped.
    std::vector<std::uint8_t> checked(bytes.begin(), bytes.begin() + 8);
    checked.reserve(bytes.size());
    std::size_t at = sizeof signature;
    while (at < bytes.size()) {
        const std::size_t left = bytes.size() - at;
        // Compared by subtraction so a huge declared length cannot overflow; for example with 20
        // bytes left a length of 10 is refused because 10 > 20 − 12.
        if (left < chunkOverhead || bigEndian32(&bytes[at]) > left - chunkOverhead)
            throw std::runtime_error("decodePng: the chunk at byte " + std::to_string(at)
                + " runs past the end of the " + std::to_string(bytes.size())
                + " bytes (a truncated or corrupt PNG)");
        // By the check above, at + 12 + length stays within the bytes.
        const std::size_t length = bigEndian32(&bytes[at]);
        const auto type = bytes.subspan(at + 4, 4);
        const auto is
            = [&type](const char* name) { return std::equal(type.begin(), type.end(), name); };
        // Every chunk other than an empty IDAT is copied whole, its CRC included.
        if (length > 0 || !is("IDAT"))
            checked.insert(checked.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + chunkOverhead + length));
        at += chunkOverhead + length;
        // Stopping at IEND drops any bytes after it; without an IEND the loop runs to the end and
        // the decoder judges what it gets.
        if (is("IEND"))
            break;
    }
    return checked;
}

// Turns an errno value into the platform's message text, with the number appended.
std::string osErrorText(int error)
{
    return std::error_code(error, std::generic_category()).message() + " (errno "
        + std::to_string(error) + ")";
}

} // namespace

std::vector<std::uint8_t> encodePng(const Surface& surface)
{
    // A surface with no pixels cannot be written as a PNG, so it is refused up front.
    if (surface.empty())
        throw std::runtime_error("encodePng: cannot encode an empty surface ("
            + std::to_string(surface.width()) + " x " + std::to_string(surface.height())
            + "): a PNG needs at least one pixel");
    // The encoder sizes its buffers with int arithmetic: refuse what would overflow it.
    const long long filteredBytes
        = (static_cast<long long>(surface.width()) * 4 + 1) * surface.height();
    // Each row holds 4 bytes per pixel plus one filter byte; for example 1000 × 1000 gives 4001 ×
    // 1000 = 4,001,000, well under the bound.
    if (filteredBytes > INT_MAX / 2)
        throw std::runtime_error("encodePng: a " + std::to_string(surface.width()) + " x "
            + std::to_string(surface.height()) + " surface is too large to encode (at most "
            + std::to_string(INT_MAX / 2 / 4) + " pixels)");

    std::vector<std::uint8_t> rgba(surface.sizeInBytes());
    std::uint8_t* out = rgba.data();
    const Argb* pixel = surface.data();
    const std::size_t count
        = static_cast<std::size_t>(surface.width()) * static_cast<std::size_t>(surface.height());
    // Reorders each ARGB word into R, G, B, A bytes, the order stb expects for four components.
    for (std::size_t i = 0; i < count; ++i, out += 4) {
        out[0] = redOf(pixel[i]);
        out[1] = greenOf(pixel[i]);
        out[2] = blueOf(pixel[i]);
        out[3] = alphaOf(pixel[i]);
    }

    std::vector<std::uint8_t> png;
    // Only a starting capacity; appendBytes lets the vector grow past it.
    png.reserve(rgba.size() / 4 + 1024);
    int ok = 0;
    try {
        // The heap lives only inside the try, so its destructor frees every block left behind
        // whether stb returns or a bad_alloc passes out of it.
        detail::EncoderHeap heap;
        ok = stbi_write_png_to_func(appendBytes, &png, surface.width(), surface.height(), 4,
            rgba.data(), surface.width() * 4);
    } catch (const std::bad_alloc&) {
        // A refused allocation and stb's own failure both end up as the same out-of-memory error.
        ok = 0;
    }
    if (ok == 0)
        throw std::runtime_error("encodePng: out of memory while compressing a "
            + std::to_string(surface.width()) + " x " + std::to_string(surface.height())
            + " surface: free some memory, or save a smaller surface");
    return png;
}

Surface decodePng(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        throw std::runtime_error("decodePng: no bytes to decode (an empty file is not a PNG)");
    // stb takes the length as an int, so larger inputs are refused before any copy is made.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::runtime_error("decodePng: " + std::to_string(bytes.size())
            + " bytes is more than the decoder accepts (2 GiB)");
    const std::vector<std::uint8_t> png = checkedChunks(bytes);
    // Cannot overflow: the checked copy is never longer than the input, which fits in an int.
    const int length = static_cast<int>(png.size());

    int width = 0;
    int height = 0;
    int channels = 0;
    // Reads only the header, so the size limit below is enforced before any pixels are allocated.
    if (stbi_info_from_memory(png.data(), length, &width, &height, &channels) == 0)
        throw std::runtime_error(
            "decodePng: the bytes are not a readable PNG (" + failureReason() + ")");
    // For example a 20000 × 10 image is refused, since one side exceeds 16384.
    if (width > maxDecodedSide || height > maxDecodedSide)
        throw std::runtime_error("decodePng: the image is " + std::to_string(width) + " x "
            + std::to_string(height) + " pixels; at most " + std::to_string(maxDecodedSide)
            + " per side is decoded");

    // Asks for 4 channels whatever the file stores; the unique_ptr frees stb's buffer on every
    // path, including a throwing Surface constructor.
    const std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(png.data(), length, &width, &height, &channels, 4), stbi_image_free);
    if (!rgba)
        throw std::runtime_error(
            "decodePng: the PNG could not be decoded (" + failureReason() + ")");

    Surface surface(width, height);
    const stbi_uc* in = rgba.get();
    Argb* pixel = surface.data();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i, in += 4)
        pixel[i] = argbFromChannels(in[3], in[0], in[1], in[2]);
    return surface;
}

void writePngFile(const Surface& surface, const std::string& path)
{
    // Encoding first means a failed encode throws before the file is opened and truncated.
    const std::vector<std::uint8_t> png = encodePng(surface);
    // Cleared so the message reports only what the open or write set.
    errno = 0;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        throw std::runtime_error(
            "writePngFile: cannot open " + path + " for writing: " + osErrorText(errno));
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing flushes the buffer, so the check after it also catches failures of that final write.
    file.close();
    if (!file)
        throw std::runtime_error(
            "writePngFile: writing " + path + " failed: " + osErrorText(errno));
}

Surface readPngFile(const std::string& path)
{
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error(
            "readPngFile: cannot open " + path + " for reading: " + osErrorText(errno));
    const std::vector<std::uint8_t> bytes(
        (std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only bad() means a read error; reaching the end of the file is expected.
    if (file.bad())
        throw std::runtime_error("readPngFile: reading " + path + " failed: " + osErrorText(errno));
    try {
        return decodePng(bytes);
    } catch (const std::runtime_error& error) {
        // Prefixes the path to the decode error; exceptions other than runtime_error pass through
        // unchanged.
        throw std::runtime_error(path + ": " + error.what());
    }
}

} // namespace ui
