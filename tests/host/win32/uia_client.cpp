// A UI Automation client for the tests: a window's elements walked as a screen reader walks them.
#include "tests/host/win32/uia_client.h"

#include "host/win32/text_encoding.h"
#include "host/win32/uia_api.h"
#include "ui/view/semantics.h"

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace host::test {
namespace {

// The client side of UI Automation's flat API, which mingw-w64 does not declare.
using Node = struct UiaNodeHandle*;
/// UiaCondition with ConditionType_True: every element, the raw view.
struct Condition {
    int type = 0;
};
/// UiaCacheRequest: TreeScope_Element, no properties, AutomationElementMode_Full.
struct CacheRequest {
    Condition* viewCondition = nullptr;
    int scope = 1;
    PROPERTYID* properties = nullptr;
    int propertyCount = 0;
    PATTERNID* patterns = nullptr;
    int patternCount = 0;
    int elementMode = 1;
};

struct ClientApi {
    HRESULT(WINAPI* nodeFromHandle)(HWND window, Node* node);
    BOOL(WINAPI* nodeRelease)(Node node);
    HRESULT(WINAPI* getPropertyValue)(Node node, PROPERTYID property, VARIANT* value);
    HRESULT(WINAPI* navigate)
    (Node node, NavigateDirection direction, Condition* condition, CacheRequest* request,
        SAFEARRAY** requestedData, BSTR* treeStructure);
    HRESULT(WINAPI* nodeFromVariant)(VARIANT* variant, Node* node);
};

template <typename Function> void find(HMODULE module, const char* name, Function& function)
{
    const FARPROC address = GetProcAddress(module, name);
    if (address == nullptr)
        throw std::runtime_error(std::string("uiautomationcore.dll has no ") + name);
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

const ClientApi& clientApi()
{
    static const ClientApi api = [] {
        const HMODULE core
            = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (core == nullptr) {
            throw std::runtime_error("cannot load uiautomationcore.dll, Windows error "
                + std::to_string(GetLastError()));
        }
        ClientApi loaded {};
        find(core, "UiaNodeFromHandle", loaded.nodeFromHandle);
        find(core, "UiaNodeRelease", loaded.nodeRelease);
        find(core, "UiaGetPropertyValue", loaded.getPropertyValue);
        find(core, "UiaNavigate", loaded.navigate);
        find(core, "UiaHUiaNodeFromVariant", loaded.nodeFromVariant);
        return loaded;
    }();
    return api;
}

std::string hex(HRESULT result)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

void check(HRESULT result, const std::string& what)
{
    if (FAILED(result))
        throw std::runtime_error(what + " failed with HRESULT " + hex(result));
}

/// A node and what keeps it: the handle UiaNodeFromHandle gave, or the VARIANT UiaNavigate's
/// data held it in.
class ClientNode {
public:
    explicit ClientNode(HWND window)
        : m_fromHandle(true)
    {
        check(clientApi().nodeFromHandle(window, &m_node), "UiaNodeFromHandle");
    }
    explicit ClientNode(VARIANT owner)
        : m_owner(owner)
    {
        check(clientApi().nodeFromVariant(&m_owner, &m_node), "UiaHUiaNodeFromVariant");
    }
    ~ClientNode()
    {
        if (m_fromHandle)
            clientApi().nodeRelease(m_node);
        else
            VariantClear(&m_owner);
    }
    ClientNode(const ClientNode&) = delete;
    ClientNode& operator=(const ClientNode&) = delete;

    /// The element in `direction` (first child or next sibling), or null.
    std::unique_ptr<ClientNode> navigate(NavigateDirection direction) const
    {
        Condition everything;
        CacheRequest request;
        request.viewCondition = &everything;
        SAFEARRAY* data = nullptr;
        BSTR structure = nullptr;
        check(clientApi().navigate(m_node, direction, &everything, &request, &data, &structure),
            "UiaNavigate");
        SysFreeString(structure);
        if (data == nullptr)
            return nullptr;
        // One row an element found, its node first.
        VARIANT node;
        VariantInit(&node);
        LONG first[] = { 0, 0 };
        const HRESULT got = SafeArrayGetElement(data, first, &node);
        SafeArrayDestroy(data);
        check(got, "SafeArrayGetElement on UiaNavigate's data");
        return std::make_unique<ClientNode>(node);
    }

    /// The property as text: a string quoted, a number, yes or no; "-" when empty.
    std::string property(
        PROPERTYID property, const std::function<std::string(int)>& number = [](int value) {
            return std::to_string(value);
        }) const
    {
        VARIANT value;
        VariantInit(&value);
        check(clientApi().getPropertyValue(m_node, property, &value),
            "UiaGetPropertyValue(" + std::to_string(property) + ")");
        std::string text = "-";
        if (V_VT(&value) == VT_BSTR)
            text = '"' + toUtf8(std::wstring_view(V_BSTR(&value), SysStringLen(V_BSTR(&value))))
                + '"';
        else if (V_VT(&value) == VT_I4)
            text = number(V_I4(&value));
        else if (V_VT(&value) == VT_BOOL)
            text = V_BOOL(&value) != VARIANT_FALSE ? "yes" : "no";
        else if (V_VT(&value) != VT_EMPTY)
            text = "(type " + std::to_string(V_VT(&value)) + ")";
        VariantClear(&value);
        return text;
    }

private:
    Node m_node = nullptr;
    VARIANT m_owner {};
    bool m_fromHandle = false;
};

std::string controlTypeName(int type)
{
    if (type == uia::windowControlType)
        return "Window";
    if (type == uia::textControlType)
        return "Text";
    return std::to_string(type);
}

std::string headingLevelName(int level)
{
    if (level == uia::headingLevelNone)
        return "none";
    if (level >= uia::headingLevel1 && level <= uia::headingLevel9)
        return std::to_string(level - uia::headingLevel1 + 1);
    return std::to_string(level);
}

std::string line(int depth, const std::string& type, const std::string& name,
    const std::string& heading, const std::string& focusable, const std::string& content)
{
    return std::string(static_cast<std::size_t>(depth) * 2, ' ') + type + ' ' + name
        + " heading=" + heading + " focusable=" + focusable + " content=" + content + '\n';
}

void walk(const ClientNode& node, int depth, std::string& out)
{
    out += line(depth, node.property(UIA_ControlTypePropertyId, controlTypeName),
        node.property(UIA_NamePropertyId),
        node.property(UIA_HeadingLevelPropertyId, headingLevelName),
        node.property(UIA_IsKeyboardFocusablePropertyId),
        node.property(UIA_IsContentElementPropertyId));
    for (auto child = node.navigate(NavigateDirection_FirstChild); child;
         child = child->navigate(NavigateDirection_NextSibling))
        walk(*child, depth + 1, out);
}

void expect(const ui::SemanticsTree& tree, std::size_t index, int depth, std::string& out)
{
    const ui::SemanticsNode& node = tree.nodes()[index];
    out += line(depth, node.role == ui::SemanticsRole::Window ? "Window" : "Text",
        '"' + node.name + '"',
        node.role == ui::SemanticsRole::Heading ? std::to_string(node.headingLevel) : "none",
        node.flags.focusable ? "yes" : "no", "yes");
    for (std::size_t child : node.children)
        expect(tree, child, depth + 1, out);
}

LONG WINAPI reportAndExit(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    std::fprintf(stderr,
        "unhandled exception 0x%08lX at %p: the process ends here (Wine raises 0x80000100 for "
        "a function it does not implement; see which call the test was in)\n",
        static_cast<unsigned long>(record.ExceptionCode), record.ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

HeldElement::HeldElement(HWND window)
{
    check(clientApi().nodeFromHandle(window, &m_node), "UiaNodeFromHandle");
}

HeldElement::~HeldElement() { clientApi().nodeRelease(m_node); }

HRESULT HeldElement::readName() const
{
    VARIANT name;
    VariantInit(&name);
    const HRESULT result = clientApi().getPropertyValue(m_node, UIA_NamePropertyId, &name);
    VariantClear(&name);
    return result;
}

std::string walkThroughUiAutomation(HWND window)
{
    std::string out;
    walk(ClientNode(window), 0, out);
    return out;
}

std::string expectedWalk(const ui::SemanticsTree& tree)
{
    std::string out;
    expect(tree, 0, 0, out);
    return out;
}

void exitOnUnhandledException() { SetUnhandledExceptionFilter(&reportAndExit); }

} // namespace host::test
