// The debug dumps of a small page, checked against a golden text.
#include "tests/support/files.h"
#include "ui/view/column.h"
#include "ui/view/text.h"
#include "ui/view/window_title.h"
#include "view_fixture.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace ui;

/// A page like the application's: a 64-px bar with a title, a body with a centered line.
class TestPage : public StatelessView {
public:
    // Text with no style of its own takes the body style from DefaultTextStyle. The Column
    // stretches the fixed 64-unit bar across the width, and Flex gives the filled body the
    // remaining height.
    ViewRef build(BuildContext&) const override
    {
        const TextStyle body { 14, 20, 0.25, 0xFF1D1B1Eu };
        const TextStyle title { 22, 28, 0, 0xFF1D1B1Eu };
        return make<WindowTitle>("Test page",
            make<DefaultTextStyle>(body,
                make<Column>(
                    ViewList {
                        make<FixedSize>(std::nullopt, 64.0,
                            make<FilledBox>(0xFFD3BBFFu,
                                make<Padding>(Insets { 16, 0, 0, 0 },
                                    make<Align>(Alignment::centerLeft(),
                                        make<Text>("Шинэ хувилбар суулгагч", title))))),
                        make<Flex>(1.0,
                            make<FilledBox>(0xFFFFFBFFu,
                                make<Column>(ViewList { make<Text>("i am version 2") },
                                    MainAxisAlignment::SpaceEvenly))),
                    },
                    MainAxisAlignment::Start, CrossAxisAlignment::Stretch)));
    }
};

TEST(Dumps, ElementAndRenderTreesOfASmallPageMatchTheGolden)
{
    // 800×600 logical at scale 1.5. The host runs until it has nothing left to do, so both dumps
    // see the settled trees.
    host::HeadlessHost host(WindowMetrics::fromLogical(800, 600, 1.5));
    runApplication(make<TestPage>());
    host.runUntilIdle();
    const std::string actual = "# element tree\n" + host.binding().dumpElementTree()
        + "# render tree\n" + host.binding().dumpRenderTree();

    // UI_GOLDEN_DIR and UI_BINARY_DIR come from outside this file.
    const std::string goldenPath = std::string(UI_GOLDEN_DIR) + "/view/test_page.txt";
    const std::string expected = ui::test::readFile(goldenPath);
    // tools/rebaseline takes the actual dumps from here when it renews the baseline.
    const std::string actualPath = std::string(UI_BINARY_DIR) + "/test_page.actual.txt";
    // Any earlier actual file is removed first, so a file present afterwards always belongs to
    // this run's failure.
    std::remove(actualPath.c_str());
    if (actual != expected) {
        // Binary mode writes the dumps byte for byte, line endings included, so they can replace
        // the golden unchanged.
        std::ofstream(actualPath, std::ios::binary) << actual;
        // ADD_FAILURE is non-fatal. The full actual text is also printed, so the difference shows
        // without opening the file.
        ADD_FAILURE() << "the dumps differ from " << goldenPath << "; the actual ones are in "
                      << actualPath << " (tools/rebaseline test_page.txt accepts them)\n"
                      << actual;
    }
}

} // namespace
