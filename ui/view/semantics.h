// What assistive technology is told about a window: the Semantics view and the tree it feeds.
#pragma once

#include "ui/render/geometry.h"
#include "ui/view/render_view.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {

/// What a node is to a screen reader.
enum class SemanticsRole {
    Window, ///< the window itself: the tree's root, named by the window's caption
    Heading, ///< a heading of a level (1 is the top)
    Text, ///< static text
};

/// "window", "heading", "text".
const char* describeSemanticsRole(SemanticsRole role);

/// Yes-or-no facts about a node. Nothing on a static page is focusable.
struct SemanticsFlags {
    bool focusable = false; ///< takes keyboard focus
    bool focused = false; ///< has keyboard focus now
    bool operator==(const SemanticsFlags&) const = default;
};

/// What a Semantics view says about its child.
struct SemanticsProperties {
    SemanticsRole role = SemanticsRole::Text;
    /// The node's name. When empty, the texts below give it (joined by spaces).
    std::string label;
    /// 1 to 6 for a heading; 0 for other roles.
    int headingLevel = 0;
    SemanticsFlags flags;

    /// A heading of `level`, named by `label` or by the texts below.
    static SemanticsProperties heading(int level, std::string label = {});
    /// Static text, named by `label` or by the texts below.
    static SemanticsProperties text(std::string label = {});

    bool operator==(const SemanticsProperties&) const = default;
};

/// Makes its child one node for assistive technology, with a role and a name. The node
/// speaks for its subtree: the Text views below it make no nodes of their own (without a
/// label, their texts are the node's name); Semantics views below it make child nodes. A
/// Text outside any Semantics is a text node of its own. Layout and paint pass through.
class Semantics : public SingleChildRenderView {
public:
    Semantics(SemanticsProperties properties, ViewRef child, Key key = {});

    const SemanticsProperties properties;

    std::string debugFacts() const override;
    std::unique_ptr<RenderObject> createRender(BuildContext& context) const override;
    void updateRender(BuildContext& context, RenderObject& render) const override;
};

/// Stays the same for a node while what shows it stays in the tree: across rebuilds, resizes
/// and appearance changes. Never 0.
using SemanticsId = std::uint64_t;

/// One node of a SemanticsTree.
struct SemanticsNode {
    static constexpr std::size_t noParent = static_cast<std::size_t>(-1);

    SemanticsId id = 0;
    SemanticsRole role = SemanticsRole::Text;
    std::string name; ///< UTF-8
    int headingLevel = 0; ///< 1 to 6 for headings, else 0
    SemanticsFlags flags;
    Rect rect; ///< in the window, logical pixels
    std::size_t parent = noParent; ///< index in SemanticsTree::nodes()
    std::vector<std::size_t> children; ///< indices in SemanticsTree::nodes(), in reading order

    bool operator==(const SemanticsNode&) const = default;
};

/// An immutable picture of a window's semantics after a frame's layout. The nodes are in
/// reading order (depth first); the first is the window.
class SemanticsTree {
public:
    /// A tree of the window alone.
    SemanticsTree(SemanticsId windowId, std::string windowName, Size windowSize);
    explicit SemanticsTree(std::vector<SemanticsNode> nodes);

    const std::vector<SemanticsNode>& nodes() const { return m_nodes; }
    const SemanticsNode& root() const { return m_nodes.front(); }
    /// The node with `id`, or nullptr.
    const SemanticsNode* find(SemanticsId id) const;
    /// The index of the node with `id` in nodes(), or SemanticsNode::noParent.
    std::size_t indexOf(SemanticsId id) const;

    /// One node a line, two spaces of indent a level:
    /// `heading level=1 "Title" [16,18 251.668x28]`, then flags that are set ("focusable").
    std::string dump() const;

    bool operator==(const SemanticsTree&) const = default;

private:
    std::vector<SemanticsNode> m_nodes;
};

} // namespace ui
