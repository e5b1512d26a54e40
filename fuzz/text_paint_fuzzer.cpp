// Fuzzes text layout and painting with arbitrary bytes (invalid UTF-8 included): either as the
// title of a top bar laid out in a window, or as a bare line drawn at any place and clip. The
// first bytes choose the mode, sizes, scale and colours; the rest is the text.
//
// Checked on every run: the laid-out text is the input decoded as Unicode recommends (one
// U+FFFD per maximal ill-formed subpart), cut only as TextLine promises, never wider than
// allowed; painting changes no pixel outside the clip, keeps an opaque surface opaque, and
// blends each channel between the background and the text colour.
//
// The header, big-endian, missing bytes read as zero:
//   all:   mode (bit 0: line, else title), scale, font size (2), line height, letter spacing,
//          text colour (4)
//   line:  maximum width (2; FFFF: unbounded), surface width and height (1 each, in 2-pixel
//          steps), left and top (2 each, signed quarter pixels), background (4), clip (4)
//   title: window width and height (2 each), bar colour (4, made opaque), body colour (4)
#include "ui/paint/canvas.h"
#include "ui/paint/surface.h"
#include "ui/render/align_render.h"
#include "ui/render/column_render.h"
#include "ui/render/filled_box_render.h"
#include "ui/render/fixed_size_render.h"
#include "ui/render/padding_render.h"
#include "ui/render/root_render.h"
#include "ui/render/text_render.h"
#include "ui/text/text_line.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "text_paint_fuzzer: %s\n", what);
    std::abort();
}

/// Reads the header from the front of the input; bytes past its end read as zero.
class Header {
public:
    Header(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    unsigned byte() { return m_at < m_size ? m_data[m_at++] : 0u; }
    unsigned word() { return byte() << 8 | byte(); }
    std::uint32_t argb() { return static_cast<std::uint32_t>(word()) << 16 | word(); }
    std::string_view rest() const
    {
        return m_at < m_size
            ? std::string_view(reinterpret_cast<const char*>(m_data) + m_at, m_size - m_at)
            : std::string_view();
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

/// For the checks that scan every pixel: tracing their comparisons would cost more than the
/// drawing and tell the fuzzer nothing about the code under test.
#define UI_FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))

/// Sizes run from 0 to 16384 logical pixels.
constexpr unsigned maxSize = 16384;
/// The surface is at most this many physical pixels each way, whatever the window's size, so
/// that each run stays quick; what lies beyond it is clipped as by any small surface.
constexpr int maxSurfaceSide = 320;
/// TextLine::paint draws at most this many physical pixels per em; above it, it is a
/// programmer error, so larger sizes are only laid out.
constexpr double maxPixelSize = 4096.0;
/// Each glyph of a line is rasterised once per paint at sizes too large to cache, whether or
/// not it lands on the surface, at a few million pixels a second in this build. The text
/// is shortened so that bytes × pixel size² stays below this (but keeps one byte), which leaves
/// whole lines at small sizes and one character from about 512 pixels per em up.
constexpr double rasterBudget = 256.0 * 1024.0;

// Decoding by Unicode's table of well-formed byte sequences, replacing each maximal subpart of
// an ill-formed one: an independent reading to compare the layout's text with.
std::u32string decodeAsUnicodeRecommends(std::string_view bytes)
{
    std::u32string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead == 0xE0)
            length = 3, low = 0xA0;
        else if (lead == 0xED)
            length = 3, high = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF)
            length = 3;
        else if (lead == 0xF0)
            length = 4, low = 0x90;
        else if (lead == 0xF4)
            length = 4, high = 0x8F;
        else if (lead >= 0xF1 && lead <= 0xF3)
            length = 4;
        if (length == 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t code = lead & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
        std::size_t taken = 1;
        for (; taken < length && i + taken < bytes.size(); ++taken) {
            const auto next = static_cast<unsigned char>(bytes[i + taken]);
            if (next < low || next > high)
                break;
            code = code << 6 | (next & 0x3Fu);
            low = 0x80;
            high = 0xBF;
        }
        out.push_back(taken == length ? code : 0xFFFD);
        i += taken;
    }
    return out;
}

std::string encodeUtf8(std::u32string_view codePoints)
{
    std::string out;
    for (const char32_t c : codePoints) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool isCombiningMark(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489)
        || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)
        || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x00A0; }

