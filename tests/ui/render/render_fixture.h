// Small render trees for the render tests: the test owns every object it makes.
#pragma once

#include "ui/render/render_object.h"

#include <memory>
#include <utility>
#include <vector>

namespace ui::test {

/// Owns render objects and links them into trees. Objects may go in any order: each one
/// leaves its parent and children when it is destroyed.
class RenderForest {
public:
    template <class R, class... Args> R& make(Args&&... args)
    {
        auto object = std::make_unique<R>(std::forward<Args>(args)...);
        R& ref = *object;
        m_objects.push_back(std::move(object));
        return ref;
    }

    /// `object` with `children`, for building trees in one expression.
    template <class R> R& with(R& object, std::vector<RenderObject*> children)
    {
        object.setChildren(std::move(children));
        return object;
    }

private:
    std::vector<std::unique_ptr<RenderObject>> m_objects;
};

/// A box of a fixed preferred size that counts its layouts.
class CountingBox : public RenderObject {
public:
    explicit CountingBox(Size preferred = {})
        : m_preferred(preferred)
    {
    }
    int layouts = 0;
    std::string debugName() const override { return "CountingBox"; }

protected:
    Size performLayout(const BoxConstraints& constraints) override
    {
        ++layouts;
        return constraints.constrain(m_preferred);
    }

private:
    Size m_preferred;
};

} // namespace ui::test
