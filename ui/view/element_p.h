// The element tree: one element per view inserted, holding its state, render object and place.
#pragma once

#include "ui/render/root_render.h"
#include "ui/view/inherited_data.h"
#include "ui/view/render_view.h"
#include "ui/view/view.h"
#include "ui/view/window_binding.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui::detail {

class InheritedElement;

/// The live counterpart of a view in the tree. It is the BuildContext of its view.
class Element : public BuildContext {
public:
    Element() = default;
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const View& view() const override { return *m_view; }
    const ViewRef& viewRef() const { return m_view; }
    Element* parent() const { return m_parent; }
    int depth() const { return m_depth; }
    WindowBinding::Impl& owner() const { return *m_owner; }
    bool isMounted() const { return m_mounted; }

    /// Whether `next` may update an element showing `current`: same type, same key.
    static bool canUpdate(const View& current, const View& next);

    /// Puts this element, showing `view`, under `parent` (null for the root) and builds it
    /// the first time.
    void mount(Element* parent, WindowBinding::Impl& owner, ViewRef view);
    /// Takes a new description of the same type and key, and updates the subtree.
    virtual void update(ViewRef next);
    /// Takes this subtree out: children first; afterwards it only waits to be destroyed.
    void unmount();

    /// Asks for rebuild() in the next frame's build phase.
    void markNeedsBuild();
    /// Called by the build phase for dirty elements.
    void rebuildIfDirty();

    /// This element's render object, or the first one below it for elements without one.
    virtual RenderObject* renderObject() const = 0;
    virtual void visitChildren(const std::function<void(const Element&)>& visit) const = 0;
    void dumpInto(std::string& out, int depth) const;

    // Bookkeeping of the build phase's dirty list.
    bool inDirtyList = false;

protected:
    /// The first build after mount.
    virtual void firstBuild() = 0;
    /// Builds again from the current description. A mark made before this point (by
    /// viewChanged or attached, say) is spent by it: the element is built once, not twice.
    void rebuild()
    {
        m_dirty = false;
        performRebuild();
    }
    virtual void performRebuild() = 0;
    virtual void unmountChildren() = 0;
    virtual void detached() { }

    /// The rules of the element tree: a null view removes the child; the very same
    /// description keeps it as it is; same type and key updates it; anything else replaces it.
    /// When a build below throws, the child being updated or mounted is unmounted before the
    /// exception leaves: nothing that is destroyed stays registered anywhere in the tree.
    std::unique_ptr<Element> updateChild(std::unique_ptr<Element> child, const ViewRef& view);
    std::vector<std::unique_ptr<Element>> updateChildren(
        std::vector<std::unique_ptr<Element>> old, const ViewList& views);
    /// Tells the render element above when the render object below this element is a new one
    /// that is not in the render tree yet.
    void renderObjectMayHaveChanged();

    const InheritedData* dependOnInherited(const std::type_info& type) override;
    const InheritedData* findInherited(const std::type_info& type) const override;

private:
    InheritedElement* nearestInherited(const std::type_info& type) const;

    ViewRef m_view;
    Element* m_parent = nullptr;
    WindowBinding::Impl* m_owner = nullptr;
    InheritedElement* m_inheritedAbove = nullptr;
    std::vector<InheritedElement*> m_dependencies;
    int m_depth = 0;
    bool m_dirty = false;
    bool m_mounted = false;

protected:
    /// Set while this element's own build runs.
    bool m_building = false;
};

/// An element with at most one child element.
class SingleChildElement : public Element {
public:
    using Element::Element;
    RenderObject* renderObject() const override
    {
        return m_child ? m_child->renderObject() : nullptr;
    }
    void visitChildren(const std::function<void(const Element&)>& visit) const override
    {
        if (m_child) {
            visit(*m_child);
        }
    }

protected:
    void unmountChildren() override
    {
        if (m_child) {
            m_child->unmount();
        }
    }
    /// updateChild for the one child, telling the render element above when that changes
    /// the render object.
    void setChildView(const ViewRef& view);

    std::unique_ptr<Element> m_child;
};

/// Stateless and stateful views: the child is what build returns.
class BuildingElement : public SingleChildElement {
public:
    using SingleChildElement::SingleChildElement;
    void update(ViewRef next) override;

protected:
    void firstBuild() override { rebuild(); }
    void performRebuild() override;
    virtual ViewRef build() = 0;
};

class StatelessElement final : public BuildingElement {
public:
    using BuildingElement::BuildingElement;

protected:
    ViewRef build() override;
};

