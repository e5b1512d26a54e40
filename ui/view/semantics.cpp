// What assistive technology is told about a window: the Semantics view and the tree it feeds.
#include "ui/view/semantics.h"

#include "ui/format/format.h"
#include "ui/render/text_render.h"
#include "ui/view/semantics_p.h"

#include <cassert>
#include <stdexcept>

namespace ui {

const char* describeSemanticsRole(SemanticsRole role)
{
    // Every enumerator has a case; "unknown" is reached only by a value cast from outside the
    // enumeration.
    switch (role) {
    case SemanticsRole::Window:
        return "window";
    case SemanticsRole::Heading:
        return "heading";
    case SemanticsRole::Text:
        return "text";
    }
    return "unknown";
}

SemanticsProperties SemanticsProperties::heading(int level, std::string label)
{
    // The level is not checked here; the Semantics constructor rejects a level outside 1 to 6.
    SemanticsProperties properties;
    properties.role = SemanticsRole::Heading;
    properties.label = std::move(label);
    properties.headingLevel = level;
    return properties;
}

SemanticsProperties SemanticsProperties::text(std::string label)
{
    // The role stays Text and the level stays 0, the member defaults.
    SemanticsProperties properties;
    properties.label = std::move(label);
    return properties;
}

// ---- Semantics ------------------------------------------------------------------------------

Semantics::Semantics(SemanticsProperties nodeProperties, ViewRef childView, Key key)
    : SingleChildRenderView(std::move(childView), std::move(key))
    , properties(std::move(nodeProperties))
{
    const bool heading = properties.role == SemanticsRole::Heading;
    // A heading must have a level from 1 to 6 and every other role exactly 0. heading(7) throws,
    // and so does a Text role with level 2.
    if (heading ? properties.headingLevel < 1 || properties.headingLevel > 6
                : properties.headingLevel != 0) {
        throw std::invalid_argument("a Semantics heading needs a level from 1 to 6, and "
                                    "other roles none (level 0); got role "
            + std::string(describeSemanticsRole(properties.role)) + " with level "
            + std::to_string(properties.headingLevel));
    }
}

std::string Semantics::debugFacts() const
{
    std::string facts = concat("role=", describeSemanticsRole(properties.role));
    // The level and label appear only when set, e.g. `role=heading level=2 label=` followed by the
    // quoted label.
    if (properties.headingLevel != 0) {
        facts += concat(" level=", std::to_string(properties.headingLevel));
    }
    if (!properties.label.empty()) {
        facts += concat(" label=", quoted(properties.label));
    }
    return facts;
}

std::unique_ptr<RenderObject> Semantics::createRender(BuildContext&) const
{
    return std::make_unique<detail::SemanticsRender>(properties);
}

void Semantics::updateRender(BuildContext&, RenderObject& render) const
{
    static_cast<detail::SemanticsRender&>(render).setProperties(properties);
}

void detail::SemanticsRender::setProperties(const SemanticsProperties& properties)
{
    // Equal properties change nothing and request no layout. Any change to the role, label, level
    // or flags marks layout, so that a new frame's layout follows.
    if (properties == m_properties) {
        return;
    }
    m_properties = properties;
    markNeedsLayout();
}

// ---- SemanticsTree --------------------------------------------------------------------------

SemanticsTree::SemanticsTree(SemanticsId windowId, std::string windowName, Size windowSize)
{
    SemanticsNode window;
    window.id = windowId;
    window.role = SemanticsRole::Window;
    window.name = std::move(windowName);
    // The window node's rect starts at the origin and covers the whole window. Its parent stays
    // noParent, which the vector constructor requires of the first node.
    window.rect = { 0, 0, windowSize.width, windowSize.height };
    m_nodes.push_back(std::move(window));
}

SemanticsTree::SemanticsTree(std::vector<SemanticsNode> nodes)
    : m_nodes(std::move(nodes))
{
    // Each later node must name a parent with a smaller index. This keeps parents before children
    // and rules out cycles. A node at index 3 whose parent is 3, 5 or noParent throws.
    if (m_nodes.empty() || m_nodes.front().parent != SemanticsNode::noParent) {
        throw std::invalid_argument("a semantics tree needs its window as the first node");
    }
    for (std::size_t i = 1; i < m_nodes.size(); ++i) {
        if (m_nodes[i].parent >= i) {
            throw std::invalid_argument("semantics node " + std::to_string(i)
                + " must come after its parent, in reading order");
        }
    }
}

std::size_t SemanticsTree::indexOf(SemanticsId id) const
{
    // A linear search in reading order. noParent doubles as the not-found result.
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].id == id) {
            return i;
        }
    }
    return SemanticsNode::noParent;
}

const SemanticsNode* SemanticsTree::find(SemanticsId id) const
{
    const std::size_t index = indexOf(id);
    return index == SemanticsNode::noParent ? nullptr : &m_nodes[index];
}

