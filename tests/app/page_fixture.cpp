// Renders the application on the headless host and reads back where its texts were laid out.
#include "tests/app/page_fixture.h"

#include "app/app.h"

#include <gtest/gtest.h>
#include <regex>

namespace app::test {

Box textBox(const std::string& renderDump, std::string_view text)
{
    // Lines look like: Text [354.855,322 90.289x20] "i am version 2" size=14 ...
    static const std::regex line(
        R"(Text \[([-0-9.]+),([-0-9.]+) ([0-9.]+)x([0-9.]+)\] "([^"]*)\")");
    for (std::sregex_iterator it(renderDump.begin(), renderDump.end(), line), end; it != end;
         ++it) {
        const std::smatch& match = *it;
        if (match[5].str() == text)
            return { std::stod(match[1]), std::stod(match[2]), std::stod(match[3]),
                std::stod(match[4]) };
    }
    ADD_FAILURE() << "no Text \"" << text << "\" in the render tree:\n" << renderDump;
    return {};
}

RenderedPage capture(host::HeadlessHost& headless)
{
    const ui::WindowBinding& binding = headless.binding();
    return { headless.surface(), binding.dumpRenderTree(), binding.dumpElementTree(),
        headless.title(), binding.stats() };
}

RenderedPage renderPage(const ui::WindowMetrics& metrics)
{
    host::HeadlessHost headless(metrics);
    app::main();
    headless.runUntilIdle();
    return capture(headless);
}

} // namespace app::test
