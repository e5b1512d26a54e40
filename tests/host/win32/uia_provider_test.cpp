// The Win32 window's UI Automation provider in this process: the elements and rectangles it
// gives at two DPIs, the thread it answers on, a changed tree, and its end with the window.
#include "app/app.h"
#include "host/win32/text_encoding.h"
#include "host/win32/uia_provider.h"
#include "host/win32/win32_window.h"
#include "tests/host/win32/uia_client.h"
#include "ui/view/semantics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using host::uia::ComRef;
using Fragment = ComRef<IRawElementProviderFragment>;

// Returns null both when object is null and when it does not support Interface, so callers can
// pass on the result of an earlier lookup without checking it first.
template <typename Interface> ComRef<Interface> queryInterface(IUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(__uuidof(Interface), &result)))
        return nullptr;
    return ComRef<Interface>(static_cast<Interface*>(result));
}

/// The COM identity of an element.
IUnknown* identityOf(IUnknown* object)
{
    // Asking for IUnknown gives the one pointer COM uses as an object's identity, so two interface
    // pointers to the same element compare equal here. A null object gives null, which the
    // relation checks use for "no element".
    const ComRef<IUnknown> identity = queryInterface<IUnknown>(object);
    return identity.get();
}

/// A VARIANT cleared when it goes.
struct Variant {
    // VariantInit makes the value VT_EMPTY, so a call that fails without writing leaves something
    // VariantClear can clear and a test can read as empty.
    Variant() { VariantInit(&value); }
    ~Variant() { VariantClear(&value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT value;
};

// A direction with no element still answers S_OK with null, so the result is an empty Fragment
// rather than a failure.
Fragment navigate(IRawElementProviderFragment* element, NavigateDirection direction)
{
    IRawElementProviderFragment* found = nullptr;
    EXPECT_EQ(element->Navigate(direction, &found), S_OK);
    return Fragment(found);
}

/// The elements in reading order, as first child and next sibling reach them.
void collect(Fragment element, std::vector<Fragment>& elements)
{
    // The first child is fetched before element is moved into the vector, because moving it
    // empties the handle. For the same reason the next sibling is fetched before child is passed
    // down. The order is depth first, parent before children: a root with children A and B, where
    // A has child C, gives root, A, C, B. checkElements pairs elements[i] with nodes[i], so this
    // order must match the order the tree keeps its nodes in.
    Fragment child = navigate(element.get(), NavigateDirection_FirstChild);
    elements.push_back(std::move(element));
    while (child) {
        Fragment next = navigate(child.get(), NavigateDirection_NextSibling);
        collect(std::move(child), elements);
        child = std::move(next);
    }
}

std::vector<Fragment> elementsOf(host::Win32Window& window)
{
    // A window with no root gives an empty vector, which the size checks then report against the
    // tree's dump.
    const ComRef<IRawElementProviderSimple> root = window.accessibility().root();
    std::vector<Fragment> elements;
    if (root)
        collect(queryInterface<IRawElementProviderFragment>(root.get()), elements);
    return elements;
}

/// A property of an element, as a value of the type UI Automation gives it in.
struct Property {
    // Only the VARIANT types the provider uses are kept. Any other type keeps just its tag, so
    // comparing with Property {} checks for VT_EMPTY.
    VARTYPE type = VT_EMPTY;
    int number = 0;
    std::wstring text;
    bool operator==(const Property&) const = default;
};

Property propertyOf(IUnknown* element, PROPERTYID property)
{
    const auto simple = queryInterface<IRawElementProviderSimple>(element);
    Variant value;
    EXPECT_EQ(simple->GetPropertyValue(property, &value.value), S_OK);
    Property result { V_VT(&value.value), 0, {} };
    // VARIANT_TRUE is -1, so a VT_BOOL is stored as 0 or 1 to compare equal with boolean(true).
    if (V_VT(&value.value) == VT_I4)
        result.number = V_I4(&value.value);
    else if (V_VT(&value.value) == VT_BOOL)
        result.number = V_BOOL(&value.value) != VARIANT_FALSE;
    else if (V_VT(&value.value) == VT_BSTR)
        result.text = V_BSTR(&value.value);
    return result;
}

// These build expected values in the same shape propertyOf gives. text converts UTF-8 to UTF-16,
// so names such as the Cyrillic caption compare exactly.
Property integer(int value) { return { VT_I4, value, {} }; }
Property boolean(bool value) { return { VT_BOOL, value, {} }; }
Property text(const std::string& value) { return { VT_BSTR, 0, host::toUtf16(value) }; }

std::vector<int> runtimeIdOf(IRawElementProviderFragment* element)
{
    SAFEARRAY* array = nullptr;
    EXPECT_EQ(element->GetRuntimeId(&array), S_OK);
    std::vector<int> parts;
    if (array == nullptr)
        return parts;
    // The bounds start as lower 0 and upper -1, so if SafeArrayGetLBound or SafeArrayGetUBound
    // writes nothing the loop does not run.
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        int part = 0;
        SafeArrayGetElement(array, &i, &part);
        parts.push_back(part);
    }
    // The caller owns the array GetRuntimeId returns, so it is destroyed once its ints are copied
    // out.
    SafeArrayDestroy(array);
    return parts;
}

struct ScreenRect {
    // UiaRect holds doubles, and they are kept as doubles so bounds compare exactly against values
    // computed the same way.
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ScreenRect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ScreenRect& rect)
{
    // gtest uses this to print both rectangles when an EXPECT_EQ on bounds fails.
    return out << "[" << rect.left << "," << rect.top << " " << rect.width << "x" << rect.height
               << "]";
}

ScreenRect boundsOf(IRawElementProviderFragment* element)
{
    UiaRect rect {};
    EXPECT_EQ(element->get_BoundingRectangle(&rect), S_OK);
    return { rect.left, rect.top, rect.width, rect.height };
}

/// Where `logical` shows on the screen: the client origin plus the rectangle times the scale,
/// rounded outward (allowing for the rounding error of a logical size that is a physical one
/// divided by the scale).
ScreenRect expectedBounds(HWND window, const ui::Rect& logical, double scale)
{
    POINT origin {};
    ClientToScreen(window, &origin);
    // The epsilons undo rounding error before rounding outward. At scale 1.75 with a client 907
    // wide, the logical right edge is 907 / 1.75 = 518.2857…. Multiplied back it comes out a
    // little above 907, and ceil alone would give 908. Subtracting 1e-6 first gives 907. Likewise
    // floor of 4.9999999 plus 1e-6 gives 5, not 4.
    const double left = std::floor(logical.left() * scale + 1e-6);
    const double top = std::floor(logical.top() * scale + 1e-6);
    const double right = std::ceil(logical.right() * scale - 1e-6);
    const double bottom = std::ceil(logical.bottom() * scale - 1e-6);
    return { origin.x + left, origin.y + top, right - left, bottom - top };
}

ScreenRect clientAreaOnScreen(HWND window)
{
    // GetClientRect's left and top are always 0, so right and bottom are the client's width and
    // height.
    RECT client {};
    GetClientRect(window, &client);
    POINT origin {};
    ClientToScreen(window, &origin);
    return { static_cast<double>(origin.x), static_cast<double>(origin.y),
        static_cast<double>(client.right), static_cast<double>(client.bottom) };
}

int expectedControlType(ui::SemanticsRole role)
{
    // Only the Window role maps to the window control type. Every other role, Heading included, is
    // expected to be text.
    return role == ui::SemanticsRole::Window ? host::uia::windowControlType
                                             : host::uia::textControlType;
}

int expectedHeadingLevel(const ui::SemanticsNode& node)
{
    // A heading of level n maps to headingLevel1 + n - 1, so level 1 gives headingLevel1 itself.
    // Non-headings give headingLevelNone.
    return node.role == ui::SemanticsRole::Heading
        ? host::uia::headingLevel1 + node.headingLevel - 1
        : host::uia::headingLevelNone;
}

/// Handles this thread's messages until `done` is set.
void handleMessagesUntil(const std::atomic<bool>& done)
{
    // The wait returns after at most 10 ms even with no input, so done is checked often. Each pass
    // drains every queued message before checking again.
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

/// Runs `work` on another thread while this one handles the window's messages, until it ends.
void runOnAnotherThread(const std::function<void()>& work)
{
    // Calls into the provider are answered on the thread that owns the window. So this thread must
    // keep handling messages while work runs, or work would wait forever.
    std::atomic<bool> finished = false;
    std::thread other([&] {
        work();
        finished = true;
    });
    handleMessagesUntil(finished);
    other.join();
}

/// Checks every element against the window's semantics tree at `scale`: the walk's order and
/// shape, each property, the rectangles, and that runtime ids stay those in `runtimeIds`.
void checkElements(host::Win32Window& window, double scale,
    std::map<ui::SemanticsId, std::vector<int>>& runtimeIds)
{
    // ASSERT in a void helper returns from this function only. The caller's loop goes on to the
    // next case.
    const auto tree = window.binding().semantics();
    ASSERT_TRUE(tree);
    const std::vector<ui::SemanticsNode>& nodes = tree->nodes();
    const std::vector<Fragment> elements = elementsOf(window);
    ASSERT_EQ(elements.size(), nodes.size()) << tree->dump();
    const HWND handle = window.handle();

    // The tree is the one for the window as it is now.
    RECT client {};
    // The root node's rectangle times the scale must equal the client size. This shows the
    // semantics tree was rebuilt for the current size and DPI before its elements are compared.
    GetClientRect(handle, &client);
    EXPECT_NEAR(nodes.front().rect.width * scale, client.right, 1e-6);
    EXPECT_NEAR(nodes.front().rect.height * scale, client.bottom, 1e-6);
    EXPECT_EQ(boundsOf(elements.front().get()), clientAreaOnScreen(handle))
        << "the window's element covers its client area exactly";

    // distinct catches two nodes sharing a runtime id within one check. runtimeIds spans calls:
    // emplace keeps the first id seen for a node id, so every later DPI or size case is compared
    // against it.
    std::set<std::vector<int>> distinct;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ui::SemanticsNode& node = nodes[i];
        IRawElementProviderFragment* element = elements[i].get();
        SCOPED_TRACE("node " + std::to_string(i) + ": " + node.name);
        EXPECT_EQ(propertyOf(element, UIA_NamePropertyId), text(node.name));
        EXPECT_EQ(propertyOf(element, UIA_ControlTypePropertyId),
            integer(expectedControlType(node.role)));
        EXPECT_EQ(
            propertyOf(element, UIA_HeadingLevelPropertyId), integer(expectedHeadingLevel(node)));
        EXPECT_EQ(propertyOf(element, UIA_IsKeyboardFocusablePropertyId), boolean(false));
        EXPECT_EQ(propertyOf(element, UIA_HasKeyboardFocusPropertyId), boolean(false));
        EXPECT_EQ(propertyOf(element, UIA_IsContentElementPropertyId), boolean(true));
        EXPECT_EQ(propertyOf(element, UIA_IsEnabledPropertyId), boolean(true));
        EXPECT_EQ(propertyOf(element, UIA_HelpTextPropertyId), Property {})
            << "a property the tree has nothing for is left to UI Automation";
        EXPECT_EQ(boundsOf(element), expectedBounds(handle, node.rect, scale));

        const std::vector<int> runtimeId = runtimeIdOf(element);
        ASSERT_EQ(runtimeId.size(), 2u);
        EXPECT_EQ(runtimeId[0], host::uia::appendRuntimeId);
        EXPECT_TRUE(distinct.insert(runtimeId).second) << "runtime id shared with another node";
        const auto [known, added] = runtimeIds.emplace(node.id, runtimeId);
        EXPECT_EQ(known->second, runtimeId) << "the runtime id changed";

        // No patterns: nothing on the page is invoked, edited or scrolled.
        const auto simple = queryInterface<IRawElementProviderSimple>(element);
        for (PATTERNID pattern :
            { UIA_InvokePatternId, UIA_ValuePatternId, UIA_TextPatternId, UIA_ScrollPatternId }) {
            // The pointer starts as 1, not null, so a call that leaves it unwritten fails the null
            // check.
            IUnknown* provider = reinterpret_cast<IUnknown*>(1);
            EXPECT_EQ(simple->GetPatternProvider(pattern, &provider), S_OK);
            EXPECT_EQ(provider, nullptr) << "pattern " << pattern;
        }
        // get_HostRawElementProvider hands back an added reference, so a non-null host is released
        // after the check.
        IRawElementProviderSimple* host = nullptr;
        EXPECT_EQ(simple->get_HostRawElementProvider(&host), S_OK);
        EXPECT_EQ(host != nullptr, i == 0) << "only the window's element has the window's host";
        if (host != nullptr)
            host->Release();

        // Every relation leads to the element that stands for the related node.
        const auto identityAt = [&](std::size_t index) {
            // noParent stands for "no node" in every direction, not only for the parent, and maps
            // to a null identity.
            return index == ui::SemanticsNode::noParent ? nullptr
                                                        : identityOf(elements[index].get());
        };
        // The root has no parent, hence no siblings. Its position is 0, and both sibling
        // directions then expect no node.
        const std::vector<std::size_t>* siblings
            = node.parent == ui::SemanticsNode::noParent ? nullptr : &nodes[node.parent].children;
        // position is where node i sits among its parent's children. It gives the expected next
        // and previous sibling; for example, index 1 of [2, 5, 9] expects 2 before and 9 after.
        const std::size_t position = siblings
            ? static_cast<std::size_t>(
                std::find(siblings->begin(), siblings->end(), i) - siblings->begin())
            : 0;
        const struct {
            NavigateDirection direction;
            std::size_t expected;
        } relations[] = {
            { NavigateDirection_Parent, node.parent },
            { NavigateDirection_FirstChild,
                node.children.empty() ? ui::SemanticsNode::noParent : node.children.front() },
            { NavigateDirection_LastChild,
                node.children.empty() ? ui::SemanticsNode::noParent : node.children.back() },
            { NavigateDirection_NextSibling,
                siblings && position + 1 < siblings->size() ? (*siblings)[position + 1]
                                                            : ui::SemanticsNode::noParent },
            { NavigateDirection_PreviousSibling,
                siblings && position > 0 ? (*siblings)[position - 1]
                                         : ui::SemanticsNode::noParent },
        };
        for (const auto& relation : relations) {
            SCOPED_TRACE("direction " + std::to_string(relation.direction));
            const Fragment found = navigate(element, relation.direction);
            EXPECT_EQ(identityOf(found.get()), identityAt(relation.expected));
        }
        // Every element, the root included, must name element 0 as its fragment root.
        IRawElementProviderFragmentRoot* root = nullptr;
        EXPECT_EQ(element->get_FragmentRoot(&root), S_OK);
        EXPECT_EQ(identityOf(root), identityAt(0));
        if (root != nullptr)
            root->Release();

        // The element at the centre of a node with no children is that node's.
        const auto fragmentRoot
            = queryInterface<IRawElementProviderFragmentRoot>(elements.front().get());
        ASSERT_TRUE(fragmentRoot);
        if (node.children.empty()) {
            const ScreenRect bounds = boundsOf(element);
            IRawElementProviderFragment* atCentre = nullptr;
            EXPECT_EQ(fragmentRoot->ElementProviderFromPoint(bounds.left + bounds.width / 2,
                          bounds.top + bounds.height / 2, &atCentre),
                S_OK);
            EXPECT_EQ(identityOf(atCentre), identityAt(i));
            if (atCentre != nullptr)
                atCentre->Release();
        }
        EXPECT_EQ(queryInterface<IRawElementProviderFragmentRoot>(element) != nullptr, i == 0)
            << "only the window's element is the fragment root";
    }

    const auto fragmentRoot
        = queryInterface<IRawElementProviderFragmentRoot>(elements.front().get());
    // As with the pattern providers, starting at 1 makes an unwritten out parameter fail the null
    // check.
    IRawElementProviderFragment* focus = reinterpret_cast<IRawElementProviderFragment*>(1);
    EXPECT_EQ(fragmentRoot->GetFocus(&focus), S_OK);
    EXPECT_EQ(focus, nullptr) << "nothing below the window has the focus";
    const ScreenRect area = clientAreaOnScreen(handle);
    IRawElementProviderFragment* outside = reinterpret_cast<IRawElementProviderFragment*>(1);
    // The point is 5 pixels right of the client area and 5 above it, so it lies outside every
    // element.
    EXPECT_EQ(
        fragmentRoot->ElementProviderFromPoint(area.left + area.width + 5, area.top - 5, &outside),
        S_OK);
    EXPECT_EQ(outside, nullptr) << "a point beside the window";
}

/// Moves the window and makes its client area `width` × `height` physical pixels.
void placeClient(HWND window, int x, int y, int width, int height)
{
    // The frame as it is (under Wine it keeps the system DPI's metrics whatever the window's).
    RECT frame {};
    // The frame's size minus the client's is what the borders and caption take. Adding it gives
    // the outer size for the wanted client size: a frame 816 wide around a client 800 wide adds
    // 16, so a client of 1001 asks for 1017.
    RECT client {};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    SetWindowPos(window, nullptr, x, y, width + (frame.right - frame.left) - client.right,
        height + (frame.bottom - frame.top) - client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(window, &client);
    // The ASSERTs confirm the client came out at exactly the requested size. The expected bounds
    // depend on it.
    ASSERT_EQ(client.right, width);
    ASSERT_EQ(client.bottom, height);
}

class UiaProviderTest : public ::testing::Test {
protected:
    // The window shows after runUntilIdle, without being activated.
    UiaProviderTest()
        : window(std::make_unique<host::Win32Window>(GetModuleHandleW(nullptr)))
    {
        host::test::exitOnUnhandledException();
        app::main();
        window->runUntilIdle();
        window->show(SW_SHOWNOACTIVATE);
    }

    std::unique_ptr<host::Win32Window> window;
};

TEST_F(UiaProviderTest, ElementsFollowTheTreeAndTheWindowThroughResizesAndDpiChanges)
{
    // The first case has width 0: it changes nothing and checks the window at the DPI it opened
    // with.
    const unsigned initialDpi = GetDpiForWindow(window->handle());
    // At the DPI the window opened with, then as the system would change it (WM_DPICHANGED
    // with a suggested rectangle), moved, and at sizes that do not divide by the scale.
    const struct {
        unsigned dpi;
        int x;
        int y;
        int width;
        int height;
    } cases[] = {
        { initialDpi, 0, 0, 0, 0 },
        { 144, 30, 20, 1200, 700 },
        { 144, 7, 9, 1001, 601 },
        // 907 / 1.75 × 1.75 comes out a little above 907.
        { 168, 12, 14, 907, 506 },
        { 96, 50, 40, 801, 599 },
    };
    std::map<ui::SemanticsId, std::vector<int>> runtimeIds;
    for (const auto& c : cases) {
        SCOPED_TRACE("DPI " + std::to_string(c.dpi) + ", " + std::to_string(c.width) + "x"
            + std::to_string(c.height));
        if (c.width > 0) {
            // WM_DPICHANGED is sent only when the case's DPI differs from the window's current
            // one. So the second 144 case only moves and resizes.
            if (c.dpi
                != static_cast<unsigned>(std::lround(window->binding().metrics().scale * 96))) {
                // AdjustWindowRectExForDpi turns the wanted client rectangle into a window
                // rectangle at the new DPI, as the system's suggested rectangle would be.
                // placeClient then sets the exact client size.
                RECT suggested { c.x, c.y, c.x + c.width, c.y + c.height };
                AdjustWindowRectExForDpi(&suggested, WS_OVERLAPPEDWINDOW, FALSE, 0, c.dpi);
                SendMessageW(window->handle(), WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                    reinterpret_cast<LPARAM>(&suggested));
            }
            placeClient(window->handle(), c.x, c.y, c.width, c.height);
        }
        // The window's scale must equal the one derived from the case's DPI exactly. Otherwise the
        // expected bounds would be computed with a different scale than the provider uses.
        const double scale = host::scaleForDpi(c.dpi);
        ASSERT_EQ(window->binding().metrics().scale, scale);
        checkElements(*window, scale, runtimeIds);
    }
}

TEST_F(UiaProviderTest, CallsFromOtherThreadsAreServedOnTheUiThread)
{
    // root is taken on the UI thread and then called from another thread below.
    const ComRef<IRawElementProviderSimple> root = window->accessibility().root();
    ASSERT_TRUE(root);
    const std::string caption = window->binding().semantics()->root().name;

    // While this thread handles no message, a call from another cannot be answered.
    std::atomic<bool> answered = false;
    Property name;
    // The caller blocks inside GetPropertyValue until the UI thread handles messages.
    std::thread caller([&] {
        name = propertyOf(root.get(), UIA_NamePropertyId);
        answered = true;
    });
    // For 300 ms this thread handles no messages, so the call must not have returned.
    // handleMessagesUntil then serves it.
    Sleep(300);
    EXPECT_FALSE(answered) << "answered without the UI thread";
    handleMessagesUntil(answered);
    caller.join();
    EXPECT_EQ(name, text(caption));

    // A client through the system: WM_GETOBJECT, then calls on the system's threads.
    std::string walked;
    runOnAnotherThread([&] {
        try {
            // An exception's text becomes the walk, so a failure shows up in the comparison below
            // with the reason in it.
            walked = host::test::walkThroughUiAutomation(window->handle());
        } catch (const std::exception& error) {
            walked = error.what();
        }
    });
    EXPECT_EQ(walked, host::test::expectedWalk(*window->binding().semantics()));
}

TEST_F(UiaProviderTest, ANewTreeIsAnsweredFromAndTheElementsOfGoneNodesAreNotAvailable)
{
    const std::vector<Fragment> elements = elementsOf(*window);
    const auto tree = window->binding().semantics();
    ASSERT_EQ(elements.size(), tree->nodes().size()) << tree->dump();
    // In a depth-first, parent-first order the last node is always its parent's last child. That
    // is why popping the parent's children removes exactly this node.
    const ui::SemanticsNode& last = tree->nodes().back();
    ASSERT_NE(last.parent, ui::SemanticsNode::noParent) << tree->dump();
    IRawElementProviderFragment* gone = elements.back().get();
    IRawElementProviderFragment* parentOfGone = elements[last.parent].get();
    const std::vector<int> goneRuntimeId = runtimeIdOf(gone);

    // The last node gone and the window renamed.
    std::vector<ui::SemanticsNode> nodes = tree->nodes();
    // The copy drops the node, its place in the parent's children, and renames the root. Only the
    // copy changes, so tree can be set again afterwards.
    nodes.pop_back();
    nodes[last.parent].children.pop_back();
    nodes.front().name = "Шинэ нэр";
    window->accessibility().setTree(std::make_shared<const ui::SemanticsTree>(nodes));

    Variant name;
    EXPECT_EQ(queryInterface<IRawElementProviderSimple>(gone)->GetPropertyValue(
                  UIA_NamePropertyId, &name.value),
        host::uia::elementNotAvailable);
    // A failed call leaves the VARIANT empty.
    EXPECT_EQ(V_VT(&name.value), VT_EMPTY);
    IRawElementProviderFragment* parent = nullptr;
    EXPECT_EQ(gone->Navigate(NavigateDirection_Parent, &parent), host::uia::elementNotAvailable);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(propertyOf(elements.front().get(), UIA_NamePropertyId), text("Шинэ нэр"));
    const std::vector<std::size_t>& siblings = nodes[last.parent].children;
    // The parent's last child is now the previous sibling of the removed node, or nothing if it
    // was the only child.
    const Fragment lastChild = navigate(parentOfGone, NavigateDirection_LastChild);
    EXPECT_EQ(identityOf(lastChild.get()),
        siblings.empty() ? nullptr : identityOf(elements[siblings.back()].get()));

    // The window's own tree again: the node is back, with an element of its own; the one
    // let go stays unavailable.
    window->accessibility().setTree(tree);
    EXPECT_EQ(queryInterface<IRawElementProviderSimple>(gone)->GetPropertyValue(
                  UIA_NamePropertyId, &name.value),
        host::uia::elementNotAvailable);
    // Restoring the tree gives the node a new element, with a new identity and runtime id, rather
    // than reviving the released one.
    const Fragment back = navigate(parentOfGone, NavigateDirection_LastChild);
    ASSERT_TRUE(back);
    EXPECT_NE(identityOf(back.get()), identityOf(gone));
    EXPECT_EQ(propertyOf(back.get(), UIA_NamePropertyId), text(last.name));
    EXPECT_NE(runtimeIdOf(back.get()), goneRuntimeId);
}

TEST_F(UiaProviderTest, AfterTheWindowIsGoneEveryCallAnswersElementNotAvailable)
{
    const std::vector<Fragment> elements = elementsOf(*window);
    ASSERT_GE(elements.size(), 2u);
    const auto fragmentRoot
        = queryInterface<IRawElementProviderFragmentRoot>(elements.front().get());
    ASSERT_TRUE(fragmentRoot);

    using Call = std::function<HRESULT(IRawElementProviderFragment*)>;
    const struct {
        const char* name;
        Call call;
    } calls[] = {
        { "GetPropertyValue",
            [](IRawElementProviderFragment* element) {
                // Each call gets fresh out parameters. Only its HRESULT is checked.
                Variant value;
                return queryInterface<IRawElementProviderSimple>(element)->GetPropertyValue(
                    UIA_NamePropertyId, &value.value);
            } },
        { "GetPatternProvider",
            [](IRawElementProviderFragment* element) {
                IUnknown* pattern = nullptr;
                return queryInterface<IRawElementProviderSimple>(element)->GetPatternProvider(
                    UIA_InvokePatternId, &pattern);
            } },
        { "get_HostRawElementProvider",
            [](IRawElementProviderFragment* element) {
                IRawElementProviderSimple* host = nullptr;
                return queryInterface<IRawElementProviderSimple>(element)
                    ->get_HostRawElementProvider(&host);
            } },
        { "Navigate",
            [](IRawElementProviderFragment* element) {
                IRawElementProviderFragment* found = nullptr;
                return element->Navigate(NavigateDirection_FirstChild, &found);
            } },
        { "GetRuntimeId",
            [](IRawElementProviderFragment* element) {
                SAFEARRAY* id = nullptr;
                return element->GetRuntimeId(&id);
            } },
        { "get_BoundingRectangle",
            [](IRawElementProviderFragment* element) {
                UiaRect rect {};
                return element->get_BoundingRectangle(&rect);
            } },
        { "GetEmbeddedFragmentRoots",
            [](IRawElementProviderFragment* element) {
                SAFEARRAY* roots = nullptr;
                return element->GetEmbeddedFragmentRoots(&roots);
            } },
        { "SetFocus", [](IRawElementProviderFragment* element) { return element->SetFocus(); } },
        { "get_FragmentRoot",
            [](IRawElementProviderFragment* element) {
                IRawElementProviderFragmentRoot* root = nullptr;
                return element->get_FragmentRoot(&root);
            } },
        { "ElementProviderFromPoint",
            [&](IRawElementProviderFragment*) {
                IRawElementProviderFragment* found = nullptr;
                return fragmentRoot->ElementProviderFromPoint(10, 10, &found);
            } },
        { "GetFocus",
            [&](IRawElementProviderFragment*) {
                IRawElementProviderFragment* found = nullptr;
                return fragmentRoot->GetFocus(&found);
            } },
    };
    // Every call on every element must answer elementNotAvailable, from any thread.
    const auto checkAll = [&](const std::string& when) {
        for (const auto& call : calls) {
            for (std::size_t i = 0; i < elements.size(); ++i) {
                SCOPED_TRACE(when + ": " + call.name + " on element " + std::to_string(i));
                EXPECT_EQ(call.call(elements[i].get()), host::uia::elementNotAvailable);
            }
        }
    };

    // Closed as the user closes it, then the object gone too: the elements, still held by
    // their client, must not reach either.
    SendMessageW(window->handle(), WM_CLOSE, 0, 0);
    // The window handle reads null once WM_CLOSE has destroyed the window.
    ASSERT_EQ(window->handle(), nullptr);
    MSG quit {};
    // This removes a WM_QUIT if one was posted, so it does not remain in this thread's queue once
    // the test ends.
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    // The elements in the vector still hold their references after the window is gone. They must
    // answer from this thread and from another without reaching the window.
    checkAll("window destroyed");
    runOnAnotherThread([&] { checkAll("window destroyed, from another thread"); });
    // Resetting the unique_ptr ends the Win32Window object itself. The held elements are checked
    // again after that.
    window.reset();
    checkAll("window object gone");
    runOnAnotherThread([&] { checkAll("window object gone, from another thread"); });
}

} // namespace
