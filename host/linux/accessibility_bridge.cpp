// AT-SPI2 over D-Bus: the application, window, heading and text objects, their Accessible,
// Application, Component and Text interfaces, properties, introspection, and events.
#include "host/linux/accessibility_bridge.h"

#include "ui/format/utf8.h"
#include "ui/view/semantics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace host {
namespace {

// A node's object path is this prefix followed by its SemanticsId in decimal (see nodePath and
// nodeAt). The application answers at the root path, and the null path stands for no object in a
// reference.
constexpr const char* accessiblePrefix = "/org/a11y/atspi/accessible/";
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* nullPath = "/org/a11y/atspi/null";
// Objects at this path get only the Cache interface, and its one method returns an empty list.
constexpr const char* cachePath = "/org/a11y/atspi/cache";
// The bus name that the Socket Embed and Unembed calls are sent to.
constexpr const char* registryName = "org.a11y.atspi.Registry";
constexpr const char* toolkitName = "ui";
// Reported as the application's AtspiVersion property; toolkitName below is reported as
// ToolkitName.
constexpr const char* atspiVersion = "2.1";
// The project's version, from the build (host/linux/CMakeLists.txt).
constexpr const char* toolkitVersion = UI_TOOLKIT_VERSION;

// Values from atspi-constants.h (AtspiRole, AtspiStateType, AtspiCoordType, AtspiComponentLayer,
// AtspiTextBoundaryType, AtspiTextGranularity).
constexpr std::uint32_t roleApplication = 75;
// These are the only roles reported: application for the root object, frame for the Window node,
// heading for headings, and label for text and for any other role.
constexpr std::uint32_t roleFrame = 23;
constexpr std::uint32_t roleHeading = 83;
constexpr std::uint32_t roleLabel = 29;

// Each value is a bit number in the two-word state set: states() sets bit value % 32 of word value
// / 32, so every state listed here lands in the first word.
enum class State : std::uint32_t {
    Active = 1,
    Enabled = 8,
    Focusable = 11,
    Focused = 12,
    Resizable = 21,
    Sensitive = 24,
    Showing = 25,
    Visible = 30,
};

// The coordinate types that coordinateOrigin accepts; any other value is refused with InvalidArgs.
constexpr std::uint32_t coordScreen = 0;
constexpr std::uint32_t coordWindow = 1;
constexpr std::uint32_t coordParent = 2;

// GetLayer reports the window layer for the Window node and the widget layer for every other node.
constexpr std::uint32_t layerWidget = 3;
constexpr std::uint32_t layerWindow = 7;

// How answerTextPiece cuts a text: single characters, runs from one word start to the next, runs
// from one word end to the next, bare words without blanks, or the whole text as one piece.
enum class TextUnit { Character, WordStart, WordEnd, Word, Whole };

// The D-Bus interfaces the bridge answers. Every target implements Properties and Introspectable,
// and the rest depend on the target's kind and role.
enum class Interface {
    Accessible,
    Application,
    Component,
    Text,
    Cache,
    Properties,
    Introspectable
};

const char* interfaceName(Interface interface)
{
    switch (interface) {
    case Interface::Accessible:
        return "org.a11y.atspi.Accessible";
    case Interface::Application:
        return "org.a11y.atspi.Application";
    case Interface::Component:
        return "org.a11y.atspi.Component";
    case Interface::Text:
        return "org.a11y.atspi.Text";
    case Interface::Cache:
        return "org.a11y.atspi.Cache";
    case Interface::Properties:
        return DBUS_INTERFACE_PROPERTIES;
    case Interface::Introspectable:
        return DBUS_INTERFACE_INTROSPECTABLE;
    }
    // Reached only for a value outside the enumeration, because every listed case returns.
    return "";
}

/// A call the bridge refuses: the error's D-Bus name and its message.
struct BadCall {
    // The D-Bus error name, handed to dbus_message_new_error when handle turns a caught BadCall
    // into an error reply.
    const char* error;
    std::string message;
};

// Answers throw this for arguments they cannot serve, such as a child index out of range or an
// unknown coordinate type.
BadCall invalidArgs(std::string message) { return { DBUS_ERROR_INVALID_ARGS, std::move(message) }; }

// An object reference as AT-SPI sends it, with the "(so)" signature: the owner's bus name and the
// object's path.
struct Reference {
    std::string busName;
    std::string path;
};

// Sent where there is no object: an application's parent before the desktop is known, or a point
// that no child holds.
const Reference nullReference { "", nullPath };

// For example, id 42 gives "/org/a11y/atspi/accessible/42"; nodeAt reads such a path back to the
// node's index.
std::string nodePath(ui::SemanticsId id) { return accessiblePrefix + std::to_string(id); }

/// A rectangle in physical pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    /// Callers' points may be anywhere in int32 (or beyond, once moved to another origin): the
    /// sums are taken in 64 bits.
    bool contains(long long px, long long py) const
    {
        // The rectangle is half-open: with x 10 and width 5 it holds 10 to 14 but not 15. The
        // right and bottom edges are summed in 64 bits, so an x close to INT_MAX plus a width
        // cannot wrap.
        return px >= x && py >= y && px < static_cast<long long>(x) + width
            && py < static_cast<long long>(y) + height;
    }
};

/// A distance between two origins, physical pixels: wide enough for the difference of any two
/// int32 coordinates.
struct Offset {
    // A screen origin of (2147483647, 0) negated and then subtracted from a window x of
    // -2147483648 needs more than 32 bits, which is why these fields are long long.
    long long x = 0;
    long long y = 0;
};

