// The element tree's rules: mounting, updating, replacing, dependencies and render children.
#include "ui/format/format.h"
#include "ui/view/binding_impl_p.h"
#include "ui/view/element_p.h"
#include "ui/view/run_application.h"

#include <algorithm>
#include <cassert>
#include <exception>

namespace ui::detail {

// ---- Element --------------------------------------------------------------------------------

Element::~Element() { assert(!m_mounted && "an element is destroyed while still mounted"); }

// typeid compares exact dynamic types, so Center and Align never update each other. Two views with
// empty keys match on type alone.
bool Element::canUpdate(const View& current, const View& next)
{
    return typeid(current) == typeid(next) && current.key() == next.key();
}

void Element::mount(Element* parent, WindowBinding::Impl& owner, ViewRef view)
{
    assert(!m_mounted && "an element is mounted twice");
    assert(view && "an element needs a view");
    m_view = std::move(view);
    m_parent = parent;
    m_owner = &owner;
    // The root is at depth 0, and each child is one deeper than its parent.
    m_depth = parent ? parent->m_depth + 1 : 0;
    if (parent) {
        // m_inheritedAbove is the nearest inherited element among the ancestors: the parent itself
        // if it is one, otherwise the parent's own link. The root keeps null.
        m_inheritedAbove = dynamic_cast<InheritedElement*>(parent);
        if (!m_inheritedAbove) {
            m_inheritedAbove = parent->m_inheritedAbove;
        }
    }
    // The element counts as mounted before firstBuild, so a build that marks or mounts descendants
    // sees a live element.
    m_mounted = true;
    firstBuild();
}

void Element::update(ViewRef next)
{
    assert(m_mounted && "an unmounted element is updated");
    assert(next && canUpdate(*m_view, *next) && "an element is updated with another kind of view");
    // Only the description is swapped here; each subclass's override decides what gets rebuilt
    // afterwards.
    m_view = std::move(next);
    // An update builds this element anyway; an entry in the dirty list is then stale.
    m_dirty = false;
}

void Element::unmount()
{
    assert(m_mounted && "an element is unmounted twice");
    // Children go first; then every registration is dropped, so no inherited element or dirty list
    // keeps a pointer to this element.
    unmountChildren();
    for (InheritedElement* data : m_dependencies) {
        data->removeDependent(*this);
    }
    m_dependencies.clear();
    if (inDirtyList) {
        m_owner->unscheduleBuild(*this);
    }
    // Unmounted before detached(): a state's destructor, or something it owns, may ask this
    // element for a build, and a dying element must not go back on the dirty list.
    m_mounted = false;
    detached();
}

void Element::markNeedsBuild()
{
    // A build that asks for itself again would never end.
    assert(!m_building && "markNeedsBuild called from the element's own build");
    // A second mark before the build phase is ignored, so the element is scheduled at most once.
    if (!m_mounted || m_dirty || m_building) {
        return;
    }
    m_dirty = true;
    m_owner->scheduleBuild(*this);
}

void Element::rebuildIfDirty()
{
    if (!m_mounted || !m_dirty) {
        return;
    }
    rebuild();
}

namespace {

/// Unmounts an element that is about to be destroyed by an exception from its own update or
/// first build: its dependencies, dirty-list entry and state go before its memory does.
class UnmountOnUnwind {
public:
    explicit UnmountOnUnwind(Element& element)
        : m_element(element)
        , m_exceptions(std::uncaught_exceptions())
    {
    }
    UnmountOnUnwind(const UnmountOnUnwind&) = delete;
    UnmountOnUnwind& operator=(const UnmountOnUnwind&) = delete;
    ~UnmountOnUnwind()
    {
        // The count rises above the one taken at construction only while an exception thrown after
        // that point is unwinding. The isMounted check skips an element that a deeper guard has
        // already unmounted.
        if (std::uncaught_exceptions() > m_exceptions && m_element.isMounted()) {
            m_element.unmount();
        }
    }

private:
    Element& m_element;
    int m_exceptions;
};

} // namespace

std::unique_ptr<Element> Element::updateChild(std::unique_ptr<Element> child, const ViewRef& view)
{
    if (!view) {
        if (child) {
            child->unmount();
        }
        return nullptr;
    }
    if (child) {
        // An identical ViewRef keeps the whole subtree as it is, with no update and no rebuild.
        if (child->m_view == view) {
            return child;
        }
        if (canUpdate(*child->m_view, *view)) {
            UnmountOnUnwind guard(*child);
            child->update(view);
            return child;
        }
        child->unmount();
        child.reset();
    }
    // The guard ends before the return: if mount throws, the new element is unmounted and then
    // destroyed by its unique_ptr.
    std::unique_ptr<Element> created = view->createElement();
    {
        UnmountOnUnwind guard(*created);
        created->mount(this, *m_owner, view);
    }
    return created;
}

std::vector<std::unique_ptr<Element>> Element::updateChildren(
    std::vector<std::unique_ptr<Element>> old, const ViewList& views)
{
    std::vector<std::unique_ptr<Element>> result;
    result.reserve(views.size());
    // A child that throws has unmounted itself; the others, built or still waiting, go too.
    struct UnmountAllOnUnwind {
        std::vector<std::unique_ptr<Element>>& built;
        std::vector<std::unique_ptr<Element>>& waiting;
        int exceptions = std::uncaught_exceptions();
        ~UnmountAllOnUnwind()
        {
            // On a normal return nothing is unmounted: the result is kept and `old` holds only
            // nulls or leftovers, which were already unmounted.
            if (std::uncaught_exceptions() <= exceptions) {
                return;
            }
            for (auto* list : { &built, &waiting }) {
                for (auto& element : *list) {
                    if (element && element->isMounted()) {
                        element->unmount();
                    }
                }
            }
        }
    } guard { result, old };
    for (std::size_t i = 0; i < views.size(); ++i) {
        const ViewRef& view = views[i];
        assert(view && "a child in a list of views is null");
        std::unique_ptr<Element> match;
        // The same place with the same type and key first; then a keyed view may come from
        // anywhere in the old list.
        if (i < old.size() && old[i] && canUpdate(*old[i]->m_view, *view)) {
            match = std::move(old[i]);
        } else if (!view->key().empty()) {
            for (auto& candidate : old) {
                if (candidate && canUpdate(*candidate->m_view, *view)) {
                    match = std::move(candidate);
                    break;
                }
            }
        }
        // A null match makes updateChild create and mount a new element.
        result.push_back(updateChild(std::move(match), view));
    }
    // Leftovers are unmounted only after all new children are in place.
    for (auto& leftover : old) {
        if (leftover) {
            leftover->unmount();
        }
    }
    return result;
}

void Element::renderObjectMayHaveChanged()
{
    // A render object that was replaced has left its parent's children by itself; only a new
    // one, not in the render tree yet, needs the render element above. (Comparing with the old
    // object's address is not enough: a new object may be made at the very same address.)
    const RenderObject* now = renderObject();
    // A null object has nothing to attach, and an object with a parent is already in the render
    // tree.
    if (!now || now->parent()) {
        return;
    }
    // Building and proxy elements in between are skipped, and the nearest render element resets
    // its whole child list.
    for (Element* above = m_parent; above; above = above->m_parent) {
        if (auto* render = dynamic_cast<RenderElement*>(above)) {
            render->syncRenderChildren();
            return;
        }
    }
}

InheritedElement* Element::nearestInherited(const std::type_info& type) const
{
    // Only inherited elements are visited, through their own links. The cast to Element reaches
    // the private link, and the match is on the exact type.
    for (InheritedElement* data = m_inheritedAbove; data;
         data = static_cast<const Element*>(data)->m_inheritedAbove) {
        if (typeid(data->view()) == type) {
            return data;
        }
    }
    return nullptr;
}

const InheritedData* Element::dependOnInherited(const std::type_info& type)
{
    InheritedElement* data = nearestInherited(type);
    if (!data) {
        return nullptr;
    }
    // Each inherited element is registered once, so unmount removes each registration exactly
    // once.
    if (std::find(m_dependencies.begin(), m_dependencies.end(), data) == m_dependencies.end()) {
        m_dependencies.push_back(data);
        data->addDependent(*this);
    }
    return &data->data();
}

const InheritedData* Element::findInherited(const std::type_info& type) const
{
    const InheritedElement* data = nearestInherited(type);
    return data ? &data->data() : nullptr;
}

void Element::dumpInto(std::string& out, int depth) const
{
    // Each level is indented by two spaces.
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += m_view->debugName();
    if (const RenderObject* render = renderObject()) {
        out += ' ';
        out += formatRect(render->globalRect());
    }
    if (!m_view->key().empty()) {
        out += concat(" key=", m_view->key().describe());
    }
    const std::string facts = m_view->debugFacts();
    if (!facts.empty()) {
        out += ' ';
        out += facts;
    }
    out += '\n';
    visitChildren([&](const Element& child) { child.dumpInto(out, depth + 1); });
}

// ---- One child ------------------------------------------------------------------------------

void SingleChildElement::setChildView(const ViewRef& view)
{
    m_child = updateChild(std::move(m_child), view);
    renderObjectMayHaveChanged();
}

void BuildingElement::update(ViewRef next)
{
    Element::update(std::move(next));
    // The element rebuilds on every update, even when build would return the same view.
    rebuild();
}

void BuildingElement::performRebuild()
{
    ViewRef built;
    {
        m_building = true;
        // The guard clears m_building even when build() throws, so markNeedsBuild keeps working
        // for this element afterwards.
        struct EndOfBuild {
            bool& building;
            ~EndOfBuild() { building = false; }
        } endOfBuild { m_building };
        built = build();
    }
    assert(built && "build() returned no view");
    // The child is updated after the building flag is cleared, so marks made by descendants'
    // builds are not taken as self-marks.
    setChildView(built);
}

ViewRef StatelessElement::build()
{
    owner().countBuild();
    return static_cast<const StatelessView&>(view()).build(*this);
}

StatefulElement::~StatefulElement() = default;

const StatefulView& StatefulElement::statefulView() const
{
    return static_cast<const StatefulView&>(view());
}

void StatefulElement::firstBuild()
{
    m_state = statefulView().createState();
    assert(m_state && "createState() returned no state");
    // The state gets its view and element before attached(), so attached can use both, and the
    // rebuild that follows spends any mark it made.
    m_state->m_view = &statefulView();
    m_state->m_element = this;
    m_state->attached();
    rebuild();
}

void StatefulElement::update(ViewRef next)
{
    // The old configuration stays alive until viewChanged has seen it.
    const ViewRef old = viewRef();
    Element::update(std::move(next));
    // The state already sees the new view when viewChanged runs, with the old one passed as the
    // argument.
    m_state->m_view = &statefulView();
    m_state->viewChanged(static_cast<const StatefulView&>(*old));
    rebuild();
}

ViewRef StatefulElement::build()
{
    owner().countBuild();
    return m_state->build(*this);
}

void StatefulElement::detached()
{
    // The state goes with its element: a state that is inserted again is a new one.
    m_state.reset();
}

void ProxyElement::update(ViewRef next)
{
    const ViewRef old = viewRef();
    Element::update(std::move(next));
    // For inherited data, dependents are marked before the child is updated. A dependent that this
    // update reaches anyway has its mark cleared by Element::update, so it builds once.
    updated(*old);
    rebuild();
}

const ViewRef& KeyedElement::childOf(const View& view) const
{
    return static_cast<const Keyed&>(view).child;
}

// ---- Inherited data -------------------------------------------------------------------------

const InheritedData& InheritedElement::data() const
{
    return static_cast<const InheritedData&>(view());
}

const ViewRef& InheritedElement::childOf(const View& view) const
{
    return static_cast<const InheritedData&>(view).child;
}

void InheritedElement::addDependent(Element& element) { m_dependents.push_back(&element); }

void InheritedElement::removeDependent(Element& element)
{
    m_dependents.erase(
        std::remove(m_dependents.begin(), m_dependents.end(), &element), m_dependents.end());
}

void InheritedElement::updated(const View& old)
{
    // When differsFrom reports no change, no dependent is marked.
    if (!data().differsFrom(static_cast<const InheritedData&>(old))) {
        return;
    }
    for (Element* dependent : m_dependents) {
        // Dependents that have been unmounted in the meantime return early in markNeedsBuild.
        dependent->markNeedsBuild();
    }
}

void InheritedElement::detached()
{
    assert(m_dependents.empty() && "inherited data leaves the tree with dependents still in it");
}

// ---- Render elements ------------------------------------------------------------------------

std::unique_ptr<RenderObject> RenderElement::createRender()
{
    return static_cast<const RenderView&>(view()).createRender(*this);
}

void RenderElement::updateRender()
{
    static_cast<const RenderView&>(view()).updateRender(*this, *m_render);
}

void RenderElement::firstBuild()
{
    m_render = createRender();
    assert(m_render && "createRender() returned no render object");
    {
        // While the children mount, their renderObjectMayHaveChanged calls reach this element and
        // return early; one sync follows afterwards.
        const UpdatingChildren updating(m_updatingChildren);
        mountChildren();
    }
    syncRenderChildren();
}

void RenderElement::update(ViewRef next)
{
    Element::update(std::move(next));
    // The render object is updated before the children are, so the children's updates see its new
    // settings.
    updateRender();
    refreshChildren();
}

// A rebuild caused by a dependency leaves the children alone, because their descriptions did not
// change.
void RenderElement::performRebuild() { updateRender(); }

void RenderElement::refreshChildren()
{
    {
        const UpdatingChildren updating(m_updatingChildren);
        updateChildren();
    }
    syncRenderChildren();
}

void RenderElement::syncRenderChildren()
{
    if (m_updatingChildren) {
        return;
    }
    m_render->setChildren(childRenderObjects());
}

void SingleChildRenderElement::visitChildren(const std::function<void(const Element&)>& visit) const
{
    if (m_child) {
        visit(*m_child);
    }
}

void SingleChildRenderElement::unmountChildren()
{
    if (m_child) {
        m_child->unmount();
    }
}

const ViewRef& SingleChildRenderElement::childView() const
{
    return static_cast<const SingleChildRenderView&>(view()).child;
}

void SingleChildRenderElement::mountChildren() { m_child = updateChild(nullptr, childView()); }

void SingleChildRenderElement::updateChildren()
{
    m_child = updateChild(std::move(m_child), childView());
}

std::vector<RenderObject*> SingleChildRenderElement::childRenderObjects() const
{
    // The child's subtree may have no render object at all, which gives an empty list.
    RenderObject* render = m_child ? m_child->renderObject() : nullptr;
    if (!render) {
        return {};
    }
    return { render };
}

void MultiChildRenderElement::visitChildren(const std::function<void(const Element&)>& visit) const
{
    for (const auto& child : m_children) {
        // No entry is null, because each one comes from updateChild with a view asserted to be
        // non-null.
        visit(*child);
    }
}

void MultiChildRenderElement::unmountChildren()
{
    for (const auto& child : m_children) {
        child->unmount();
    }
}

// Mounting is an update from an empty list, so every view creates a new element.
void MultiChildRenderElement::mountChildren() { updateChildren(); }

void MultiChildRenderElement::updateChildren()
{
    m_children = Element::updateChildren(
        std::move(m_children), static_cast<const MultiChildRenderView&>(view()).children);
}

std::vector<RenderObject*> MultiChildRenderElement::childRenderObjects() const
{
    std::vector<RenderObject*> result;
    result.reserve(m_children.size());
    for (const auto& child : m_children) {
        if (RenderObject* render = child->renderObject()) {
            result.push_back(render);
        }
    }
    return result;
}

// ---- The root -------------------------------------------------------------------------------

RootView::RootView(ViewRef app)
    : application(std::move(app))
{
    assert(application && "the application's root view is null");
}

std::unique_ptr<Element> RootView::createElement() const { return std::make_unique<RootElement>(); }

std::unique_ptr<RenderObject> RootElement::createRender() { return std::make_unique<RootRender>(); }

void RootElement::refreshMetricsView()
{
    // A new pair of data views is made on every call, so updateChild never takes the identity
    // shortcut here. The inherited elements are updated and mark their dependents when the metrics
    // or settings differ.
    m_metricsView = make<WindowMetricsData>(owner().frameMetrics(),
        make<DesktopSettingsData>(
            owner().desktopSettings(), static_cast<const RootView&>(view()).application));
}

void RootElement::firstBuild()
{
    // This must come first, because childView() returns m_metricsView, which the base firstBuild
    // mounts.
    refreshMetricsView();
    SingleChildRenderElement::firstBuild();
}

void RootElement::performRebuild()
{
    // This replaces the render-only rebuild of RenderElement: the root refreshes its child with
    // new metrics.
    refreshMetricsView();
    refreshChildren();
}

void RootElement::update(ViewRef next)
{
    Element::update(std::move(next));
    refreshMetricsView();
    refreshChildren();
}

} // namespace ui::detail