void checkLine(const ui::TextLine& line, std::string_view input, double maxWidth)
{
    const std::u32string expected = decodeAsUnicodeRecommends(input);
    const std::u32string laidOut = decodeAsUnicodeRecommends(line.text());
    // Valid UTF-8 decodes and encodes back to the same bytes; anything else is replaced.
    if (encodeUtf8(laidOut) != line.text())
        fail("the laid-out text is not valid UTF-8");
    if (line.glyphs().size() != laidOut.size())
        fail("the line does not have one glyph per character");
    if (!(line.width() <= maxWidth))
        fail("the line is wider than its maximum width");
    if (!line.ellipsized()) {
        if (laidOut != expected)
            fail("the laid-out text is not the input decoded with U+FFFD replacements");
        return;
    }
    if (laidOut.empty())
        return;
    if (laidOut.back() != 0x2026)
        fail("a cut line does not end in an ellipsis");
    const std::u32string_view kept = std::u32string_view(laidOut).substr(0, laidOut.size() - 1);
    if (kept.size() >= expected.size() || expected.compare(0, kept.size(), kept) != 0)
        fail("a cut line is not a shorter start of the input");
    if (!kept.empty() && isSpace(kept.back()))
        fail("a cut line keeps the spaces before its ellipsis");
    if (isCombiningMark(expected[kept.size()]))
        fail("a cut separates a combining mark from its character");
}

int surfaceSide(double logical, double scale)
{
    return static_cast<int>(std::min(std::ceil(logical * scale), double(maxSurfaceSide)));
}

/// Every pixel lies between `background` and `color`, channel by channel, and its alpha is not
/// below the background's. (Drawing one colour any number of times over one background
/// blends to such pixels only.)
UI_FUZZ_UNTRACED void checkBlending(const ui::Surface& surface, ui::Argb background, ui::Argb color)
{
    const ui::Argb* pixel = surface.data();
    const std::size_t count = surface.sizeInBytes() / sizeof(ui::Argb);
    for (std::size_t i = 0; i < count; ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const unsigned value = pixel[i] >> shift & 0xFF;
            const unsigned a = background >> shift & 0xFF;
            const unsigned b = color >> shift & 0xFF;
            if (value < (a < b ? a : b) || value > (a < b ? b : a))
                fail("a drawn pixel is not between the background and the text colour");
        }
        if ((pixel[i] >> 24) < (background >> 24))
            fail("a drawn pixel is more transparent than the background");
    }
}

UI_FUZZ_UNTRACED void checkOutsideClip(
    const ui::Surface& surface, const ui::PixelRect& clip, ui::Argb background)
{
    const ui::Argb* pixel = surface.data();
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x, ++pixel) {
            const bool inside
                = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            if (!inside && *pixel != background)
                fail("painting changed a pixel outside the clip");
        }
    }
}

UI_FUZZ_UNTRACED void checkOpaque(const ui::Surface& surface)
{
    const ui::Argb* pixel = surface.data();
    const std::size_t count = surface.sizeInBytes() / sizeof(ui::Argb);
    for (std::size_t i = 0; i < count; ++i) {
        if ((pixel[i] >> 24) != 0xFF)
            fail("painting over an opaque surface left a pixel translucent");
    }
}

