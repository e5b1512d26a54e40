// Views that receive pointer and key input.
#include "ui/view/input_handlers.h"

#include "ui/view/input_handlers_p.h"

namespace ui {

PointerHandler::PointerHandler(Callback onPointerEvent, ViewRef childView, Key key)
    : SingleChildRenderView(std::move(childView), std::move(key))
    , onPointer(std::move(onPointerEvent))
{
}

std::unique_ptr<RenderObject> PointerHandler::createRender(BuildContext&) const
{
    return std::make_unique<detail::PointerHandlerRender>(onPointer);
}

void PointerHandler::updateRender(BuildContext&, RenderObject& render) const
{
    static_cast<detail::PointerHandlerRender&>(render).onPointer = onPointer;
}

KeyHandler::KeyHandler(Callback onKeyEvent, ViewRef childView, Key key)
    : SingleChildRenderView(std::move(childView), std::move(key))
    , onKey(std::move(onKeyEvent))
{
}

std::unique_ptr<RenderObject> KeyHandler::createRender(BuildContext&) const
{
    return std::make_unique<detail::KeyHandlerRender>(onKey);
}

void KeyHandler::updateRender(BuildContext&, RenderObject& render) const
{
    static_cast<detail::KeyHandlerRender&>(render).onKey = onKey;
}

} // namespace ui
