// Views that receive pointer and key input.
#include "ui/view/input_handlers.h"

#include "ui/view/input_handlers_p.h"

#include <cstddef>
#include <iterator>

namespace ui {

// Indexes the table by the key's numeric value, so the names must stay in the same order as the
// enumerators of LogicalKey.
const char* describeLogicalKey(LogicalKey key)
{
    // In the order of the enumeration.
    static constexpr const char* names[] = { "Unidentified", "A", "B", "C", "D", "E", "F", "G", "H",
        "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
        "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8",
        "Digit9", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
        "Enter", "Escape", "Tab", "Backspace", "Delete", "Insert", "Space", "Home", "End", "PageUp",
        "PageDown", "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Shift", "Control", "Alt",
        "Meta", "CapsLock", "ContextMenu" };
    // Fails the build when the table's length is not ContextMenu's value plus one. A key added or
    // removed before ContextMenu then needs its name added or removed here too.
    static_assert(std::size(names) == static_cast<std::size_t>(LogicalKey::ContextMenu) + 1,
        "a name for every key");
    const auto index = static_cast<std::size_t>(key);
    // A value outside the table, such as a LogicalKey cast from 200, gets "Unidentified" instead
    // of reading past the array.
    return index < std::size(names) ? names[index] : "Unidentified";
}

PointerHandler::PointerHandler(Callback onPointerEvent, ViewRef childView, Key key)
    : SingleChildRenderView(std::move(childView), std::move(key))
    , onPointer(std::move(onPointerEvent))
{
}

std::unique_ptr<RenderObject> PointerHandler::createRender(BuildContext&) const
{
    // The render object gets its own copy of the callback when it is created; the view keeps its
    // own.
    return std::make_unique<detail::PointerHandlerRender>(onPointer);
}

void PointerHandler::updateRender(BuildContext&, RenderObject& render) const
{
    // The cast assumes `render` came from this type's createRender. The callback is a plain field,
    // so replacing it on every update requests no layout or paint.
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