/// `value` where int32 can hold it, its nearest end where not.
int saturate(long long value)
{
    // For example, 3000000000 gives INT_MAX, and -3000000000 gives INT_MIN.
    return static_cast<int>(std::clamp<long long>(
        value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int clampToInt(double value)
{
    // Half of INT_MAX, so that physicalRect's right minus left (at most twice this limit,
    // 2147483646) still fits an int. NaN fails the comparison below and so takes the negative
    // limit.
    constexpr double limit = std::numeric_limits<int>::max() / 2;
    if (!(value > -limit))
        return static_cast<int>(-limit);
    return static_cast<int>(std::min(value, limit));
}

/// The physical pixels a logical rectangle touches: its edges scaled and rounded outwards.
/// Scaled edges within a millionth of a pixel of a whole one count as whole.
PixelRect physicalRect(const ui::Rect& rect, double scale)
{
    // The tolerance absorbs rounding in the scaling. For example, a left edge of 0.3333333 at
    // scale 3 scales to 0.9999999, which floors to 1 instead of 0.
    const auto down = [](double value) { return std::floor(value + 1e-6); };
    const auto up = [](double value) { return std::ceil(value - 1e-6); };
    // For example, x 1.25 and width 2 at scale 2 give a left edge of floor(2.5) = 2 and a right
    // edge of ceil(6.5) = 7, so the rectangle is 5 pixels wide.
    const int left = clampToInt(down(rect.x * scale));
    const int top = clampToInt(down(rect.y * scale));
    const int right = clampToInt(up((rect.x + rect.width) * scale));
    const int bottom = clampToInt(up((rect.y + rect.height) * scale));
    // A rectangle with a negative width or height comes out empty rather than negative.
    return { left, top, std::max(0, right - left), std::max(0, bottom - top) };
}

/// Reads the arguments of a call whose signature has been checked already.
class ArgumentReader {
public:
    // Each read takes the current argument and steps past it, so the reads must follow the
    // method's signature in order; handle checks that signature before any answer runs.
    explicit ArgumentReader(DBusMessage& message) { dbus_message_iter_init(&message, &m_iter); }
    std::int32_t int32() { return basic<std::int32_t>(); }
    std::uint32_t uint32() { return basic<std::uint32_t>(); }
    bool boolean() { return basic<dbus_bool_t>() != 0; }
    // The char pointer that libdbus returns points into the message; this copies it into a
    // std::string that the caller owns.
    std::string string() { return basic<const char*>(); }
    // Gives access to the current position, which answerProperties uses to step into Set's variant
    // value.
    DBusMessageIter& iter() { return m_iter; }

private:
    template <typename T> T basic()
    {
        T value {};
        dbus_message_iter_get_basic(&m_iter, &value);
        dbus_message_iter_next(&m_iter);
        return value;
    }
    DBusMessageIter m_iter {};
};

/// A text's characters (code points) and where each starts in its UTF-8 bytes. Ill-formed
/// bytes are replaced first, one U+FFFD for each maximal subpart as the text layer draws them,
/// so that offsets count the characters on the screen.
class CharacterText {
public:
    // The text is made valid first; then each character's first byte offset is recorded by
    // stepping through the text one decoded character at a time.
    explicit CharacterText(const std::string& text)
        : m_text(validUtf8(text))
    {
        for (std::size_t i = 0; i < m_text.size();) {
            m_starts.push_back(i);
            i += ui::decodeUtf8Character(std::string_view(m_text).substr(i)).length;
        }
    }
    int count() const { return static_cast<int>(m_starts.size()); }
    // Offsets are clamped, with start to 0..count and end to start..count, so a reversed range
    // comes out empty and an end past the text stops at it. For example, on five characters
    // slice(2, 99) gives characters 2 to 4, and slice(3, 1) gives "". Index count maps to the byte
    // size of the text.
    std::string slice(int start, int end) const
    {
        start = std::clamp(start, 0, count());
        end = std::clamp(end, start, count());
        const auto byte = [this](int index) {
            return index < count() ? m_starts[static_cast<std::size_t>(index)] : m_text.size();
        };
        return m_text.substr(byte(start), byte(end) - byte(start));
    }
    // Out-of-range offsets give 0; otherwise the one-character slice is decoded again to get its
    // code point.
    char32_t at(int index) const
    {
        if (index < 0 || index >= count())
            return 0;
        return ui::decodeUtf8Character(slice(index, index + 1)).codePoint;
    }
    // These are the blanks that separate words: space, tab, newline, carriage return, no-break
    // space and ideographic space.
    bool isSpace(int index) const
    {
        const char32_t c = at(index);
        return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0xA0 || c == 0x3000;
    }

    /// The pieces a unit cuts the text into, in order and covering it (words alone: the words,
    /// without the blanks between them).
    std::vector<std::pair<int, int>> pieces(TextUnit unit) const
    {
        std::vector<std::pair<int, int>> result;
        const int n = count();
        // The whole text is one piece, (0, 0) when the text is empty.
        if (unit == TextUnit::Whole) {
            result.emplace_back(0, n);
            return result;
        }
        if (unit == TextUnit::Character) {
            for (int i = 0; i < n; ++i)
                result.emplace_back(i, i + 1);
            return result;
        }
        // Words are maximal runs of non-blanks. For "ab cd " (6 characters) they are (0, 2) and
        // (3, 5).
        std::vector<std::pair<int, int>> words;
        for (int i = 0; i < n;) {
            if (isSpace(i)) {
                ++i;
                continue;
            }
            int end = i;
            while (end < n && !isSpace(end))
                ++end;
            words.emplace_back(i, end);
            i = end;
        }
        if (unit == TextUnit::Word)
            return words;
        // Word starts: each piece runs from a word's start to the next one's; word ends: from
        // a word's end to the next one's. Blanks before the first start (or after the last end)
        // join the first (or last) piece.
        std::vector<int> cuts { 0 };
        // For "ab cd ", word starts give cuts 0, 3, 6 and so the pieces (0, 3) and (3, 6); word
        // ends give cuts 0, 2, 5, 6 and so the pieces (0, 2), (2, 5) and (5, 6).
        for (const auto& [start, end] : words) {
            const int cut = unit == TextUnit::WordStart ? start : end;
            // "Greater than the last cut" drops a first word that starts at 0, and "less than n"
            // keeps n from being added twice when the text ends in a word.
            if (cut > cuts.back() && cut < n)
                cuts.push_back(cut);
        }
        cuts.push_back(n);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            // Skips empty pieces: an empty text gives the cuts {0, 0} and no piece at all.
            if (cuts[i + 1] > cuts[i])
                result.emplace_back(cuts[i], cuts[i + 1]);
        }
        return result;
    }

private:
    // The text after replacement; m_starts holds the ascending byte offset where each of its
    // characters begins, one entry per character.
    std::string m_text;
    std::vector<std::size_t> m_starts;
};

} // namespace

/// One object as AT-SPI sees it: the application, a node of the tree, or the cache.
class AccessibilityBridge::Target {
public:
    // Application objects answer at the root path, Node objects at a node's path, and Cache
    // objects at the cache path. Only a Node uses m_node, its index in the tree's vector of nodes.
    enum class Kind { Application, Node, Cache };

    // handle makes one Target per call, over the window's tree as it is at that moment, so the
    // Target never outlives the call it answers.
    Target(const AccessibleWindow& window, std::string busName, Reference desktop,
        std::int32_t applicationId, Kind kind, std::size_t node)
        : m_window(window)
        , m_busName(std::move(busName))
        , m_desktop(std::move(desktop))
        , m_applicationId(applicationId)
        , m_kind(kind)
        , m_node(node)
    {
    }

    Kind kind() const { return m_kind; }
    const AccessibleWindow& window() const { return m_window; }
    std::int32_t applicationId() const { return m_applicationId; }
    const std::string& busName() const { return m_busName; }

    // The index is not checked: it is valid only for Node targets, whose index nodeAt found in the
    // current tree.
    const ui::SemanticsNode& node() const { return m_window.semantics->nodes()[m_node]; }
    const std::vector<ui::SemanticsNode>& nodes() const { return m_window.semantics->nodes(); }

    // The Window node has no Text interface; headings and texts offer their name through Text.
    std::vector<Interface> interfaces() const
    {
        switch (m_kind) {
        case Kind::Application:
            return { Interface::Accessible, Interface::Application };
        case Kind::Cache:
            return { Interface::Cache };
        case Kind::Node:
            break;
        }
        if (node().role == ui::SemanticsRole::Window)
            return { Interface::Accessible, Interface::Component };
        return { Interface::Accessible, Interface::Component, Interface::Text };
    }
    bool implements(Interface interface) const
    {
        // Every target answers Properties and Introspectable, even those whose interfaces() does
        // not list them.
        if (interface == Interface::Properties || interface == Interface::Introspectable)
            return true;
        for (const Interface own : interfaces()) {
            if (own == interface)
                return true;
        }
        return false;
    }

    Reference self() const
    {
        // The application is the root path; the Cache kind also falls through to node() here, so
        // self is meaningful only for Application and Node targets.
        if (m_kind == Kind::Application)
            return { m_busName, rootPath };
        return { m_busName, nodePath(node().id) };
    }
    Reference reference(std::size_t index) const
    {
        return { m_busName, nodePath(nodes()[index].id) };
    }
    Reference application() const { return { m_busName, rootPath }; }

    Reference parent() const
    {
        // The desktop reference comes from the reply to Embed; until that reply has been stored,
        // the application has the null reference as its parent.
        if (m_kind == Kind::Application)
            return m_desktop.path.empty() ? nullReference : m_desktop;
        // The tree's root node hangs under the application.
        if (node().parent == ui::SemanticsNode::noParent)
            return application();
        return reference(node().parent);
    }
    std::vector<Reference> children() const
    {
        std::vector<Reference> result;
        // The application's only child is the tree's first node, index 0, and it has none while
        // there is no tree or the tree is empty.
        if (m_kind == Kind::Application) {
            if (m_window.semantics && !nodes().empty())
                result.push_back(reference(0));
            return result;
        }
        for (const std::size_t child : node().children)
            result.push_back(reference(child));
        return result;
    }
    // -1 for the application. The tree's root is at 0, being the application's only child. Any
    // other node gets its position among its parent's children, or -1 if it is not listed there.
    int indexInParent() const
    {
        if (m_kind == Kind::Application)
            return -1;
        if (node().parent == ui::SemanticsNode::noParent)
            return 0;
        const auto& siblings = nodes()[node().parent].children;
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i] == m_node)
                return static_cast<int>(i);
        }
        return -1;
    }

    std::string name() const
    {
        return m_kind == Kind::Application ? m_window.applicationName : node().name;
    }
    std::uint32_t role() const
    {
        if (m_kind == Kind::Application)
            return roleApplication;
        switch (node().role) {
        case ui::SemanticsRole::Window:
            return roleFrame;
        case ui::SemanticsRole::Heading:
            return roleHeading;
        case ui::SemanticsRole::Text:
            return roleLabel;
        }
        return roleLabel;
    }
    const char* roleName() const
    {
        switch (role()) {
        case roleApplication:
            return "application";
        case roleFrame:
            return "frame";
        case roleHeading:
            return "heading";
        default:
            return "label";
        }
    }
    // The application has no states. Every node is enabled, sensitive, showing and visible; the
    // Window node is also resizable, and active while the window is. For example, a focused text
    // sets bits 8, 11, 12, 24, 25 and 30 of the first word.
    std::array<std::uint32_t, 2> states() const
    {
        std::array<std::uint32_t, 2> words {};
        const auto add = [&words](State state) {
            const auto bit = static_cast<std::uint32_t>(state);
            words[bit / 32] |= 1u << (bit % 32);
        };
        if (m_kind == Kind::Application)
            return words;
        for (const State state :
            { State::Enabled, State::Sensitive, State::Showing, State::Visible })
            add(state);
        if (node().role == ui::SemanticsRole::Window) {
            add(State::Resizable);
            if (m_window.active)
                add(State::Active);
        }
        if (node().flags.focusable)
            add(State::Focusable);
        if (node().flags.focused)
            add(State::Focused);
        return words;
    }
    // Only a heading with a level above 0 has an attribute. For example, level 2 gives {"level":
    // "2"}; a heading at level 0 has none.
    std::vector<std::pair<std::string, std::string>> attributes() const
    {
        if (m_kind == Kind::Node && node().role == ui::SemanticsRole::Heading
            && node().headingLevel > 0)
            return { { "level", std::to_string(node().headingLevel) } };
        return {};
    }

    /// The node's rectangle in the window, physical pixels.
    PixelRect windowRect(std::size_t index) const
    {
        return physicalRect(nodes()[index].rect, m_window.scale);
    }
    ScreenPoint origin() const
    {
        // The callback may be missing or may have no answer, and in both cases the window is taken
        // to be at (0, 0) on the screen.
        const auto origin = m_window.screenOrigin ? m_window.screenOrigin() : std::nullopt;
        return origin.value_or(ScreenPoint {});
    }
    /// Where `coordType` puts (0, 0), in window coordinates.
    Offset coordinateOrigin(std::uint32_t coordType) const
    {
        // Extents subtract this offset. For the screen it is the negated window origin, so with
        // the window at screen (100, 50), a node at window x 10 is at screen x 10 - (-100) = 110.
        switch (coordType) {
        case coordWindow:
            return {};
        case coordScreen: {
            const auto screen = origin();
            return { -static_cast<long long>(screen.x), -static_cast<long long>(screen.y) };
        }
        case coordParent:
            // The window's parent is the application, which has no extents: the screen's.
            if (node().parent == ui::SemanticsNode::noParent)
                return coordinateOrigin(coordScreen);
            {
                // Parent coordinates are measured from the parent node's top left corner in the
                // window.
                const auto parentRect = windowRect(node().parent);
                return { parentRect.x, parentRect.y };
            }
        // The BadCall thrown here reaches handle, which replies with InvalidArgs; every answer
        // that takes a coordinate type therefore refuses unknown types.
        default:
            throw invalidArgs("unknown coordinate type " + std::to_string(coordType)
                + ": 0 (screen), 1 (window) and 2 (parent) are known");
        }
    }
    PixelRect extents(std::uint32_t coordType, std::size_t index) const
    {
        const auto zero = coordinateOrigin(coordType);
        auto rect = windowRect(index);
        // The subtraction is done in 64 bits and then saturated, so a far-off screen origin pins
        // the position at an int limit instead of wrapping it.
        rect.x = saturate(rect.x - zero.x);
        rect.y = saturate(rect.y - zero.y);
        return rect;
    }
    PixelRect extents(std::uint32_t coordType) const { return extents(coordType, m_node); }

    // A node's Text content is its name, the same string as its Name property.
    const std::string& text() const { return node().name; }

