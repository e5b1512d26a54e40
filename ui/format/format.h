// Text for dumps and messages, shared by every layer: numbers, quoted text, concatenation.
#pragma once

#include <string>
#include <string_view>

namespace ui {

/// Shortest readable form: whole numbers without a fraction ("64"), others with up to three
/// decimals and no trailing zeros ("533.333", "0.5"); "inf" for unbounded, "nan" for NaN.
/// Huge values are written out whole, every digit of their exact value. The same digits on
/// every platform and in every locale.
std::string formatNumber(double value);
/// The parts one after the other. (Building strings this way rather than with "literal" + a
/// temporary also keeps GCC 12's -Wrestrict false alarm at -O3 away.)
template <class... Parts> std::string concat(const Parts&... parts)
{
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}
/// The text in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);

} // namespace ui
