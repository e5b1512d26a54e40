// Renders the application on the headless host and reads back where its texts were laid out.
#include "tests/app/page_fixture.h"

#include "app/app.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>

namespace app::test {

namespace {

/// The dump's line of the Text showing `text`, whole or cut short with an ellipsis.
std::optional<std::smatch> findText(const std::string& renderDump, std::string_view text)
{
    // Lines look like: Text [354.855,322 90.289x20] "i am version 2" size=14 ...
    static const std::regex line(
        R"(Text \[([-0-9.]+),([-0-9.]+) ([0-9.]+)x([0-9.]+)\] "([^"]*)\"([^\n]*))");
    // The ellipsis is compared as bytes, so the size checks below count bytes, not characters.
    static const std::string ellipsis = "…";
    for (std::sregex_iterator it(renderDump.begin(), renderDump.end(), line), end; it != end;
         ++it) {
        // Group 5 is the text between the quotes, as the Text shows it.
        const std::string shown = (*it)[5].str();
        // A shown text counts as cut short when it ends in the ellipsis and what comes before it
        // starts `text`: for `text` "New Version Installer", a shown "New Vers…" matches.
        const bool cut = shown.size() >= ellipsis.size() && shown.ends_with(ellipsis)
            && text.starts_with(std::string_view(shown).substr(0, shown.size() - ellipsis.size()));
        // The first line in dump order that matches, exactly or cut short, wins.
        if (shown == text || cut)
            return *it;
    }
    // ADD_FAILURE records the failure but lets the test run on, so callers must handle the empty
    // result.
    ADD_FAILURE() << "no Text \"" << text << "\" in the render tree:\n" << renderDump;
    return std::nullopt;
}

} // namespace

Box textBox(const std::string& renderDump, std::string_view text)
{
    const auto match = findText(renderDump, text);
    // When the text is absent, an all-zero box is returned, so later checks on it fail instead of
    // reading a missing match.
    if (!match)
        return {};
    // Groups 1 to 4 are left, top, width and height, in the order Box declares them.
    return { std::stod((*match)[1]), std::stod((*match)[2]), std::stod((*match)[3]),
        std::stod((*match)[4]) };
}

bool textIsEllipsized(const std::string& renderDump, std::string_view text)
{
    const auto match = findText(renderDump, text);
    // Group 6 is the rest of the line after the closing quote, and an " ellipsized" flag there
    // marks the cut. An absent text gives false.
    return match && (*match)[6].str().find(" ellipsized") != std::string::npos;
}

RenderedPage capture(host::HeadlessHost& headless)
{
    const ui::WindowBinding& binding = headless.binding();
    // The braces fill RenderedPage in the order of its fields, so this order must match the
    // struct.
    return { headless.surface(), binding.dumpRenderTree(), binding.dumpElementTree(),
        headless.title(), binding.stats() };
}

RenderedPage renderPage(const ui::WindowMetrics& metrics, const ui::DesktopSettings& settings)
{
    // Each call makes its own host, so the result is a fresh start at these metrics and settings.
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
    const std::regex name(R"(page-(\d+)x(\d+)@([0-9.]+)(-dark)?(-text([0-9.]+))?\.)" + extension);
    const std::filesystem::path directory = std::filesystem::path(UI_GOLDEN_DIR) / folder;
    int found = 0;
    // Only the top level of the folder is read, and a missing folder makes the iterator throw.
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string file = entry.path().filename().string();
        std::smatch match;
        // regex_match needs the whole file name to fit, so other files in the folder are skipped.
        if (!std::regex_match(file, match, name))
            continue;
        SCOPED_TRACE(file);
        ui::DesktopSettings settings;
        settings.appearance = match[4].matched ? ui::Appearance::Dark : ui::Appearance::Light;
        // Without a "-text" part, the default text scale of DesktopSettings stays.
        if (match[6].matched)
            settings.textScale = std::stod(match[6]);
        check(entry.path().string(),
            ui::WindowMetrics::fromLogical(
                std::stod(match[1]), std::stod(match[2]), std::stod(match[3])),
            settings);
        // Only the names that matched are counted.
        ++found;
    }
    return found;
}

} // namespace app::test
