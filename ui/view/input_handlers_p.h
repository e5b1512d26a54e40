// The render objects behind PointerHandler and KeyHandler, found by input dispatch.
#pragma once

#include "ui/view/input_handlers.h"

namespace ui::detail {

/// Passes layout and paint through to its child and holds a pointer callback.
class PointerHandlerRender final : public RenderObject {
public:
    explicit PointerHandlerRender(PointerHandler::Callback callback)
        : onPointer(std::move(callback))
    {
    }
    PointerHandler::Callback onPointer;

    bool paintsOpaque() const override { return childCoversOpaque(); }
    std::string debugName() const override { return "PointerHandler"; }

protected:
    Size performLayout(const BoxConstraints& constraints) override
    {
        return layoutOnlyChild(constraints);
    }
};

/// Passes layout and paint through to its child and holds a key callback.
class KeyHandlerRender final : public RenderObject {
public:
    explicit KeyHandlerRender(KeyHandler::Callback callback)
        : onKey(std::move(callback))
    {
    }
    KeyHandler::Callback onKey;

    bool paintsOpaque() const override { return childCoversOpaque(); }
    std::string debugName() const override { return "KeyHandler"; }

protected:
    Size performLayout(const BoxConstraints& constraints) override
    {
        return layoutOnlyChild(constraints);
    }
};

} // namespace ui::detail
