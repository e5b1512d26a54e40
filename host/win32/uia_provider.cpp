// The window's UI Automation provider: the semantics tree as a fragment of elements, every call
// served on the UI thread.
#include "host/win32/uia_provider.h"

#include "host/win32/text_encoding.h"
#include "ui/view/semantics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace host {
namespace detail {
namespace {

constexpr std::size_t noNode = ui::SemanticsNode::noParent;
/// How long a call from another thread waits for the UI thread (busy with a large frame, say)
/// before it gives up with UIA_E_TIMEOUT.
constexpr UINT callTimeoutMilliseconds = 10000;

class Element;
using ElementRef = uia::ComRef<Element>;
using PropertyValue = std::variant<std::monostate, int, bool, std::wstring>;

/// What a call served on the UI thread hands back: plain values and counted references only,
/// so that the answer to a call its thread gave up waiting for frees itself.
struct Answer {
    PropertyValue value;
    UiaRect rect {};
    ElementRef element;
    uia::ComRef<IRawElementProviderSimple> host;
};

using Work = std::function<HRESULT(Answer&)>;

/// A call from another thread, waiting for the UI thread to run it.
struct PendingCall {
    explicit PendingCall(Work callWork)
        : work(std::move(callWork))
    {
    }

    const Work work;
    Answer answer;
    HRESULT result = uia::elementNotAvailable;
    std::atomic<bool> done { false };
};

} // namespace

/// What the bridge and its elements share. Every element holds it, so it outlives the bridge and
/// the window; what dies with the window is let go on disconnect.
struct UiaState : std::enable_shared_from_this<UiaState> {
    UiaState(HWND handle, std::function<double()> windowScale)
        : window(handle)
        , uiThread(GetCurrentThreadId())
        , scale(std::move(windowScale))
    {
    }

    /// The element of tree->nodes()[index], made on first use: a new reference. UI thread.
    ElementRef elementAt(std::size_t index);

    /// Read on any thread: the window, or null once disconnected.
    std::atomic<HWND> window;
    const DWORD uiThread;

    // The UI thread's alone.
    std::function<double()> scale;
    std::shared_ptr<const ui::SemanticsTree> tree;
    const uia::Api* api = nullptr;
    /// The element of each node handed out, so a node keeps one identity; each holds a reference.
    std::unordered_map<ui::SemanticsId, ElementRef> elements;
    int nextRuntimeNumber = 1;