private:
    const AccessibleWindow& m_window;
    std::string m_busName;
    Reference m_desktop;
    std::int32_t m_applicationId;
    Kind m_kind;
    std::size_t m_node;
};

namespace {

using Target = AccessibilityBridge::Target;

// GetExtents wants a single "(iiii)" struct, while GetCharacterExtents and GetRangeExtents want
// four separate int32 values; asStruct chooses between the two shapes.
void writeRect(MessageWriter& out, const PixelRect& rect, bool asStruct)
{
    if (!asStruct) {
        out.int32(rect.x);
        out.int32(rect.y);
        out.int32(rect.width);
        out.int32(rect.height);
        return;
    }
    auto item = out.open(DBUS_TYPE_STRUCT);
    writeRect(item, rect, false);
    out.close(item);
}

// Always writes an "a(so)" array, empty when there are no references.
void writeReferences(MessageWriter& out, const std::vector<Reference>& references)
{
    auto array = out.open(DBUS_TYPE_ARRAY, "(so)");
    for (const auto& reference : references)
        array.reference(reference.busName, reference.path);
    out.close(array);
}

void writeStringMap(MessageWriter& out, const std::vector<std::pair<std::string, std::string>>& map)
{
    auto array = out.open(DBUS_TYPE_ARRAY, "{ss}");
    for (const auto& [key, value] : map) {
        auto entry = array.open(DBUS_TYPE_DICT_ENTRY);
        entry.string(key);
        entry.string(value);
        array.close(entry);
    }
    out.close(array);
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, or "C" if none is. Both
// GetLocale and the Locale property use it.
std::string localeName()
{
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "C";
}

/// The text unit of an AtspiTextBoundaryType (`granularity` false) or AtspiTextGranularity.
TextUnit textUnit(std::uint32_t value, bool granularity)
{
    // Granularity 0 is a character and 1 a word; 2 to 4 all map to the whole text.
    if (granularity) {
        switch (value) {
        case 0:
            return TextUnit::Character;
        case 1:
            return TextUnit::Word;
        case 2:
        case 3:
        case 4:
            return TextUnit::Whole;
        default:
            throw invalidArgs("unknown text granularity " + std::to_string(value));
        }
    }
    // Boundary 0 is a character, 1 a word start and 2 a word end; any other value outside 0 to 6
    // is refused.
    switch (value) {
    case 0:
        return TextUnit::Character;
    case 1:
        return TextUnit::WordStart;
    case 2:
        return TextUnit::WordEnd;
    case 3:
    case 4:
    case 5:
    case 6:
        // One line, one sentence: the page's texts are a line each.
        return TextUnit::Whole;
    default:
        throw invalidArgs("unknown text boundary type " + std::to_string(value));
    }
}

// Whether answerTextPiece returns the piece before the offset's piece, the one at it, or the one
// after it.
enum class Which { Before, At, After };

/// The piece of the unit at the call's offset (or the one before or after it): its text and
/// offsets. An offset outside the text, or between words, has an empty piece.
void answerTextPiece(
    const Target& target, DBusMessage& call, MessageWriter& out, Which which, bool granularity)
{
    ArgumentReader arguments(call);
    const int offset = arguments.int32();
    // Reading the unit here also validates it, so an unknown boundary or granularity is refused
    // before any text is cut.
    const TextUnit unit = textUnit(arguments.uint32(), granularity);
    const CharacterText text(target.text());
    const auto pieces = text.pieces(unit);
    // When no piece is chosen, the answer is an empty string at the offset clamped into the text.
    // For example, on a 5-character text an offset of 9 gives ("", 5, 5).
    int start = std::clamp(offset, 0, text.count());
    int end = start;
    std::size_t at = pieces.size();
    // Finds the piece holding the offset, if there is one. With word pieces (0, 2) and (3, 5) of
    // "ab cd", offset 2 falls between them, so at stays past the end.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (offset >= pieces[i].first && offset < pieces[i].second) {
            at = i;
            break;
        }
    }
    // With word-start pieces (0, 3) and (3, 5) of "ab cd" and offset 4, At gives ("cd", 3, 5),
    // Before gives ("ab ", 0, 3), and After finds no piece, so it gives ("", 4, 4).
    if (which == Which::At && at < pieces.size()) {
        std::tie(start, end) = pieces[at];
    } else if (which == Which::Before) {
        // The last piece that ends at or before the offset (or before the one it is in).
        for (std::size_t i = pieces.size(); i-- > 0;) {
            if (pieces[i].second <= (at < pieces.size() ? pieces[at].first : offset)) {
                std::tie(start, end) = pieces[i];
                break;
            }
        }
    } else if (which == Which::After) {
        // The first piece after the one the offset is in (or that starts after the offset).
        for (const auto& piece : pieces) {
            if (at < pieces.size() ? piece.first >= pieces[at].second : piece.first > offset) {
                std::tie(start, end) = piece;
                break;
            }
        }
    }
    out.string(text.slice(start, end));
    out.int32(start);
    out.int32(end);
}

