// Layout geometry in logical pixels: sizes, offsets, rectangles, insets, alignment and box
// constraints.
#pragma once

#include <limits>
#include <string>

namespace ui {

inline constexpr double unbounded = std::numeric_limits<double>::infinity();

struct Size {
    double width = 0.0;
    double height = 0.0;
    bool operator==(const Size&) const = default;
};

struct Offset {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Offset&) const = default;
};

constexpr Offset operator+(Offset a, Offset b) { return { a.x + b.x, a.y + b.y }; }
constexpr Offset operator-(Offset a, Offset b) { return { a.x - b.x, a.y - b.y }; }

/// A rectangle: top-left corner and size.
struct Rect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    /// Left and top edges inclusive, right and bottom exclusive.
    bool contains(Offset point) const
    {
        return point.x >= x && point.y >= y && point.x < x + width && point.y < y + height;
    }
    bool operator==(const Rect&) const = default;
};

/// Space around a box, in logical pixels.
struct Insets {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    static constexpr Insets all(double value) { return { value, value, value, value }; }
    static constexpr Insets symmetric(double horizontal, double vertical)
    {
        return { horizontal, vertical, horizontal, vertical };
    }
    double horizontal() const { return left + right; }
    double vertical() const { return top + bottom; }
    bool operator==(const Insets&) const = default;
};

/// A point inside a box: x and y from -1 (left, top) through 0 (center) to 1 (right, bottom).
struct Alignment {
    double x = 0.0;
    double y = 0.0;

    static constexpr Alignment topLeft() { return { -1, -1 }; }
    static constexpr Alignment topCenter() { return { 0, -1 }; }
    static constexpr Alignment topRight() { return { 1, -1 }; }
    static constexpr Alignment centerLeft() { return { -1, 0 }; }
    static constexpr Alignment center() { return { 0, 0 }; }
    static constexpr Alignment centerRight() { return { 1, 0 }; }
    static constexpr Alignment bottomLeft() { return { -1, 1 }; }
    static constexpr Alignment bottomCenter() { return { 0, 1 }; }
    static constexpr Alignment bottomRight() { return { 1, 1 }; }

    /// Where a child of `child` size goes inside a box of `parent` size; a child bigger than
    /// the box gets a negative offset on that axis (it overflows evenly for center).
    Offset place(Size child, Size parent) const
    {
        return { (parent.width - child.width) * (x + 1.0) / 2.0,
            (parent.height - child.height) * (y + 1.0) / 2.0 };
    }
    bool operator==(const Alignment&) const = default;
};

/// The sizes a box may take: min ≤ width ≤ max and min ≤ height ≤ max. A max may be
/// `unbounded`; a min is always finite.
struct BoxConstraints {
    double minWidth = 0.0;
    double maxWidth = unbounded;
    double minHeight = 0.0;
    double maxHeight = unbounded;

    /// Exactly `size`.
    static BoxConstraints tight(Size size);
    /// From zero up to `size`.
    static BoxConstraints loose(Size size);
    /// Exactly `width` (or any width when absent) and exactly `height` (or any height).
    static BoxConstraints tightFor(double width, double height);

    bool isTight() const { return minWidth >= maxWidth && minHeight >= maxHeight; }
    bool hasBoundedWidth() const { return maxWidth < unbounded; }
    bool hasBoundedHeight() const { return maxHeight < unbounded; }
    /// The same maxima with the minima at zero.
    BoxConstraints loosened() const { return { 0.0, maxWidth, 0.0, maxHeight }; }
    /// Shrunk by `insets` on every side (never below zero).
    BoxConstraints deflated(const Insets& insets) const;
    /// `other` limited to these constraints: each bound of `other` clamped into this range.
    BoxConstraints enforced(const BoxConstraints& other) const;
    /// The size nearest to `size` that these constraints allow.
    Size constrain(Size size) const;
    double constrainWidth(double width) const;
    double constrainHeight(double height) const;
    /// The biggest size allowed; an unbounded axis takes its minimum instead.
    Size biggestOrSmallest() const;

    bool operator==(const BoxConstraints&) const = default;
};

/// "[x,y wxh]", each number as formatNumber writes it.
std::string formatRect(const Rect& rect);

} // namespace ui
