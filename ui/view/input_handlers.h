// Views that receive pointer and key input.
#pragma once

#include "ui/view/input_event.h"
#include "ui/view/render_view.h"

#include <functional>

namespace ui {

/// Calls `onPointer` for each pointer event over its child's box (Move, Down, Up, Scroll;
/// the event keeps window coordinates). Handlers nested under the pointer are called deepest
/// first. Leave events reach no handler.
class PointerHandler : public SingleChildRenderView {
public:
    using Callback = std::function<void(const PointerEvent&)>;

    PointerHandler(Callback onPointerEvent, ViewRef child, Key key = {});

    const Callback onPointer;

    std::unique_ptr<RenderObject> createRender(BuildContext& context) const override;
    void updateRender(BuildContext& context, RenderObject& render) const override;
};

/// Calls `onKey` for every key event the window gets (there is no focus: every KeyHandler
/// shown gets it, in tree order).
class KeyHandler : public SingleChildRenderView {
public:
    using Callback = std::function<void(const KeyEvent&)>;

    KeyHandler(Callback onKeyEvent, ViewRef child, Key key = {});

    const Callback onKey;

    std::unique_ptr<RenderObject> createRender(BuildContext& context) const override;
    void updateRender(BuildContext& context, RenderObject& render) const override;
};

} // namespace ui