/// A node's children at `point` (in window coordinates): the first whose extents hold it.
Reference childAt(const Target& target, long long x, long long y)
{
    // Only direct children are searched, in their order, by their window rectangles; a point in
    // none of them gives the null reference.
    for (const std::size_t child : target.node().children) {
        if (target.windowRect(child).contains(x, y))
            return target.reference(child);
    }
    return nullReference;
}

// The in and out signatures are used twice: in handle, the call's signature must equal in, and
// introspection lists both as arguments.
struct Method {
    Interface interface;
    const char* name;
    const char* in;
    const char* out;
    /// Null for the methods the bridge answers itself (properties, introspection).
    void (*answer)(const Target& target, DBusMessage& call, MessageWriter& out);
};

// handle takes the first entry whose name matches and whose interface the target has. So a
// GetAttributes call that names no interface reaches Accessible's entry, which comes before
// Text's.
const Method methods[] = {
    // org.a11y.atspi.Accessible
    { Interface::Accessible, "GetChildAtIndex", "i", "(so)",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            // The signature check in handle has already ensured the single int32 argument.
            const int index = ArgumentReader(call).int32();
            const auto children = target.children();
            if (index < 0 || static_cast<std::size_t>(index) >= children.size())
                throw invalidArgs("no child at index " + std::to_string(index) + " (there are "
                    + std::to_string(children.size()) + ")");
            const auto& child = children[static_cast<std::size_t>(index)];
            out.reference(child.busName, child.path);
        } },
    { Interface::Accessible, "GetChildren", "", "a(so)",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            writeReferences(out, target.children());
        } },
    { Interface::Accessible, "GetIndexInParent", "", "i",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            out.int32(target.indexInParent());
        } },
    { Interface::Accessible, "GetRelationSet", "", "a(ua(so))",
        [](const Target&, DBusMessage&, MessageWriter& out) {
            // There are no relations, so the answer is an empty array of the right type.
            auto relations = out.open(DBUS_TYPE_ARRAY, "(ua(so))");
            out.close(relations);
        } },
    { Interface::Accessible, "GetRole", "", "u",
        [](const Target& target, DBusMessage&, MessageWriter& out) { out.uint32(target.role()); } },
    { Interface::Accessible, "GetRoleName", "", "s",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            out.string(target.roleName());
        } },
    { Interface::Accessible, "GetLocalizedRoleName", "", "s",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            out.string(target.roleName());
        } },
    { Interface::Accessible, "GetState", "", "au",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            // The set is always two words, even for the application, where both are 0.
            auto words = out.open(DBUS_TYPE_ARRAY, "u");
            for (const std::uint32_t word : target.states())
                words.uint32(word);
            out.close(words);
        } },
    { Interface::Accessible, "GetAttributes", "", "a{ss}",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            writeStringMap(out, target.attributes());
        } },
    { Interface::Accessible, "GetApplication", "", "(so)",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            const auto application = target.application();
            out.reference(application.busName, application.path);
        } },
    { Interface::Accessible, "GetInterfaces", "", "as",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            auto names = out.open(DBUS_TYPE_ARRAY, "s");
            for (const Interface interface : target.interfaces())
                names.string(interfaceName(interface));
            out.close(names);
        } },
    // org.a11y.atspi.Application
    { Interface::Application, "GetLocale", "u", "s",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.string(localeName()); } },
    { Interface::Application, "GetApplicationBusAddress", "", "s",
        // No peer-to-peer server: clients stay on the bus.
        [](const Target&, DBusMessage&, MessageWriter& out) { out.string(""); } },
    // org.a11y.atspi.Component
    { Interface::Component, "Contains", "iiu", "b",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            ArgumentReader arguments(call);
            const int x = arguments.int32();
            const int y = arguments.int32();
            // The point is compared with the extents in the same coordinate type; an unknown type
            // throws BadCall before any comparison is made.
            out.boolean(target.extents(arguments.uint32()).contains(x, y));
        } },
    { Interface::Component, "GetAccessibleAtPoint", "iiu", "(so)",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            ArgumentReader arguments(call);
            const int x = arguments.int32();
            const int y = arguments.int32();
            // The point is moved into window coordinates by adding the origin, in 64 bits. For
            // example, with the window at screen (100, 50), screen point (110, 60) becomes window
            // point (10, 10).
            const auto zero = target.coordinateOrigin(arguments.uint32());
            const auto child = childAt(target, x + zero.x, y + zero.y);
            out.reference(child.busName, child.path);
        } },
    { Interface::Component, "GetExtents", "u", "(iiii)",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            writeRect(out, target.extents(ArgumentReader(call).uint32()), true);
        } },
    { Interface::Component, "GetPosition", "u", "ii",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            const auto rect = target.extents(ArgumentReader(call).uint32());
            out.int32(rect.x);
            out.int32(rect.y);
        } },
    { Interface::Component, "GetSize", "", "ii",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            // A size is the same in every coordinate type, so window coordinates are used without
            // reading any argument.
            const auto rect = target.extents(coordWindow);
            out.int32(rect.width);
            out.int32(rect.height);
        } },
    { Interface::Component, "GetLayer", "", "u",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            out.uint32(target.node().role == ui::SemanticsRole::Window ? layerWindow : layerWidget);
        } },
    { Interface::Component, "GetMDIZOrder", "", "n",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            // The Window node is at 0; other nodes answer -1.
            out.int16(target.node().role == ui::SemanticsRole::Window ? 0 : -1);
        } },
    { Interface::Component, "GrabFocus", "", "b",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.boolean(false); } },
    { Interface::Component, "GetAlpha", "", "d",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.real(1.0); } },
    // The window is the user's to move and size; nothing scrolls.
    { Interface::Component, "SetExtents", "iiiiu", "b",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.boolean(false); } },
    { Interface::Component, "SetPosition", "iiu", "b",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.boolean(false); } },
    { Interface::Component, "SetSize", "ii", "b",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.boolean(false); } },
    { Interface::Component, "ScrollTo", "u", "b",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.boolean(false); } },
    { Interface::Component, "ScrollToPoint", "uii", "b",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.boolean(false); } },
    // org.a11y.atspi.Text
    { Interface::Text, "GetText", "ii", "s",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            ArgumentReader arguments(call);
            const int start = arguments.int32();
            const int end = arguments.int32();
            // The text's characters are counted again on each call; nothing is cached between
            // calls.
            const CharacterText text(target.text());
            // An end of -1 means the end of the text.
            out.string(text.slice(start, end < 0 ? text.count() : end));
        } },
    { Interface::Text, "GetCharacterAtOffset", "i", "i",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            const int offset = ArgumentReader(call).int32();
            const CharacterText text(target.text());
            // Answers 0 for offsets outside the text, and otherwise the code point as an int32.
            out.int32(offset >= 0 && offset < text.count() ? static_cast<int>(text.at(offset)) : 0);
        } },
    { Interface::Text, "GetStringAtOffset", "iu", "sii",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            answerTextPiece(target, call, out, Which::At, true);
        } },
    { Interface::Text, "GetTextAtOffset", "iu", "sii",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            answerTextPiece(target, call, out, Which::At, false);
        } },
    { Interface::Text, "GetTextBeforeOffset", "iu", "sii",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            answerTextPiece(target, call, out, Which::Before, false);
        } },
    { Interface::Text, "GetTextAfterOffset", "iu", "sii",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            answerTextPiece(target, call, out, Which::After, false);
        } },
    { Interface::Text, "SetCaretOffset", "i", "b",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.boolean(false); } },
    { Interface::Text, "GetNSelections", "", "i",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.int32(0); } },
    { Interface::Text, "GetSelection", "i", "ii",
        [](const Target&, DBusMessage&, MessageWriter& out) {
            out.int32(0);
            out.int32(0);
        } },
    { Interface::Text, "AddSelection", "ii", "b",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.boolean(false); } },
    { Interface::Text, "RemoveSelection", "i", "b",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.boolean(false); } },
    { Interface::Text, "SetSelection", "iii", "b",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.boolean(false); } },
    { Interface::Text, "GetAttributeValue", "is", "s",
        [](const Target&, DBusMessage&, MessageWriter& out) { out.string(""); } },
    { Interface::Text, "GetAttributes", "i", "a{ss}ii",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            // The offset argument is not read: the answer is one run with no attributes over the
            // whole text, from 0 to the character count.
            writeStringMap(out, {});
            out.int32(0);
            out.int32(CharacterText(target.text()).count());
        } },
    { Interface::Text, "GetAttributeRun", "ib", "a{ss}ii",
        [](const Target& target, DBusMessage&, MessageWriter& out) {
            writeStringMap(out, {});
            out.int32(0);
            out.int32(CharacterText(target.text()).count());
        } },
    { Interface::Text, "GetDefaultAttributes", "", "a{ss}",
        [](const Target&, DBusMessage&, MessageWriter& out) { writeStringMap(out, {}); } },
    { Interface::Text, "GetDefaultAttributeSet", "", "a{ss}",
        [](const Target&, DBusMessage&, MessageWriter& out) { writeStringMap(out, {}); } },
    // The tree knows where each text is, not where each of its characters is: a character, or
    // a range, is somewhere in the text's extents.
    { Interface::Text, "GetCharacterExtents", "iu", "iiii",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            ArgumentReader arguments(call);
            const int offset = arguments.int32();
            // The extents come first, so an unknown coordinate type is refused even when the
            // offset is out of range.
            const auto rect = target.extents(arguments.uint32());
            const bool inside = offset >= 0 && offset < CharacterText(target.text()).count();
            writeRect(out, inside ? rect : PixelRect {}, false);
        } },
    { Interface::Text, "GetRangeExtents", "iiu", "iiii",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            ArgumentReader arguments(call);
            const int start = arguments.int32();
            const int end = arguments.int32();
            const auto rect = target.extents(arguments.uint32());
            // Any non-empty range gets the whole text's extents; an empty or reversed range gets a
            // zero rectangle.
            writeRect(out, start < end ? rect : PixelRect {}, false);
        } },
    { Interface::Text, "GetOffsetAtPoint", "iiu", "i",
        [](const Target& target, DBusMessage& call, MessageWriter& out) {
            ArgumentReader arguments(call);
            const int x = arguments.int32();
            const int y = arguments.int32();
            // Offset 0 for any point inside the text's extents, and -1 outside them.
            out.int32(target.extents(arguments.uint32()).contains(x, y) ? 0 : -1);
        } },
    // org.a11y.atspi.Cache: clients ask each object instead.
    { Interface::Cache, "GetItems", "", "a((so)(so)(so)iiassusau)",
        [](const Target&, DBusMessage&, MessageWriter& out) {
            // The array is empty but typed, so clients that do read it find no items.
            auto items = out.open(DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)");
            out.close(items);
        } },
    { Interface::Properties, "Get", "ss", "v", nullptr },
    { Interface::Properties, "GetAll", "s", "a{sv}", nullptr },
    { Interface::Properties, "Set", "ssv", "", nullptr },
    { Interface::Introspectable, "Introspect", "", "s", nullptr },
};