class StatefulElement final : public BuildingElement {
public:
    using BuildingElement::BuildingElement;
    ~StatefulElement() override;
    void update(ViewRef next) override;

protected:
    void firstBuild() override;
    ViewRef build() override;
    void detached() override;

private:
    const StatefulView& statefulView() const;
    std::unique_ptr<ViewState> m_state;
};

/// Views that wrap one child they hold themselves (inherited data, keys, the title).
class ProxyElement : public SingleChildElement {
public:
    using SingleChildElement::SingleChildElement;
    void update(ViewRef next) override;

protected:
    void firstBuild() override { rebuild(); }
    void performRebuild() override { setChildView(childOf(view())); }
    virtual const ViewRef& childOf(const View& view) const = 0;
    /// Called in update() before the child is updated.
    virtual void updated(const View& old) { (void)old; }
};

class KeyedElement final : public ProxyElement {
public:
    using ProxyElement::ProxyElement;

protected:
    const ViewRef& childOf(const View& view) const override;
};

class InheritedElement final : public ProxyElement {
public:
    using ProxyElement::ProxyElement;
    const InheritedData& data() const;

    void addDependent(Element& element);
    void removeDependent(Element& element);

protected:
    const ViewRef& childOf(const View& view) const override;
    void updated(const View& old) override;
    void detached() override;

private:
    std::vector<Element*> m_dependents;
};

/// Elements of render views: they own their render object and keep its children in step
/// with the render objects of their child elements.
class RenderElement : public Element {
public:
    using Element::Element;
    RenderObject* renderObject() const override { return m_render.get(); }
    void update(ViewRef next) override;
    /// Sets the render object's children to those of the child elements (deferred while the
    /// child elements are being updated).
    void syncRenderChildren();

protected:
    void firstBuild() override;
    /// An inherited dependency changed: only the render object needs updating.
    void performRebuild() override;
    virtual std::unique_ptr<RenderObject> createRender();
    virtual void updateRender();
    /// Updates the child elements and then the render object's children.
    void refreshChildren();
    virtual void mountChildren() = 0;
    virtual void updateChildren() = 0;
    virtual std::vector<RenderObject*> childRenderObjects() const = 0;

    std::unique_ptr<RenderObject> m_render;

private:
    /// Sets the flag for the scope of a child update, exceptions included.
    struct UpdatingChildren {
        explicit UpdatingChildren(bool& flag)
            : updating(flag)
        {
            updating = true;
        }
        UpdatingChildren(const UpdatingChildren&) = delete;
        UpdatingChildren& operator=(const UpdatingChildren&) = delete;
        ~UpdatingChildren() { updating = false; }
        bool& updating;
    };
    bool m_updatingChildren = false;
};

class LeafRenderElement final : public RenderElement {
public:
    using RenderElement::RenderElement;
    void visitChildren(const std::function<void(const Element&)>&) const override { }

protected:
    void unmountChildren() override { }
    void mountChildren() override { }
    void updateChildren() override { }
    std::vector<RenderObject*> childRenderObjects() const override { return {}; }
};

class SingleChildRenderElement : public RenderElement {
public:
    using RenderElement::RenderElement;
    void visitChildren(const std::function<void(const Element&)>& visit) const override;

protected:
    void unmountChildren() override;
    void mountChildren() override;
    void updateChildren() override;
    std::vector<RenderObject*> childRenderObjects() const override;
    virtual const ViewRef& childView() const;

    std::unique_ptr<Element> m_child;
};

class MultiChildRenderElement final : public RenderElement {
public:
    using RenderElement::RenderElement;
    void visitChildren(const std::function<void(const Element&)>& visit) const override;

protected:
    void unmountChildren() override;
    void mountChildren() override;
    void updateChildren() override;
    std::vector<RenderObject*> childRenderObjects() const override;

private:
    std::vector<std::unique_ptr<Element>> m_children;
};

/// The description at the top: the application's root view.
class RootView final : public View {
public:
    explicit RootView(ViewRef application);
    const ViewRef application;
    std::string debugName() const override { return "Root"; }
    std::unique_ptr<Element> createElement() const override;
};

/// The top element: owns the root render object, and puts the window metrics above the
/// application. Rebuilding it passes new metrics down.
class RootElement final : public SingleChildRenderElement {
public:
    using SingleChildRenderElement::SingleChildRenderElement;
    RootRender& rootRender() const { return static_cast<RootRender&>(*m_render); }
    void update(ViewRef next) override;

protected:
    void firstBuild() override;
    void performRebuild() override;
    std::unique_ptr<RenderObject> createRender() override;
    void updateRender() override { }
    const ViewRef& childView() const override { return m_metricsView; }

private:
    void refreshMetricsView();
    ViewRef m_metricsView;
};

} // namespace ui::detail
