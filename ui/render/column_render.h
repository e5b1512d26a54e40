// Children stacked top to bottom, with the main-axis spacing modes and flexible children.
#pragma once

#include "ui/render/render_object.h"

namespace ui {

/// Where the children go along the column when they leave free space.
enum class MainAxisAlignment { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
/// Where each child goes across the column.
enum class CrossAxisAlignment { Start, End, Center, Stretch };
/// Max: the column is as tall as allowed. Min: as tall as its children.
enum class MainAxisSize { Max, Min };

const char* toString(MainAxisAlignment value);
const char* toString(CrossAxisAlignment value);
const char* toString(MainAxisSize value);

/// A child of a column that takes a share of the space the other children leave: its factor
/// over the sum of the factors. Elsewhere it just passes its child through.
class FlexRender : public RenderObject {
public:
    explicit FlexRender(double factor);

    double factor() const { return m_factor; }
    void setFactor(double factor);

    bool paintsOpaque() const override { return childCoversOpaque(); }
    std::string debugName() const override { return "Flex"; }
    std::string debugFacts() const override;

protected:
    Size performLayout(const BoxConstraints& constraints) override;

private:
    double m_factor;
};

/// Lays children out top to bottom. Children other than FlexRender get an unbounded height;
/// then the flexible ones share what is left and are made exactly that tall. A flexible
/// child needs a bounded height: layout throws std::logic_error, in every build, when the
/// column has flexible children and an unbounded height. Free space left over is spread by the
/// main-axis alignment; when the children overflow, they start at the top. Across, a child gets at
/// most the column's width (exactly that width when stretched).
class ColumnRender : public RenderObject {
public:
    ColumnRender(MainAxisAlignment mainAxis, CrossAxisAlignment crossAxis, MainAxisSize mainSize);

    void setMainAxisAlignment(MainAxisAlignment value);
    void setCrossAxisAlignment(CrossAxisAlignment value);
    void setMainAxisSize(MainAxisSize value);
    MainAxisAlignment mainAxisAlignment() const { return m_mainAxis; }
    CrossAxisAlignment crossAxisAlignment() const { return m_crossAxis; }
    MainAxisSize mainAxisSize() const { return m_mainSize; }

    /// Opaque when the children tile the whole column and each paints opaque.
    bool paintsOpaque() const override;
    std::string debugName() const override { return "Column"; }
    std::string debugFacts() const override;

protected:
    Size performLayout(const BoxConstraints& constraints) override;

private:
    MainAxisAlignment m_mainAxis;
    CrossAxisAlignment m_crossAxis;
    MainAxisSize m_mainSize;
};

} // namespace ui