namespace {

void dumpNode(
    const std::vector<SemanticsNode>& nodes, std::size_t index, int depth, std::string& out)
{
    const SemanticsNode& node = nodes[index];
    // Two spaces per level: a node at depth 2 gets four spaces, and its children are written after
    // it at depth 3.
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += describeSemanticsRole(node.role);
    if (node.headingLevel != 0) {
        out += concat(" level=", std::to_string(node.headingLevel));
    }
    out += concat(" ", quoted(node.name), " ", formatRect(node.rect));
    if (node.flags.focusable) {
        out += " focusable";
    }
    if (node.flags.focused) {
        out += " focused";
    }
    out += '\n';
    for (std::size_t child : node.children) {
        dumpNode(nodes, child, depth + 1, out);
    }
}

/// Walks the render tree in paint order, which is reading order on a page.
class SemanticsCollector {
public:
    explicit SemanticsCollector(std::vector<SemanticsNode>& nodes)
        : m_nodes(nodes)
    {
    }

    /// `origin`: the window position of `render`'s parent.
    void visit(const RenderObject& render, Offset origin, std::size_t parent, std::size_t speaker)
    {
        // `here` is this render's window position: with origin (10,20) and offset (5,0) it is
        // (15,20). Its children are visited with it as their origin.
        const Offset here = origin + render.offset();
        const Rect rect { here.x, here.y, render.size().width, render.size().height };
        // A SemanticsRender adds a node under `parent` and becomes both parent and speaker for its
        // whole subtree.
        if (const auto* node = dynamic_cast<const detail::SemanticsRender*>(&render)) {
            const SemanticsProperties& properties = node->properties();
            const std::size_t index = add(render, properties.role, properties.label, rect, parent);
            m_nodes[index].headingLevel = properties.headingLevel;
            m_nodes[index].flags = properties.flags;
            // Texts gathered below this node are appended from this index on.
            const std::size_t firstText = m_texts.size();
            for (const RenderObject* child : render.children()) {
                visit(*child, here, index, index);
            }
            if (properties.label.empty()) {
                // Only texts from this subtree are joined, because each nested Semantics truncates
                // its own texts when it returns. With Text "A", then a nested Semantics over "B",
                // then Text "C", the inner node is named "B" and the outer node "A C".
                m_nodes[index].name = joinTexts(firstText);
            }
            // Dropping this node's texts keeps them out of the name of an enclosing speaker.
            m_texts.resize(firstText);
            return;
        }
        if (const auto* text = dynamic_cast<const TextRender*>(&render)) {
            // Under a speaker, text, even empty text, only feeds the speaker's name. Outside any
            // speaker, non-empty text becomes its own Text node and empty text makes none.
            if (speaker != SemanticsNode::noParent) {
                m_texts.push_back(text->text());
            } else if (!text->text().empty()) {
                add(render, SemanticsRole::Text, text->text(), rect, parent);
            }
        }
        // Other render objects, text included, make no node. Their children are visited with the
        // same parent and speaker, so they attach to the nearest enclosing node.
        for (const RenderObject* child : render.children()) {
            visit(*child, here, parent, speaker);
        }
    }

private:
    std::size_t add(const RenderObject& render, SemanticsRole role, const std::string& name,
        const Rect& rect, std::size_t parent)
    {
        SemanticsNode node;
        // The id is the render object's serial, so it follows that render object.
        node.id = render.serial();
        node.role = role;
        node.name = name;
        node.rect = rect;
        node.parent = parent;
        m_nodes.push_back(std::move(node));
        const std::size_t index = m_nodes.size() - 1;
        // `parent` is always an index already in m_nodes, since a node is added before its
        // children are visited. The new node's index is appended to its parent's list, which keeps
        // children in visit order.
        m_nodes[parent].children.push_back(index);
        return index;
    }

    std::string joinTexts(std::size_t first) const
    {
        std::string joined;
        // Empty texts are skipped and the rest are separated by single spaces: "Hello", "",
        // "world" give "Hello world".
        for (std::size_t i = first; i < m_texts.size(); ++i) {
            if (m_texts[i].empty()) {
                continue;
            }
            if (!joined.empty()) {
                joined += ' ';
            }
            joined += m_texts[i];
        }
        return joined;
    }

    std::vector<SemanticsNode>& m_nodes;
    std::vector<std::string> m_texts; ///< of the nodes being visited, innermost last
};

} // namespace

std::string SemanticsTree::dump() const
{
    std::string out;
    // Writing starts at the window node at depth 0, and dumpNode follows the child indices from
    // there.
    if (!m_nodes.empty()) {
        dumpNode(m_nodes, 0, 0, out);
    }
    return out;
}

SemanticsTree detail::collectSemantics(
    const RenderObject& root, const std::string& windowName, Size windowSize)
{
    // The window node comes from the window-only constructor and takes the root render object's
    // serial as its id.
    std::vector<SemanticsNode> nodes = SemanticsTree(root.serial(), windowName, windowSize).nodes();
    SemanticsCollector collector(nodes);
    for (const RenderObject* child : root.children()) {
        // The root itself is not checked for Semantics or Text; only its children are visited.
        // They start with the window node (index 0) as parent and no speaker, so text directly
        // under the root makes Text nodes. The final constructor checks the finished order.
        collector.visit(*child, root.offset(), 0, SemanticsNode::noParent);
    }
    return SemanticsTree(std::move(nodes));
}

} // namespace ui