struct Property {
    Interface interface;
    const char* name;
    const char* signature;
    void (*write)(const Target& target, MessageWriter& out);
};

// GetAll lists an interface's properties in this table's order; Get and Set look a property up by
// interface and name.
const Property properties[] = {
    { Interface::Accessible, "Name", "s",
        [](const Target& target, MessageWriter& out) { out.string(target.name()); } },
    { Interface::Accessible, "Description", "s",
        [](const Target&, MessageWriter& out) { out.string(""); } },
    { Interface::Accessible, "Parent", "(so)",
        [](const Target& target, MessageWriter& out) {
            const auto parent = target.parent();
            out.reference(parent.busName, parent.path);
        } },
    { Interface::Accessible, "ChildCount", "i",
        [](const Target& target, MessageWriter& out) {
            out.int32(static_cast<std::int32_t>(target.children().size()));
        } },
    { Interface::Accessible, "Locale", "s",
        [](const Target&, MessageWriter& out) { out.string(localeName()); } },
    { Interface::Accessible, "AccessibleId", "s",
        [](const Target&, MessageWriter& out) { out.string(""); } },
    { Interface::Accessible, "HelpText", "s",
        [](const Target&, MessageWriter& out) { out.string(""); } },
    { Interface::Application, "ToolkitName", "s",
        [](const Target&, MessageWriter& out) { out.string(toolkitName); } },
    { Interface::Application, "Version", "s",
        [](const Target&, MessageWriter& out) { out.string(toolkitVersion); } },
    { Interface::Application, "AtspiVersion", "s",
        [](const Target&, MessageWriter& out) { out.string(atspiVersion); } },
    { Interface::Application, "Id", "i",
        [](const Target& target, MessageWriter& out) { out.int32(target.applicationId()); } },
    { Interface::Text, "CharacterCount", "i",
        [](const Target& target, MessageWriter& out) {
            // A count of characters, not bytes, so it matches the offsets that the Text methods
            // use.
            out.int32(CharacterText(target.text()).count());
        } },
    { Interface::Text, "CaretOffset", "i",
        [](const Target&, MessageWriter& out) { out.int32(0); } },
};

