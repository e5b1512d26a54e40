// Renders the application on the headless host and reads back where its texts were laid out.
#include "tests/app/page_fixture.h"

#include "app/app.h"

#include <filesystem>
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

RenderedPage renderPage(const ui::WindowMetrics& metrics, const ui::DesktopSettings& settings)
{
    host::HeadlessHost headless(metrics, settings);
    app::main();
    headless.runUntilIdle();
    return capture(headless);
}

int forEachPageBaseline(const std::string& folder, const std::string& extension,
    const std::function<void(const std::string& path, const ui::WindowMetrics& metrics,
        const ui::DesktopSettings& settings)>& check)
{
    // The name says what the baseline shows, in logical pixels.
    const std::regex name(R"(page-(\d+)x(\d+)@([0-9.]+)(-dark)?\.)" + extension);
    const std::filesystem::path directory = std::filesystem::path(UI_GOLDEN_DIR) / folder;
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string file = entry.path().filename().string();
        std::smatch match;
        if (!std::regex_match(file, match, name))
            continue;
        SCOPED_TRACE(file);
        ui::DesktopSettings settings;
        settings.appearance = match[4].matched ? ui::Appearance::Dark : ui::Appearance::Light;
        check(entry.path().string(),
            ui::WindowMetrics::fromLogical(
                std::stod(match[1]), std::stod(match[2]), std::stod(match[3])),
            settings);
        ++found;
    }
    return found;
}

} // namespace app::test
