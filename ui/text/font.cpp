// The embedded font, read with stb_truetype, whose implementation lives here.
#include "ui/text/embedded_font_p.h"
#include "ui/text/font_metrics.h"
#include "ui/text/font_p.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#elif defined(_MSC_VER)
#pragma warning(push, 0)
#pragma warning(disable : 4244 4245 4267 4456 4457 4701)
#endif
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif

#include <array>
#include <cassert>
#include <cmath>
#include <stdexcept>
#include <string>

namespace ui::detail {

struct Font::Parsed {
    stbtt_fontinfo info {};
};

namespace {

/// The top of a glyph's outline in font units, or `fallback` if the font lacks it.
int glyphTop(const stbtt_fontinfo& info, char32_t codePoint, int fallback)
{
    const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(codePoint));
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    if (glyph == 0 || stbtt_GetGlyphBox(&info, glyph, &x0, &y0, &x1, &y1) == 0)
        return fallback;
    return y1;
}

/// Coverage c becomes 255 * (c / 255)^(1 / 1.4), rounded. Exact area coverage blended in
/// sRGB makes small text look lighter and thinner than the same font on a desktop, whose
/// renderers darken it; this curve brings the weight of a 14 px line to theirs. It keeps
/// 0 at 0 and 255 at 255, so solid stems stay exactly the text colour. A table rather than
/// std::pow so that every platform's library gives the same pixels.
constexpr std::array<std::uint8_t, 256> coverageCurve {
    0,
    5,
    8,
    11,
    13,
    15,
    18,
    20,
    22,
    23,
    25,
    27,
    29,
    30,
    32,
    34,
    35,
    37,
    38,
    40,
    41,
    43,
    44,
    46,
    47,
    49,
    50,
    51,
    53,
    54,
    55,
    57,
    58,
    59,
    60,
    62,
    63,
    64,
    65,
    67,
    68,
    69,
    70,
    72,
    73,
    74,
    75,
    76,
    77,
    78,
    80,
    81,
    82,
    83,
    84,
    85,
    86,
    87,
    89,
    90,
    91,
    92,
    93,
    94,
    95,
    96,
    97,
    98,
    99,
    100,
    101,
    102,
    103,
    104,
    105,
    106,
    107,
    108,
    109,
    110,
    111,
    112,
    113,
    114,
    115,
    116,
    117,
    118,
    119,
    120,
    121,
    122,
    123,
    124,
    125,
    126,
    127,
    128,
    129,
    130,
    131,
    132,
    133,
    133,
    134,
    135,
    136,
    137,
    138,
    139,
    140,
    141,
    142,
    143,
    143,
    144,
    145,
    146,
    147,
    148,
    149,
    150,
    151,
    151,
    152,
    153,
    154,
    155,
    156,
    157,
    158,
    158,
    159,
    160,
    161,
    162,
    163,
    164,
    164,
    165,
    166,
    167,
    168,
    169,
    170,
    170,
    171,
    172,
    173,
    174,
    175,
    175,
    176,
    177,
    178,
    179,
    180,
    180,
    181,
    182,
    183,
    184,
    184,
    185,
    186,
    187,
    188,
    188,
    189,
    190,
    191,
    192,
    192,
    193,
    194,
    195,
    196,
    196,
    197,
    198,
    199,
    200,
    200,
    201,
    202,
    203,
    204,
    204,
    205,
    206,
    207,
    207,
    208,
    209,
    210,
    211,
    211,
    212,
    213,
    214,
    214,
    215,
    216,
    217,
    217,
    218,
    219,
    220,
    220,
    221,
    222,
    223,
    223,
    224,
    225,
    226,
    226,
    227,
    228,
    229,
    229,
    230,
    231,
    232,
    232,
    233,
    234,
    235,
    235,
    236,
    237,
    238,
    238,
    239,
    240,
    241,
    241,
    242,
    243,
    243,
    244,
    245,
    246,
    246,
    247,
    248,
    249,
    249,
    250,
    251,
    251,
    252,
    253,
    254,
    254,
    255,
};

/// A glyph's vertical scale: the horizontal one, nudged by at most 8% so that the
/// x-height is a whole number of pixels. With the baseline on a pixel boundary, the
/// tops and bottoms of lowercase letters then fall on pixel edges and stay sharp instead
/// of smearing over two rows; larger sizes are nudged less and less.
float verticalScale(float scale, int xHeight)
{
    const float height = static_cast<float>(xHeight) * scale;
    const float snapped = std::floor(height + 0.5f);
    if (!(height > 0.0f) || snapped <= 0.0f)
        return scale;
    const float adjusted = scale * (snapped / height);
    if (std::fabs(adjusted - scale) > scale * 0.08f)
        return scale;
    return adjusted;
}

} // namespace