void writeProperty(MessageWriter& out, const Property& property, const Target& target)
{
    // Every property value goes inside a variant tagged with the property's signature, whether it
    // is sent alone for Get or in a dictionary entry for GetAll.
    auto value = out.open(DBUS_TYPE_VARIANT, property.signature);
    property.write(target, value);
    out.close(value);
}

/// The complete types of a signature, one introspection argument each.
std::vector<std::string> completeTypes(const char* signature)
{
    std::vector<std::string> types;
    // An empty signature has no types, so it gives no arguments in the introspection.
    if (*signature == '\0')
        return types;
    DBusSignatureIter iter;
    dbus_signature_iter_init(&iter, signature);
    do {
        // libdbus returns each complete type as a newly allocated string, which is copied and then
        // released with dbus_free. For example, "a{ss}ii" gives "a{ss}", "i" and "i".
        char* type = dbus_signature_iter_get_signature(&iter);
        types.emplace_back(type);
        dbus_free(type);
    } while (dbus_signature_iter_next(&iter));
    return types;
}

std::string introspection(const Target& target)
{
    // The XML lists the target's own interfaces and then Properties and Introspectable. Each
    // interface's methods and properties come from the two tables, so the XML always matches what
    // handle will answer.
    std::string xml = DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE "<node>\n";
    std::vector<Interface> interfaces = target.interfaces();
    interfaces.push_back(Interface::Properties);
    interfaces.push_back(Interface::Introspectable);
    for (const Interface interface : interfaces) {
        xml += std::string("  <interface name=\"") + interfaceName(interface) + "\">\n";
        for (const auto& method : methods) {
            if (method.interface != interface)
                continue;
            xml += std::string("    <method name=\"") + method.name + "\">\n";
            for (const auto& type : completeTypes(method.in))
                xml += "      <arg direction=\"in\" type=\"" + type + "\"/>\n";
            for (const auto& type : completeTypes(method.out))
                xml += "      <arg direction=\"out\" type=\"" + type + "\"/>\n";
            xml += "    </method>\n";
        }
        for (const auto& property : properties) {
            if (property.interface != interface)
                continue;
            // Only Application.Id is marked readwrite, which matches the one property that
            // answerProperties lets Set change.
            const bool writable
                = interface == Interface::Application && std::strcmp(property.name, "Id") == 0;
            xml += std::string("    <property name=\"") + property.name + "\" type=\""
                + property.signature + "\" access=\"" + (writable ? "readwrite" : "read")
                + "\"/>\n";
        }
        xml += "  </interface>\n";
    }
    xml += "</node>\n";
    return xml;
}

std::optional<Interface> interfaceNamed(const char* name)
{
    // The reverse of interfaceName; a name not in this list gives no interface.
    for (const Interface interface :
        { Interface::Accessible, Interface::Application, Interface::Component, Interface::Text,
            Interface::Cache, Interface::Properties, Interface::Introspectable }) {
        if (std::strcmp(interfaceName(interface), name) == 0)
            return interface;
    }
    return std::nullopt;
}

/// The node index that `path` names, if it names a node of `tree`.
std::optional<std::size_t> nodeAt(const ui::SemanticsTree* tree, std::string_view path)
{
    const std::string_view prefix = accessiblePrefix;
    if (tree == nullptr || path.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view digits = path.substr(prefix.size());
    // Only plain decimal is accepted: no leading zero, and at most 20 digits. This keeps "/007"
    // from naming the same node as "/7".
    if (digits.empty() || digits.size() > 20 || digits[0] == '0')
        return std::nullopt;
    ui::SemanticsId id = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<ui::SemanticsId>(c - '0');
        // The check is id * 10 + digit > max, rearranged so that it cannot overflow itself.
        if (id > (std::numeric_limits<ui::SemanticsId>::max() - digit) / 10)
            return std::nullopt;
        id = id * 10 + digit;
    }
    const auto& nodes = tree->nodes();
    // A linear search of the nodes by id; the first node that matches is taken.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].id == id)
            return i;
    }
    return std::nullopt;
}

