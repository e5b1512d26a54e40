// The glyph cache: rasterised glyph masks by glyph, pixel size and subpixel offset, LRU-bounded.
#include "ui/text/glyph_cache.h"

#include "ui/text/glyph_cache_p.h"

#include <bit>
#include <cassert>

namespace ui::detail {
namespace {

/// A fair estimate of one entry's list node, hash node and bucket, so that many tiny
/// glyphs (spaces, dots) still count against the bound.
constexpr std::size_t bookkeepingBytes = 128;

} // namespace

// Starts from the pixel-size bits and folds in the glyph, then the subpixel, each time mixing in
// shifted copies of the running hash, so keys that differ in one field still spread across
// buckets.
std::size_t GlyphKeyHash::operator()(const GlyphKey& key) const
{
    std::size_t hash = static_cast<std::size_t>(key.pixelSizeBits) * 0x9E3779B1u;
    hash ^= static_cast<std::size_t>(key.glyph) + 0x7F4A7C15u + (hash << 6) + (hash >> 2);
    hash ^= static_cast<std::size_t>(key.subpixel) + 0x7F4A7C15u + (hash << 6) + (hash >> 2);
    return hash;
}

GlyphCache& GlyphCache::instance()
{
    // Built on first call; the UI-thread-only rule is what makes sharing it without locks
    // workable.
    static GlyphCache cache;
    return cache;
}

std::size_t GlyphCache::costOf(const GlyphBitmap& bitmap)
{
    return bitmap.coverage.size() + bookkeepingBytes;
}

const CachedGlyph& GlyphCache::get(int glyph, float pixelSize, int subpixel)
{
    assert(subpixel >= 0 && subpixel < subpixelSteps && "subpixel offset out of range");
    const GlyphKey key { glyph, std::bit_cast<std::uint32_t>(pixelSize), subpixel };
    if (const auto found = m_index.find(key); found != m_index.end()) {
        // splice moves the node to the front without invalidating iterators, so the index entry
        // stays valid.
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return found->second->glyph;
    }

    if (m_oversizedKey == key)
        return m_oversized;

    GlyphBitmap bitmap = Font::embedded().rasterize(
        glyph, pixelSize, static_cast<float>(subpixel) / static_cast<float>(subpixelSteps));
    const std::size_t cost = costOf(bitmap);
    // The limit over 8 is 262144 bytes: a 600×600 mask costs 360128 and is kept here, replacing
    // any earlier oversized glyph and its returned reference.
    if (cost > glyphCacheByteLimit / 8) {
        m_oversized.bitmap = std::move(bitmap);
        m_oversizedKey = key;
        return m_oversized;
    }
    // Evicting first keeps m_bytes within the limit after the insert below.
    evictUntilFits(cost);
    m_entries.push_front(Entry { key, CachedGlyph { std::move(bitmap) } });
    m_index.emplace(key, m_entries.begin());
    m_bytes += cost;
    return m_entries.front().glyph;
}

void GlyphCache::evictUntilFits(std::size_t incoming)
{
    while (!m_entries.empty() && m_bytes + incoming > glyphCacheByteLimit) {
        const Entry& last = m_entries.back();
        m_bytes -= costOf(last.glyph.bitmap);
        // The index is erased before pop_back because `last` refers to the node being destroyed.
        m_index.erase(last.key);
        m_entries.pop_back();
    }
}

void GlyphCache::clear()
{
    m_index.clear();
    m_entries.clear();
    m_bytes = 0;
    m_oversized = {};
    m_oversizedKey.reset();
}

} // namespace ui::detail

namespace ui {

GlyphCacheUsage glyphCacheUsage()
{
    const detail::GlyphCache& cache = detail::GlyphCache::instance();
    // Neither figure includes the oversized glyph, which sits outside the bound.
    return { cache.entries(), cache.bytes() };
}

void clearGlyphCache() { detail::GlyphCache::instance().clear(); }

} // namespace ui
