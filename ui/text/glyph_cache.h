// The process-wide cache of rasterised glyphs: its bound and what it holds.
#pragma once

#include <cstddef>

namespace ui {

/// The most the glyph cache holds: coverage bytes plus a fixed bookkeeping cost per glyph.
/// When a new glyph would pass it, the least recently drawn glyphs are dropped. A glyph whose
/// mask alone exceeds an eighth of it (only at hundreds of pixels per em) is not cached: only
/// the last such glyph is kept, outside the bound, so drawing it again at once costs nothing.
inline constexpr std::size_t glyphCacheByteLimit = 2u * 1024u * 1024u;

/// What the glyph cache holds now.
struct GlyphCacheUsage {
    std::size_t entries = 0;
    std::size_t bytes = 0;
};

/// The cache is for the UI thread only, like everything that draws.
GlyphCacheUsage glyphCacheUsage();
/// Drops every cached glyph (they are rasterised again when next drawn).
void clearGlyphCache();

} // namespace ui