std::string describeSignature(const char* signature)
{
    // For example, "iiu" is described as "\"iiu\"", and an empty signature as "no arguments".
    return *signature == '\0' ? "no arguments" : std::string("\"") + signature + "\"";
}

} // namespace

AccessibilityBridge::AccessibilityBridge(BusConnection& bus, const AccessibleWindow& window)
    : m_bus(bus)
    , m_window(window)
{
}

void AccessibilityBridge::embed()
{
    // The call carries this application's unique bus name and root path, and the registry's reply
    // names the desktop that parent() then reports for the application.
    auto call = makeCall(registryName, rootPath, "org.a11y.atspi.Socket", "Embed", true);
    MessageWriter(*call).reference(uniqueName(), rootPath);
    m_bus.call(std::move(call), [this](DBusMessage& reply) {
        // A reply of any other shape leaves the desktop unknown, so the application's parent stays
        // the null reference.
        if (!dbus_message_has_signature(&reply, "(so)"))
            return;
        DBusMessageIter iter;
        DBusMessageIter item;
        dbus_message_iter_init(&reply, &iter);
        dbus_message_iter_recurse(&iter, &item);
        const char* name = nullptr;
        const char* path = nullptr;
        dbus_message_iter_get_basic(&item, &name);
        dbus_message_iter_next(&item);
        dbus_message_iter_get_basic(&item, &path);
        m_desktopName = name;
        m_desktopPath = path;
    });
    // Set at once, not in the reply handler: events and unembed go ahead even before the desktop
    // is known.
    m_embedded = true;
}

void AccessibilityBridge::unembed()
{
    // Skipped unless embed ran and the bus is still connected. The flag is cleared first, so a
    // second call sends nothing more.
    if (!m_embedded || !m_bus.isConnected())
        return;
    m_embedded = false;
    // Not waited for: the registry also lets an application go when its connection closes,
    // and a bus that reads nothing must not hold the window up.
    auto call = makeCall(registryName, rootPath, "org.a11y.atspi.Socket", "Unembed", false);
    dbus_message_set_no_reply(call.get(), TRUE);
    MessageWriter(*call).reference(uniqueName(), rootPath);
    m_bus.send(std::move(call));
}

namespace {

/// An AT-SPI event: its detail, two numbers, a value, and no properties for the cache.
template <typename WriteValue>
Message makeEvent(const std::string& path, const char* interface, const char* member,
    const char* detail, int detail1, int detail2, const char* valueSignature, WriteValue writeValue)
{
    // The signal's body is the detail string, two int32 values, a variant written by writeValue,
    // and an empty "a{sv}" dictionary. If libdbus cannot allocate the signal, std::bad_alloc is
    // thrown.
    Message event(dbus_message_new_signal(path.c_str(), interface, member));
    if (!event)
        throw std::bad_alloc();
    MessageWriter out(*event);
    out.string(detail);
    out.int32(detail1);
    out.int32(detail2);
    auto value = out.open(DBUS_TYPE_VARIANT, valueSignature);
    writeValue(value);
    out.close(value);
    auto cached = out.open(DBUS_TYPE_ARRAY, "{sv}");
    out.close(cached);
    return event;
}

} // namespace

void AccessibilityBridge::activeChanged()
{
    // The tree's first node is taken as the window node, so there is nothing to announce without
    // an embedded bridge and a non-empty tree.
    if (!m_embedded || !m_window.semantics || m_window.semantics->nodes().empty())
        return;
    const auto& window = m_window.semantics->nodes().front();
    const std::string path = nodePath(window.id);
    const bool active = m_window.active;
    // Two signals are sent: Window Activate or Deactivate carrying the window's name, then Object
    // StateChanged "active" with 1 or 0 as its first number.
    m_bus.send(makeEvent(path, "org.a11y.atspi.Event.Window", active ? "Activate" : "Deactivate",
        "", 0, 0, "s", [&window](MessageWriter& value) { value.string(window.name); }));
    m_bus.send(makeEvent(path, "org.a11y.atspi.Event.Object", "StateChanged", "active",
        active ? 1 : 0, 0, "i", [](MessageWriter& value) { value.int32(0); }));
}

// Diffs the previous and current trees by SemanticsId. The application's child (the root node) is
// compared first. Then each current node that also existed before is checked for a changed name
// and for children that went or came. A node that is new is announced by its parent's diff only.
void AccessibilityBridge::semanticsChanged(const ui::SemanticsTree* previous)
{
    if (!m_embedded)
        return;
    const ui::SemanticsTree* current = m_window.semantics.get();
    // With no index, the list is the application's only child, the root node's id; with an index,
    // it is that node's children's ids.
    const auto idsOf = [](const ui::SemanticsTree* tree, std::optional<std::size_t> index) {
        std::vector<ui::SemanticsId> ids;
        if (tree == nullptr || tree->nodes().empty())
            return ids;
        if (!index) {
            ids.push_back(tree->nodes().front().id);
            return ids;
        }
        for (const std::size_t child : tree->nodes()[*index].children)
            ids.push_back(tree->nodes()[child].id);
        return ids;
    };
    // A linear scan that keeps the last node with the id.
    const auto indexIn = [](const ui::SemanticsTree* tree, ui::SemanticsId id) {
        std::optional<std::size_t> index;
        if (tree == nullptr)
            return index;
        for (std::size_t i = 0; i < tree->nodes().size(); ++i) {
            if (tree->nodes()[i].id == id)
                index = i;
        }
        return index;
    };
    // Children that went and came, for the application and each node of the new tree.
    const auto announceChildren
        = [&](const std::string& path, const std::vector<ui::SemanticsId>& before,
              const std::vector<ui::SemanticsId>& after) {
              // Removals carry their index in the old list and additions their index in the new
              // one. For example, children [3, 4] becoming [4, 5] send remove 3 at index 0, then
              // add 5 at index 1.
              for (std::size_t i = 0; i < before.size(); ++i) {
                  if (std::find(after.begin(), after.end(), before[i]) != after.end())
                      continue;
                  const std::string child = nodePath(before[i]);
                  m_bus.send(makeEvent(path, "org.a11y.atspi.Event.Object", "ChildrenChanged",
                      "remove", static_cast<int>(i), 0, "(so)",
                      [&](MessageWriter& value) { value.reference(uniqueName(), child); }));
              }
              for (std::size_t i = 0; i < after.size(); ++i) {
                  if (std::find(before.begin(), before.end(), after[i]) != before.end())
                      continue;
                  const std::string child = nodePath(after[i]);
                  m_bus.send(makeEvent(path, "org.a11y.atspi.Event.Object", "ChildrenChanged",
                      "add", static_cast<int>(i), 0, "(so)",
                      [&](MessageWriter& value) { value.reference(uniqueName(), child); }));
              }
          };
    announceChildren(rootPath, idsOf(previous, std::nullopt), idsOf(current, std::nullopt));
    // Without a current tree, the only change to announce is the removal of the application's
    // child.
    if (current == nullptr)
        return;
    for (std::size_t i = 0; i < current->nodes().size(); ++i) {
        const auto& node = current->nodes()[i];
        const auto old = indexIn(previous, node.id);
        if (!old)
            continue;
        const std::string path = nodePath(node.id);
        // old was found in previous, so previous cannot be null here.
        if (previous->nodes()[*old].name != node.name) {
            m_bus.send(
                makeEvent(path, "org.a11y.atspi.Event.Object", "PropertyChange", "accessible-name",
                    0, 0, "s", [&node](MessageWriter& value) { value.string(node.name); }));
        }
        announceChildren(path, idsOf(previous, old), idsOf(current, i));
    }
}

