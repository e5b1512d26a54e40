// Numbers in dumps: short for the sizes layouts make, and whole and exact for any double.
#include "ui/format/format.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

using ui::formatNumber;

// Layout sizes print with at most three decimals and no trailing zeros (1600 / 3 gives "533.333",
// -12.25 stays "-12.25"). Anything that rounds to zero, negative zero included, prints as a plain
// "0" with no sign. The infinities keep their sign, while a NaN of either sign prints as "nan".
TEST(FormatNumber, ShortFormsForLayoutSizes)
{
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        { 64, "64" },
        { 0.5, "0.5" },
        { 1600.0 / 3.0, "533.333" },
        { 2.0 / 3.0, "0.667" },
        { -12.25, "-12.25" },
        { -0.0, "0" },
        { -0.0004, "0" },
        { 1e-300, "0" },
        { std::numeric_limits<double>::denorm_min(), "0" },
        { std::numeric_limits<double>::infinity(), "inf" },
        { -std::numeric_limits<double>::infinity(), "-inf" },
        { std::nan(""), "nan" },
        { -std::nan(""), "nan" },
    };
    for (const auto& c : cases) {
        // The expected text labels each case in the failure output, since the values alone can
        // print alike.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatNumber(c.value), c.expected);
    }
}

TEST(FormatNumber, HugeValuesArePrintedWhole)
{
    // A double's exact value, all of its hundreds of digits: reading it back gives the same
    // double, and nothing is cut off.
    const struct {
        double value;
        const char* leadingDigits;
        std::size_t digits;
    } cases[] = {
        { 1e300, "1000000000000000052504760255204420248704468581108159154915854115511802", 301 },
        { -1e300, "-1000000000000000052504760255204420248704468581108159154915854115511802", 302 },
        { std::numeric_limits<double>::max(), "179769313486231570814527423731704356798070567",
            309 },
        { -std::numeric_limits<double>::max(), "-17976931348623157081452742373170435679807056",
            310 },
        { 123456789012345678901234567890.0, "123456789012345677877719597056", 30 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leadingDigits);
        const std::string text = formatNumber(c.value);
        // rfind from position 0 only finds a match that starts at index 0, so this is a
        // starts-with check on the leading digits.
        EXPECT_EQ(text.rfind(c.leadingDigits, 0), 0u) << text;
        // The length pins the full digit count: 1e300 prints as 301 digits, and its negative adds
        // one character for the minus sign.
        EXPECT_EQ(text.size(), c.digits) << text;
        // No dot, exponent or letter may appear, so a huge value is written out as a whole
        // integer.
        EXPECT_EQ(text.find_first_not_of("-0123456789"), std::string::npos) << text;
        // Parsing the text back with strtod must give the identical double, which only exact
        // digits guarantee.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
    }
}

} // namespace
