// View descriptions: keys, names for dumps, and the elements each kind of view makes.
#include "ui/view/view.h"

#include "ui/format/format.h"
#include "ui/view/element_p.h"
#include "ui/view/inherited_data.h"
#include "ui/view/render_view.h"

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

#include <cstdlib>

namespace ui {

namespace {

std::string demangle(const char* name)
{
#if defined(__GNUC__) || defined(__clang__)
    int status = 0;
    // Given a null buffer, __cxa_demangle allocates the readable name with malloc, so it must be
    // released with std::free once copied. A status of 0 means success.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && readable) {
        std::string result = readable;
        std::free(readable);
        return result;
    }
    // When demangling fails, the raw name from typeid is returned unchanged.
    return name;
#else
    // MSVC's names are readable already: "class app::MyApp".
    std::string result = name;
    // Each prefix is stripped only when the name starts with it, as rfind(p, 0) == 0 tests.
    for (const char* prefix : { "class ", "struct " }) {
        const std::string p = prefix;
        if (result.rfind(p, 0) == 0) {
            result.erase(0, p.size());
        }
    }
    return result;
#endif
}

/// "app::MyApp" -> "MyApp", "ui::Provide<ui::Theme>" -> "Provide<ui::Theme>": the namespaces
/// before the outermost name only.
std::string withoutNamespaces(const std::string& name)
{
    int depth = 0;
    std::size_t start = 0;
    // Depth counts open brackets, so a "::" inside template or call arguments is skipped. In
    // "ui::Provide<ui::Theme>", the "::" at depth 0 sets start to 4, while the one inside <> is at
    // depth 1. The bound i + 1 keeps name[i + 1] in range.
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(') {
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        } else if (depth == 0 && c == ':' && name[i + 1] == ':') {
            start = i + 2;
        }
    }
    return name.substr(start);
}

} // namespace

std::string Key::describe() const
{
    if (const auto* number = std::get_if<std::int64_t>(&m_value)) {
        return concat("#", std::to_string(*number));
    }
    if (const auto* text = std::get_if<std::string>(&m_value)) {
        return "'" + *text + "'";
    }
    // A Key holding no value (monostate) describes as an empty string.
    return {};
}

View::View(Key key)
    : m_key(std::move(key))
{
}

View::~View() = default;

// typeid on *this gives the dynamic type, so each subclass is named by its own class without an
// override.
std::string View::debugName() const { return withoutNamespaces(demangle(typeid(*this).name())); }

std::unique_ptr<detail::Element> StatelessView::createElement() const
{
    return std::make_unique<detail::StatelessElement>();
}

std::unique_ptr<detail::Element> StatefulView::createElement() const
{
    return std::make_unique<detail::StatefulElement>();
}

ViewState::~ViewState() = default;

void ViewState::markNeedsBuild()
{
    // m_element is set by the friend StatefulElement. Marking a state that was never attached
    // therefore fails this assertion.
    assert(m_element && "markNeedsBuild on a view state that is not attached");
    m_element->markNeedsBuild();
}

Keyed::Keyed(Key key, ViewRef keyedChild)
    : View(std::move(key))
    , child(std::move(keyedChild))
{
}

std::string Keyed::debugFacts() const { return {}; }

// Each kind of view is paired with its own element class here. This pairing is what makes a Keyed,
// an inherited datum or a render view behave differently in the tree.
std::unique_ptr<detail::Element> Keyed::createElement() const
{
    return std::make_unique<detail::KeyedElement>();
}

InheritedData::InheritedData(ViewRef providedTo, Key key)
    : View(std::move(key))
    , child(std::move(providedTo))
{
}

std::unique_ptr<detail::Element> InheritedData::createElement() const
{
    return std::make_unique<detail::InheritedElement>();
}

std::unique_ptr<detail::Element> LeafRenderView::createElement() const
{
    return std::make_unique<detail::LeafRenderElement>();
}

SingleChildRenderView::SingleChildRenderView(ViewRef onlyChild, Key key)
    : RenderView(std::move(key))
    , child(std::move(onlyChild))
{
}

std::unique_ptr<detail::Element> SingleChildRenderView::createElement() const
{
    return std::make_unique<detail::SingleChildRenderElement>();
}

MultiChildRenderView::MultiChildRenderView(ViewList childViews, Key key)
    : RenderView(std::move(key))
    , children(std::move(childViews))
{
}

std::unique_ptr<detail::Element> MultiChildRenderView::createElement() const
{
    return std::make_unique<detail::MultiChildRenderElement>();
}

} // namespace ui