// Returns false only for messages that are not method calls. Every method call gets an answer: an
// object, interface, method or signature that does not match gets an error reply, and a BadCall
// from an answer becomes one too. The return value is then true.
bool AccessibilityBridge::handle(DBusMessage& message)
{
    if (dbus_message_get_type(&message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return false;
    const char* path = dbus_message_get_path(&message);
    const char* interface = dbus_message_get_interface(&message);
    const char* member = dbus_message_get_member(&message);
    // A caller that asked for no reply gets none, but the call still counts as handled.
    const auto reply = [&](Message answer) {
        if (!answer)
            throw std::bad_alloc();
        if (!dbus_message_get_no_reply(&message))
            m_bus.send(std::move(answer));
        return true;
    };
    const auto fail = [&](const char* error, const std::string& text) {
        // The error text may quote the caller's path, member or interface, so it goes through
        // validUtf8 before libdbus sees it.
        return reply(Message(dbus_message_new_error(&message, error, validUtf8(text).c_str())));
    };
    if (path == nullptr || member == nullptr)
        return fail(DBUS_ERROR_INVALID_ARGS, "a method call needs a path and a member");

    std::optional<Target> target;
    const std::string_view pathView = path;
    const ui::SemanticsTree* tree = m_window.semantics.get();
    // Both parts stay empty until the reply to Embed arrives, and then parent() gives the null
    // reference.
    const Reference desktop { m_desktopName, m_desktopPath };
    if (pathView == rootPath) {
        target.emplace(
            m_window, uniqueName(), desktop, m_applicationId, Target::Kind::Application, 0);
    } else if (pathView == cachePath) {
        target.emplace(m_window, uniqueName(), desktop, m_applicationId, Target::Kind::Cache, 0);
    } else if (const auto node = nodeAt(tree, pathView)) {
        target.emplace(m_window, uniqueName(), desktop, m_applicationId, Target::Kind::Node, *node);
    }
    if (!target)
        return fail(DBUS_ERROR_UNKNOWN_OBJECT, std::string("no object at ") + path);

    // The interface may be left out: then the member is looked for in each the object has.
    const Method* method = nullptr;
    // A named interface must be known and implemented by this object; a call that names none is
    // matched against every interface the object has.
    if (interface != nullptr) {
        const auto known = interfaceNamed(interface);
        if (!known || !target->implements(*known))
            return fail(DBUS_ERROR_UNKNOWN_INTERFACE,
                std::string("the object at ") + path + " has no interface " + interface);
    }
    for (const auto& candidate : methods) {
        // The first match in table order wins, which settles names that two interfaces share when
        // no interface is named.
        if (std::strcmp(candidate.name, member) != 0 || !target->implements(candidate.interface))
            continue;
        if (interface != nullptr && std::strcmp(interfaceName(candidate.interface), interface) != 0)
            continue;
        method = &candidate;
        break;
    }
    if (method == nullptr)
        return fail(DBUS_ERROR_UNKNOWN_METHOD,
            std::string("the object at ") + path + " has no method " + member);
    // An exact signature match, so that ArgumentReader can read the arguments without checking
    // their types.
    if (!dbus_message_has_signature(&message, method->in)) {
        return fail(DBUS_ERROR_INVALID_ARGS,
            std::string(interfaceName(method->interface)) + "." + method->name + " takes "
                + describeSignature(method->in) + ", not "
                + describeSignature(dbus_message_get_signature(&message)));
    }

    // The reply is made before the answer runs; if a BadCall is thrown, this half-written reply is
    // dropped and an error goes in its place.
    Message answer(dbus_message_new_method_return(&message));
    if (!answer)
        throw std::bad_alloc();
    MessageWriter out(*answer);
    // Only BadCall is turned into an error reply; any other exception, such as std::bad_alloc,
    // leaves handle.
    try {
        if (method->answer != nullptr) {
            method->answer(*target, message, out);
        } else if (method->interface == Interface::Introspectable) {
            out.string(introspection(*target));
        } else {
            answerProperties(*target, message, method->name, out);
        }
    } catch (const BadCall& bad) {
        return fail(bad.error, bad.message);
    }
    return reply(std::move(answer));
}

// The first argument of Get, GetAll and Set names the interface, which the target must implement.
// GetAll needs nothing more, while Get and Set also read a property name.
void AccessibilityBridge::answerProperties(
    const Target& target, DBusMessage& call, const char* member, MessageWriter& out)
{
    ArgumentReader arguments(call);
    const std::string interface = arguments.string();
    const auto known = interfaceNamed(interface.c_str());
    if (!known || !target.implements(*known))
        throw invalidArgs("the object has no interface \"" + interface + "\"");
    if (std::strcmp(member, "GetAll") == 0) {
        // Interfaces that have no properties, such as Component, give an empty dictionary.
        auto all = out.open(DBUS_TYPE_ARRAY, "{sv}");
        for (const auto& property : properties) {
            if (property.interface != *known)
                continue;
            auto entry = all.open(DBUS_TYPE_DICT_ENTRY);
            entry.string(property.name);
            writeProperty(entry, property, target);
            all.close(entry);
        }
        out.close(all);
        return;
    }
    const std::string name = arguments.string();
    const Property* found = nullptr;
    // Names are unique within an interface in the table, so at most one entry matches.
    for (const auto& property : properties) {
        if (property.interface == *known && name == property.name)
            found = &property;
    }
    if (found == nullptr)
        throw BadCall { DBUS_ERROR_UNKNOWN_PROPERTY,
            interface + " has no property \"" + name + "\"" };
    if (std::strcmp(member, "Get") == 0) {
        writeProperty(out, *found, target);
        return;
    }
    // Set: the registry numbers the application when it embeds it; nothing else is writable.
    if (*known != Interface::Application || name != "Id")
        throw BadCall { DBUS_ERROR_PROPERTY_READ_ONLY, interface + "." + name + " is read-only" };
    DBusMessageIter value;
    // Set's third argument is a variant: its contents are read, and they must be an int32.
    dbus_message_iter_recurse(&arguments.iter(), &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_INT32)
        throw invalidArgs(interface + ".Id is an int32 (\"i\")");
    dbus_int32_t id = 0;
    dbus_message_iter_get_basic(&value, &id);
    // Stored and then reported by the Id property; nothing is sent on the bus when it changes.
    m_applicationId = id;
}

} // namespace host