/// The input as a bare line: laid out to a maximum width and drawn at a place and clip.
void fuzzLine(
    Header& header, const ui::TextStyle& style, double scale, bool paint, std::size_t textLimit)
{
    const unsigned widthWord = header.word();
    const double maxWidth
        = widthWord == 0xFFFF ? std::numeric_limits<double>::infinity() : widthWord % (maxSize + 1);
    const unsigned surfaceWord = header.word();
    const double left = static_cast<std::int16_t>(header.word()) / 4.0;
    const double top = static_cast<std::int16_t>(header.word()) / 4.0;
    const ui::Argb background = header.argb();
    const unsigned clipLeft = header.byte();
    const unsigned clipTop = header.byte();
    const unsigned clipRight = header.byte();
    const unsigned clipBottom = header.byte();
    const std::string_view text = header.rest().substr(0, textLimit);

    const ui::TextLine line = ui::TextLine::layout(text, style, maxWidth);
    checkLine(line, text, maxWidth);
    if (!paint)
        return;

    const int width = surfaceSide((surfaceWord >> 8) * 2.0, scale);
    const int height = surfaceSide((surfaceWord & 0xFF) * 2.0, scale);
    ui::Surface surface(width, height, background);
    ui::Canvas canvas(surface);
    const ui::PixelRect clip { static_cast<int>(clipLeft * width / 255),
        static_cast<int>(clipTop * height / 255), static_cast<int>(clipRight * width / 255),
        static_cast<int>(clipBottom * height / 255) };
    canvas.pushClip(clip);
    line.paint(canvas, left, top, scale);
    canvas.popClip();

    checkOutsideClip(surface, clip, background);
    checkBlending(surface, background, style.color);
}

/// The input as a top bar's title, laid out as the page does: a 64-pixel bar over a filled
/// body, the title centered vertically after 16 pixels of padding.
void fuzzTitle(
    Header& header, const ui::TextStyle& style, double scale, bool paint, std::size_t textLimit)
{
    const double width = header.word() % (maxSize + 1);
    const double height = header.word() % (maxSize + 1);
    const ui::Argb barColor = header.argb() | 0xFF000000u;
    const ui::Argb bodyColor = header.argb();
    const std::string_view text = header.rest().substr(0, textLimit);

    ui::TextRender title { std::string(text), style };
    ui::AlignRender align { ui::Alignment::centerLeft() };
    align.setChildren({ &title });
    ui::PaddingRender padding { ui::Insets { 16, 0, 16, 0 } };
    padding.setChildren({ &align });
    ui::FilledBoxRender bar { barColor };
    bar.setChildren({ &padding });
    ui::FixedSizeRender barSize { std::nullopt, 64.0 };
    barSize.setChildren({ &bar });
    ui::FilledBoxRender body { bodyColor };
    ui::FlexRender flex { 1.0 };
    flex.setChildren({ &body });
    ui::ColumnRender column { ui::MainAxisAlignment::Start, ui::CrossAxisAlignment::Stretch,
        ui::MainAxisSize::Max };
    column.setChildren({ &barSize, &flex });
    ui::RootRender root { ui::Size { width, height } };
    root.setChildren({ &column });

    root.layoutTree();
    checkLine(title.line(), text, std::max(0.0, width - 32.0));
    if (title.size().width > width || title.size().height > 64.0)
        fail("the title's box is bigger than the space it was given");
    if (root.dumpTree().empty())
        fail("an empty dump");
    if (!paint)
        return;

    ui::Surface surface(surfaceSide(width, scale), surfaceSide(height, scale), 0xFF000000u);
    ui::Canvas canvas(surface);
    root.paintTree(canvas, scale);
    checkOpaque(surface);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Header header(data, size);
    const unsigned mode = header.byte();
    // Scales from 1 to 4, fractional ones included.
    const double scale = 1.0 + 3.0 * header.byte() / 255.0;
    ui::TextStyle style;
    // Font sizes from 0 to 16384, most of them small: mutated bytes then mostly give sizes
    // that are drawn, and quickly.
    const double sizeFraction = header.word() / 65535.0;
    style.fontSize = maxSize * sizeFraction * sizeFraction * sizeFraction;
    style.lineHeight = style.fontSize * header.byte() / 64.0;
    style.letterSpacing = static_cast<std::int8_t>(header.byte()) / 4.0;
    style.color = header.argb();

    const double pixelSize = style.fontSize * scale;
    const bool paint = pixelSize <= maxPixelSize;
    const std::size_t textLimit = paint && pixelSize > 0
        ? static_cast<std::size_t>(
            std::min(std::max(rasterBudget / (pixelSize * pixelSize), 1.0), double(size)))
        : size;
    if (mode & 1)
        fuzzLine(header, style, scale, paint, textLimit);
    else
        fuzzTitle(header, style, scale, paint, textLimit);
    return 0;
}
