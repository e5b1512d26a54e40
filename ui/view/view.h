// View descriptions, keys, the build context, stateless and stateful views.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace ui {

namespace detail {
class Element;
class StatefulElement;
} // namespace detail

class View;
class InheritedData;
class StatefulView;

/// Views are immutable and shared: the same description may sit in many places and frames.
using ViewRef = std::shared_ptr<const View>;
using ViewList = std::vector<ViewRef>;

/// Makes a view description: `ui::make<Text>("hello")`.
template <class V, class... Args> std::shared_ptr<const V> make(Args&&... args)
{
    return std::make_shared<const V>(std::forward<Args>(args)...);
}

/// Tells siblings apart when a list changes: an integer, a string, or none. A view whose type
/// and key match the old one's updates it in place (keeping its state); otherwise the old one
/// is replaced.
class Key {
public:
    Key() = default;
    Key(std::int64_t value)
        : m_value(value)
    {
    }
    Key(int value)
        : m_value(std::int64_t { value })
    {
    }
    Key(std::string value)
        : m_value(std::move(value))
    {
    }
    Key(const char* value)
        : m_value(std::string(value))
    {
    }

    bool empty() const { return std::holds_alternative<std::monostate>(m_value); }
    /// `#12` or `'name'`; empty for no key.
    std::string describe() const;
    bool operator==(const Key&) const = default;

private:
    std::variant<std::monostate, std::int64_t, std::string> m_value;
};

/// An immutable description of part of the interface. Subclass StatelessView, StatefulView,
/// InheritedData or one of the render views, never View directly.
class View {
public:
    explicit View(Key key = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    const Key& key() const { return m_key; }

    /// The name in element dumps: by default the class name without its namespace.
    virtual std::string debugName() const;
    /// The facts that matter in dumps, space separated ("color=0xFFD3BBFF"), or empty.
    virtual std::string debugFacts() const { return {}; }

    /// For the layer: the element that shows this view.
    virtual std::unique_ptr<detail::Element> createElement() const = 0;

private:
    const Key m_key;
};

/// Where a view is being built: the way to the inherited data above it.
class BuildContext {
public:
    /// The nearest `T` above this place (exactly that type), or nullptr when there is none.
    /// Records a dependency: when that data is replaced by data that differs, this place
    /// builds again.
    template <class T> const T* depend()
    {
        static_assert(std::is_base_of_v<InheritedData, T>, "depend<T> needs an InheritedData");
        return static_cast<const T*>(dependOnInherited(typeid(T)));
    }

    /// Like depend() but records no dependency: for values read once.
    template <class T> const T* find() const
    {
        static_assert(std::is_base_of_v<InheritedData, T>, "find<T> needs an InheritedData");
        return static_cast<const T*>(findInherited(typeid(T)));
    }

    /// The description being built here.
    virtual const View& view() const = 0;

protected:
    ~BuildContext() = default;
    virtual const InheritedData* dependOnInherited(const std::type_info& type) = 0;
    virtual const InheritedData* findInherited(const std::type_info& type) const = 0;
};

/// A view made of other views, from its configuration and the inherited data alone.
class StatelessView : public View {
public:
    using View::View;

    /// The views this one is made of; never null.
    virtual ViewRef build(BuildContext& context) const = 0;

    std::unique_ptr<detail::Element> createElement() const final;
};

/// The mutable part of a stateful view: made once when the view is inserted, kept while the
/// view is updated in place (same type and key), destroyed when it is removed.
class ViewState {
public:
    ViewState() = default;
    virtual ~ViewState();
    ViewState(const ViewState&) = delete;
    ViewState& operator=(const ViewState&) = delete;

    /// The views this state shows now; never null.
    virtual ViewRef build(BuildContext& context) = 0;

    /// Called once, after view() is set and before the first build.
    virtual void attached() { }
    /// Called when the element is updated with a new configuration, before the build that
    /// follows; view() is already the new one.
    virtual void viewChanged(const StatefulView& old) { (void)old; }

    /// The current configuration. Set before attached() and kept up to date.
    const StatefulView& view() const
    {
        assert(m_view && "a view state has no configuration before it is attached");
        return *m_view;
    }
    /// The current configuration as its own type.
    template <class T> const T& viewAs() const
    {
        const T* typed = dynamic_cast<const T*>(&view());
        assert(typed && "viewAs<T>: the configuration is not a T");
        return *typed;
    }

    /// Asks for build() to run again in the next frame (after changing what it shows).
    void markNeedsBuild();

private:
    friend class detail::StatefulElement;
    const StatefulView* m_view = nullptr;
    detail::StatefulElement* m_element = nullptr;
};

/// An immutable configuration whose element holds a ViewState.
class StatefulView : public View {
public:
    using View::View;

    /// Called exactly once per insertion into the tree.
    virtual std::unique_ptr<ViewState> createState() const = 0;

    std::unique_ptr<detail::Element> createElement() const final;
};

/// Gives `child` a key, so that siblings are matched by it: a different key replaces the
/// subtree (and its states).
class Keyed : public View {
public:
    Keyed(Key key, ViewRef child);

    const ViewRef child;

    std::string debugFacts() const override;
    std::unique_ptr<detail::Element> createElement() const override;
};

} // namespace ui
