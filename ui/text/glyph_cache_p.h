// The glyph cache: rasterised glyph masks by glyph, pixel size and subpixel offset, LRU-bounded.
#pragma once

#include "ui/paint/canvas.h"
#include "ui/text/font_p.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>

namespace ui::detail {

/// Horizontal glyph positions are rounded to a quarter pixel; each quarter has its own mask.
inline constexpr int subpixelSteps = 4;

struct GlyphKey {
    int glyph = 0;
    /// The bits of the float pixel size, so equal sizes compare equal exactly.
    std::uint32_t pixelSizeBits = 0;
    int subpixel = 0;

    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& key) const;
};

/// A glyph mask ready to draw: see GlyphBitmap for where it sits relative to the pen.
struct CachedGlyph {
    GlyphBitmap bitmap;

    CoverageMask mask() const
    {
        return { bitmap.width, bitmap.height, bitmap.width, bitmap.coverage.data() };
    }
};

/// Masks by key, least recently used dropped first once glyphCacheByteLimit would be passed.
class GlyphCache {
public:
    /// The process-wide cache (UI thread only).
    static GlyphCache& instance();

    /// The glyph's mask, rasterised on a miss. The reference stays valid until the next call.
    const CachedGlyph& get(int glyph, float pixelSize, int subpixel);

    std::size_t entries() const { return m_entries.size(); }
    std::size_t bytes() const { return m_bytes; }
    void clear();

    /// What one cached glyph counts against the bound.
    static std::size_t costOf(const GlyphBitmap& bitmap);

private:
    struct Entry {
        GlyphKey key;
        CachedGlyph glyph;
    };

    void evictUntilFits(std::size_t incoming);

    std::list<Entry> m_entries; // most recently used first
    std::unordered_map<GlyphKey, std::list<Entry>::iterator, GlyphKeyHash> m_index;
    std::size_t m_bytes = 0;
    // The last glyph too large to cache, kept so that drawing it again costs nothing.
    CachedGlyph m_oversized;
    std::optional<GlyphKey> m_oversizedKey;
};

} // namespace ui::detail