    // Calls from other threads waiting for the UI thread, under callsMutex. The window message
    // carries a key into this table, never a pointer: a call that timed out is gone from it, and
    // a message forged by another process finds nothing.
    std::mutex callsMutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<PendingCall>> calls;
    std::uint64_t nextCall = 1;
};

namespace {

/// Runs `work`, turning an exception into an HRESULT: none may cross into the system's frames.
HRESULT runGuarded(const Work& work, Answer& answer) noexcept
{
    try {
        return work(answer);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

/// Runs `work` on the UI thread: at once when called there, otherwise through the window's
/// message queue, waiting up to callTimeoutMilliseconds.
HRESULT runOnUiThread(UiaState& state, Work work, Answer& answer)
{
    if (GetCurrentThreadId() == state.uiThread)
        return runGuarded(work, answer);
    const HWND window = state.window.load();
    if (window == nullptr)
        return uia::elementNotAvailable;
    auto call = std::make_shared<PendingCall>(std::move(work));
    std::uint64_t key = 0;
    {
        const std::lock_guard lock(state.callsMutex);
        key = state.nextCall++;
        state.calls.emplace(key, call);
    }
    DWORD_PTR served = 0;
    const bool sent = SendMessageTimeoutW(window, uiaCallMessage, 0, static_cast<LPARAM>(key),
                          SMTO_BLOCK | SMTO_ABORTIFHUNG, callTimeoutMilliseconds, &served)
        != 0;
    const DWORD error = GetLastError();
    {
        const std::lock_guard lock(state.callsMutex);
        state.calls.erase(key);
    }
    // A call the UI thread took but had not finished when the wait ended still writes its
    // answer, into the PendingCall it holds too: that answer is not read here.
    if (!sent || served != 1 || !call->done.load(std::memory_order_acquire))
        return !sent && error == ERROR_TIMEOUT ? uia::timeout : uia::elementNotAvailable;
    answer = std::move(call->answer);
    return call->result;
}

int controlTypeOf(ui::SemanticsRole role)
{
    switch (role) {
    case ui::SemanticsRole::Window:
        return uia::windowControlType;
    case ui::SemanticsRole::Heading:
    case ui::SemanticsRole::Text:
        break;
    }
    // UI Automation has no heading type: a heading is text with a heading level.
    return uia::textControlType;
}

int headingLevelOf(const ui::SemanticsNode& node)
{
    const int level = node.headingLevel;
    if (node.role != ui::SemanticsRole::Heading || level < 1
        || level > uia::headingLevel9 - uia::headingLevel1 + 1)
        return uia::headingLevelNone;
    return uia::headingLevel1 + level - 1;
}

PropertyValue propertyOf(const ui::SemanticsNode& node, PROPERTYID property)
{
    switch (property) {
    case UIA_ControlTypePropertyId:
        return controlTypeOf(node.role);
    case UIA_NamePropertyId:
        return toUtf16(node.name);
    case UIA_HeadingLevelPropertyId:
        return headingLevelOf(node);
    case UIA_IsKeyboardFocusablePropertyId:
        return node.flags.focusable;
    case UIA_HasKeyboardFocusPropertyId:
        return node.flags.focused;
    case UIA_IsContentElementPropertyId:
    case UIA_IsControlElementPropertyId:
    case UIA_IsEnabledPropertyId:
        return true;
    default:
        // Empty: UI Automation supplies its default, or the window's for the root.
        return std::monostate {};
    }
}

HRESULT toVariant(const uia::Api& api, const PropertyValue& value, VARIANT& variant)
{
    if (const int* number = std::get_if<int>(&value)) {
        V_VT(&variant) = VT_I4;
        V_I4(&variant) = *number;
    } else if (const bool* flag = std::get_if<bool>(&value)) {
        V_VT(&variant) = VT_BOOL;
        V_BOOL(&variant) = *flag ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (const std::wstring* text = std::get_if<std::wstring>(&value)) {
        const BSTR string = api.sysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
        if (string == nullptr)
            return E_OUTOFMEMORY;
        V_VT(&variant) = VT_BSTR;
        V_BSTR(&variant) = string;
    }
    return S_OK;
}

/// The node in `direction` from nodes[index], or noNode. The root's parent and siblings are
/// the system's to give (the desktop and the other windows).
std::size_t neighbourOf(
    const std::vector<ui::SemanticsNode>& nodes, std::size_t index, NavigateDirection direction)
{
    const ui::SemanticsNode& node = nodes[index];
    switch (direction) {
    case NavigateDirection_Parent:
        return node.parent;
    case NavigateDirection_FirstChild:
        return node.children.empty() ? noNode : node.children.front();
    case NavigateDirection_LastChild:
        return node.children.empty() ? noNode : node.children.back();
    case NavigateDirection_NextSibling:
    case NavigateDirection_PreviousSibling: {
        if (node.parent == noNode)
            return noNode;
        const std::vector<std::size_t>& siblings = nodes[node.parent].children;
        const auto at = std::find(siblings.begin(), siblings.end(), index);
        if (at == siblings.end())
            return noNode;
        if (direction == NavigateDirection_NextSibling)
            return at + 1 == siblings.end() ? noNode : *(at + 1);
        return at == siblings.begin() ? noNode : *(at - 1);
    }
    }
    return noNode;
}

/// `rect` (logical, in the client area) on the screen in physical pixels, rounded outward,
/// from the window's position and scale now.
UiaRect screenRectOf(const UiaState& state, const ui::Rect& rect)
{
    POINT origin {};
    ClientToScreen(state.window.load(), &origin);
    const double scale = state.scale();
    // Logical sizes are physical ones divided by the scale: the slack keeps the rounding error
    // of multiplying back from adding a pixel, so the window's own rectangle is its client area.
    constexpr double slack = 1e-6;
    const double left = std::floor(rect.left() * scale + slack);
    const double top = std::floor(rect.top() * scale + slack);
    const double right = std::ceil(rect.right() * scale - slack);
    const double bottom = std::ceil(rect.bottom() * scale - slack);
    return { origin.x + left, origin.y + top, std::max(0.0, right - left),
        std::max(0.0, bottom - top) };
}

/// The deepest node at `point` (screen, physical pixels), preferring the last drawn of
/// overlapping siblings; noNode outside the window's node.
std::size_t nodeAt(const UiaState& state, double x, double y)
{
    POINT origin {};
    ClientToScreen(state.window.load(), &origin);
    const double scale = state.scale();
    const ui::Offset point { (x - origin.x) / scale, (y - origin.y) / scale };
    const std::vector<ui::SemanticsNode>& nodes = state.tree->nodes();
    if (!nodes.front().rect.contains(point))
        return noNode;
    std::size_t found = 0;
    for (;;) {
        const std::vector<std::size_t>& children = nodes[found].children;
        const auto child = std::find_if(children.rbegin(), children.rend(),
            [&](std::size_t index) { return nodes[index].rect.contains(point); });
        if (child == children.rend())
            return found;
        found = *child;
    }
}

/// One node of the tree, for UI Automation. The root (the window) is also the fragment root.
/// Every call but the IUnknown ones and get_ProviderOptions runs on the UI thread and answers
/// UIA_E_ELEMENTNOTAVAILABLE once the window or the node is gone.
class Element final : public IRawElementProviderSimple,
                      public IRawElementProviderFragment,
                      public IRawElementProviderFragmentRoot {
public:
    Element(std::shared_ptr<UiaState> state, const uia::Api& api, ui::SemanticsId id,
        int runtimeNumber, bool isRoot)
        : m_state(std::move(state))
        , m_api(api)
        , m_id(id)
        , m_runtimeNumber(runtimeNumber)
        , m_isRoot(isRoot)
    {
    }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualIID(interfaceId, __uuidof(IUnknown))
            || IsEqualIID(interfaceId, __uuidof(IRawElementProviderSimple))) {
            *object = static_cast<IRawElementProviderSimple*>(this);
        } else if (IsEqualIID(interfaceId, __uuidof(IRawElementProviderFragment))) {
            *object = static_cast<IRawElementProviderFragment*>(this);
        } else if (m_isRoot && IsEqualIID(interfaceId, __uuidof(IRawElementProviderFragmentRoot))) {
            *object = static_cast<IRawElementProviderFragmentRoot*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        // A COM object ends with its last reference, on whichever thread lets go of it.
        if (left == 0)
            delete this;
        return left;
    }

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override
    {
        if (options == nullptr)
            return E_INVALIDARG;
        // Not UseComThreading: calls come on the system's threads and are sent to the UI
        // thread here (with it, Wine 8 hangs on the first navigation to a child).
        *options = ProviderOptions_ServerSideProvider;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** provider) override
    {
        if (provider == nullptr)
            return E_INVALIDARG;
        *provider = nullptr;
        // No node does anything: none has a control pattern.
        return serveNode([](UiaState&, std::size_t, Answer&) { return S_OK; });
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* value) override
    {
        if (value == nullptr)
            return E_INVALIDARG;
        V_VT(value) = VT_EMPTY;
        Answer answer;
        const HRESULT result = serveNode(
            [property](UiaState& state, std::size_t index, Answer& out) {
                out.value = propertyOf(state.tree->nodes()[index], property);
                return S_OK;
            },
            answer);
        if (FAILED(result))
            return result;
        return toVariant(m_api, answer.value, *value);
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(
        IRawElementProviderSimple** provider) override
    {
        if (provider == nullptr)
            return E_INVALIDARG;
        *provider = nullptr;
        Answer answer;
        // The window's own provider supplies what the system knows of it (process, handle,
        // the non-client area) to the root.
        const HRESULT result = serveNode(
            [](UiaState& state, std::size_t index, Answer& out) {
                if (state.tree->nodes()[index].parent != noNode)
                    return S_OK;
                IRawElementProviderSimple* host = nullptr;
                const HRESULT made = state.api->hostProviderFromHwnd(state.window.load(), &host);
                out.host.reset(host);
                return made;
            },
            answer);
        *provider = answer.host.release();
        return result;
    }

    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(
        NavigateDirection direction, IRawElementProviderFragment** element) override
    {
        return serveElement(
            [direction](UiaState& state, std::size_t index) {
                return neighbourOf(state.tree->nodes(), index, direction);
            },
            element);
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** runtimeId) override
    {
        if (runtimeId == nullptr)
            return E_INVALIDARG;
        *runtimeId = nullptr;
        const HRESULT result = serveNode([](UiaState&, std::size_t, Answer&) { return S_OK; });
        if (FAILED(result))
            return result;
        std::unique_ptr<SAFEARRAY, decltype(m_api.safeArrayDestroy)> array(
            m_api.safeArrayCreateVector(VT_I4, 0, 2), m_api.safeArrayDestroy);
        if (!array)
            return E_OUTOFMEMORY;
        int parts[] = { uia::appendRuntimeId, m_runtimeNumber };
        for (LONG i = 0; i < 2; ++i) {
            const HRESULT put = m_api.safeArrayPutElement(array.get(), &i, &parts[i]);
            if (FAILED(put))
                return put;
        }
        *runtimeId = array.release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* rect) override
    {
        if (rect == nullptr)
            return E_INVALIDARG;
        *rect = {};
        Answer answer;
        const HRESULT result = serveNode(
            [](UiaState& state, std::size_t index, Answer& out) {
                out.rect = screenRectOf(state, state.tree->nodes()[index].rect);
                return S_OK;
            },
            answer);
        if (SUCCEEDED(result))
            *rect = answer.rect;
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** roots) override
    {
        if (roots == nullptr)
            return E_INVALIDARG;
        *roots = nullptr;
        return serveNode([](UiaState&, std::size_t, Answer&) { return S_OK; });
    }
    HRESULT STDMETHODCALLTYPE SetFocus() override
    {
        // The system has focused the window already; no node below it takes the focus.
        return serveNode([](UiaState& state, std::size_t index, Answer&) {
            return state.tree->nodes()[index].parent == noNode ? S_OK : uia::invalidOperation;
        });
    }
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** root) override
    {
        if (root == nullptr)
            return E_INVALIDARG;
        *root = nullptr;
        Answer answer;
        const HRESULT result = serveNode(
            [](UiaState& state, std::size_t, Answer& out) {
                out.element = state.elementAt(0);
                return S_OK;
            },
            answer);
        if (answer.element)
            *root = answer.element.release();
        return result;
    }

    // IRawElementProviderFragmentRoot
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(
        double x, double y, IRawElementProviderFragment** element) override
    {
        return serveElement(
            [x, y](UiaState& state, std::size_t) { return nodeAt(state, x, y); }, element);
    }
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** element) override
    {
        // A node below the window with the focus, if any; null when the window itself has it.
        return serveElement(
            [](UiaState& state, std::size_t) {
                const std::vector<ui::SemanticsNode>& nodes = state.tree->nodes();
                for (std::size_t i = 1; i < nodes.size(); ++i) {
                    if (nodes[i].flags.focused)
                        return i;
                }
                return noNode;
            },
            element);
    }

private:
    ~Element() = default;

    /// Runs `work(state, index of this element's node, answer)` on the UI thread, if the window
    /// and the node are still there and this is still the node's element.
    template <typename NodeWork> HRESULT serveNode(NodeWork work, Answer& answer)
    {
        // The element is named by its address, never reached through it: the call may run
        // after its caller has let go of it.
        const void* self = this;
        Work call = [state = m_state, id = m_id, self, work = std::move(work)](Answer& out) {
            if (state->window.load() == nullptr || !state->tree)
                return uia::elementNotAvailable;
            const std::size_t index = state->tree->indexOf(id);
            // Let go of when its node left the tree, it stays unavailable should the id return.
            const auto element = state->elements.find(id);
            if (index == noNode || element == state->elements.end()
                || static_cast<const void*>(element->second.get()) != self)
                return uia::elementNotAvailable;
            return work(*state, index, out);
        };
        return runOnUiThread(*m_state, std::move(call), answer);
    }
    template <typename NodeWork> HRESULT serveNode(NodeWork work)
    {
        Answer ignored;
        return serveNode(std::move(work), ignored);
    }
    /// serveNode for the calls that answer with another node's element (or null).
    template <typename Find> HRESULT serveElement(Find find, IRawElementProviderFragment** element)
    {
        if (element == nullptr)
            return E_INVALIDARG;
        *element = nullptr;
        Answer answer;
        const HRESULT result = serveNode(
            [find = std::move(find)](UiaState& state, std::size_t index, Answer& out) {
                const std::size_t found = find(state, index);
                if (found != noNode)
                    out.element = state.elementAt(found);
                return S_OK;
            },
            answer);
        if (answer.element)
            *element = answer.element.release();
        return result;
    }

    std::atomic<ULONG> m_references { 1 };
    const std::shared_ptr<UiaState> m_state;
    const uia::Api& m_api;
    const ui::SemanticsId m_id;
    /// Stands for the id in the runtime id, which holds ints: numbered as elements are made,
    /// so no two nodes of the window share one.
    const int m_runtimeNumber;
    const bool m_isRoot;
};

} // namespace

ElementRef UiaState::elementAt(std::size_t index)
{
    const ui::SemanticsNode& node = tree->nodes()[index];
    ElementRef& slot = elements[node.id];
    if (!slot) {
        slot.reset(new Element(
            shared_from_this(), *api, node.id, nextRuntimeNumber++, node.parent == noNode));
    }
    slot->AddRef();
    return ElementRef(slot.get());
}

} // namespace detail

UiaBridge::UiaBridge(HWND window, std::function<double()> scale)
    : m_state(std::make_shared<detail::UiaState>(window, std::move(scale)))
{
}

UiaBridge::~UiaBridge() { disconnect(); }

void UiaBridge::setTree(std::shared_ptr<const ui::SemanticsTree> tree)
{
    detail::UiaState& state = *m_state;
    if (state.window.load() == nullptr)
        return;
    state.tree = std::move(tree);
    // The elements of nodes that have gone answer UIA_E_ELEMENTNOTAVAILABLE from now on (their
    // id is not in the tree) and are let go. No structure-changed event is raised: Wine 8
    // exports UiaRaiseStructureChangedEvent as a stub, which ends the process that calls it.
    std::erase_if(state.elements, [&state](const auto& entry) {
        if (state.tree && state.tree->find(entry.first) != nullptr)
            return false;
        if (entry.second && state.api)
            state.api->disconnectProvider(entry.second.get());
        return true;
    });
}

std::optional<LRESULT> UiaBridge::answerGetObject(WPARAM wParam, LPARAM lParam)
{
    const uia::ComRef<IRawElementProviderSimple> provider = root();
    if (!provider)
        return std::nullopt;
    return m_state->api->returnRawElementProvider(
        m_state->window.load(), wParam, lParam, provider.get());
}

LRESULT UiaBridge::serveCall(LPARAM lParam)
{
    std::shared_ptr<detail::PendingCall> call;
    {
        const std::lock_guard lock(m_state->callsMutex);
        const auto found = m_state->calls.find(static_cast<std::uint64_t>(lParam));
        if (found == m_state->calls.end())
            return 0;
        // Taken out, so that it runs once however often the message comes.
        call = std::move(found->second);
        m_state->calls.erase(found);
    }
    call->result = detail::runGuarded(call->work, call->answer);
    call->done.store(true, std::memory_order_release);
    return 1;
}

void UiaBridge::disconnect()
{
    detail::UiaState& state = *m_state;
    // First, so that calls on other threads stop coming here.
    const HWND window = state.window.exchange(nullptr);
    if (window == nullptr)
        return;
    if (state.api) {
        state.api->returnRawElementProvider(window, 0, 0, nullptr);
        for (const auto& [id, element] : state.elements) {
            if (element)
                state.api->disconnectProvider(element.get());
        }
    }
    // The elements hold the state: letting go of them ends the cycle. What belongs to the
    // window (the scale reads it) goes too.
    state.elements.clear();
    state.tree.reset();
    state.scale = nullptr;
}

uia::ComRef<IRawElementProviderSimple> UiaBridge::root()
{
    detail::UiaState& state = *m_state;
    if (state.window.load() == nullptr || !state.tree)
        return nullptr;
    if (state.api == nullptr)
        state.api = uia::loadApi();
    if (state.api == nullptr)
        return nullptr;
    return uia::ComRef<IRawElementProviderSimple>(state.elementAt(0).release());
}

} // namespace host