const Font& Font::embedded()
{
    static const Font font;
    return font;
}

Font::Font()
    : m_parsed(std::make_unique<Parsed>())
{
    stbtt_fontinfo& info = m_parsed->info;
    if (robotoRegularSize < 12
        || stbtt_InitFont(&info, robotoRegular, stbtt_GetFontOffsetForIndex(robotoRegular, 0)) == 0)
        throw std::runtime_error("the embedded font (" + std::to_string(robotoRegularSize)
            + " bytes) is not a TrueType font: rebuild with UI_FONT_FILE set to "
              "Roboto-Regular.ttf");
    m_unitsPerEm = ttUSHORT(info.data + info.head + 18);
    if (m_unitsPerEm <= 0)
        throw std::runtime_error("the embedded font has no units per em");

    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    if (ascent == 0 && descent == 0)
        stbtt_GetFontVMetricsOS2(&info, &ascent, &descent, &lineGap);
    m_ascent = ascent;
    m_descent = -descent;
    m_capHeight = glyphTop(info, U'H', m_ascent);
    m_xHeight = glyphTop(info, U'x', m_capHeight);
}

Font::~Font() = default;

int Font::glyphFor(char32_t codePoint) const
{
    if (codePoint > 0x10FFFFu)
        return 0;
    return stbtt_FindGlyphIndex(&m_parsed->info, static_cast<int>(codePoint));
}

int Font::advance(int glyph) const
{
    int advance = 0;
    int leftBearing = 0;
    stbtt_GetGlyphHMetrics(&m_parsed->info, glyph, &advance, &leftBearing);
    return advance;
}

int Font::kerning(int left, int right) const
{
    return stbtt_GetGlyphKernAdvance(&m_parsed->info, left, right);
}

GlyphBitmap Font::rasterize(int glyph, float pixelSize, float shiftX) const
{
    assert(pixelSize >= 0.0f && shiftX >= 0.0f && shiftX < 1.0f && "bad glyph raster request");
    const stbtt_fontinfo& info = m_parsed->info;
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, pixelSize);
    const float scaleY = verticalScale(scale, m_xHeight);
    GlyphBitmap bitmap;
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale, scaleY, shiftX, 0.0f, &x0, &y0, &x1, &y1);
    if (x1 <= x0 || y1 <= y0)
        return bitmap;
    bitmap.left = x0;
    bitmap.top = y0;
    bitmap.width = x1 - x0;
    bitmap.height = y1 - y0;
    bitmap.coverage.assign(
        static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height), 0);
    stbtt_MakeGlyphBitmapSubpixel(&info, bitmap.coverage.data(), bitmap.width, bitmap.height,
        bitmap.width, scale, scaleY, shiftX, 0.0f, glyph);
    for (std::uint8_t& coverage : bitmap.coverage)
        coverage = coverageCurve[coverage];
    return bitmap;
}

GlyphBounds Font::bitmapBounds(float pixelSize) const
{
    assert(pixelSize > 0.0f && pixelSize <= 4096.0f && "bad glyph bounds request");
    const stbtt_fontinfo& info = m_parsed->info;
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, pixelSize);
    const float scaleY = verticalScale(scale, m_xHeight);
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    stbtt_GetFontBoundingBox(&info, &x0, &y0, &x1, &y1);
    // The same arithmetic as stb_truetype's glyph bitmap box, for a glyph box inside the
    // font's and a shift below one pixel; the font's box holds every glyph's.
    const auto floorToInt = [](float value) { return static_cast<int>(std::floor(value)); };
    const auto ceilToInt = [](float value) { return static_cast<int>(std::ceil(value)); };
    return { floorToInt(static_cast<float>(x0) * scale),
        floorToInt(static_cast<float>(-y1) * scaleY),
        ceilToInt(static_cast<float>(x1) * scale + 1.0f),
        ceilToInt(static_cast<float>(-y0) * scaleY) };
}

int Font::glyphCount() const { return m_parsed->info.numGlyphs; }

} // namespace ui::detail

namespace ui {

FontMetrics fontMetrics(double fontSize)
{
    const detail::Font& font = detail::Font::embedded();
    const double unit = fontSize / font.unitsPerEm();
    return { font.ascent() * unit, font.descent() * unit, font.capHeight() * unit,
        font.xHeight() * unit };
}

} // namespace ui
