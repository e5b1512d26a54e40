// Data a view provides to its whole subtree, with dependency tracking.
#pragma once

#include "ui/view/view.h"

namespace ui {

/// Provides itself to the views below it, which look it up with BuildContext::depend<T>().
/// When an element's InheritedData is replaced by one for which differsFrom() is true, the
/// views that depend on it build again; nobody else does.
class InheritedData : public View {
public:
    explicit InheritedData(ViewRef child, Key key = {});

    const ViewRef child;

    /// Whether dependents must build again when `old` (same type) is replaced by this.
    virtual bool differsFrom(const InheritedData& old) const = 0;

    std::unique_ptr<detail::Element> createElement() const final;
};

/// InheritedData holding one value compared with ==:
/// `make<Provide<Theme>>(theme, child)`, looked up with `context.depend<Provide<Theme>>()`.
template <class T> class Provide : public InheritedData {
public:
    Provide(T providedValue, ViewRef childView, Key key = {})
        : InheritedData(std::move(childView), std::move(key))
        , value(std::move(providedValue))
    {
    }

    const T value;

    bool differsFrom(const InheritedData& old) const override
    {
        return !(value == static_cast<const Provide&>(old).value);
    }
};

} // namespace ui
