// Wayland window tests' helpers: runtime folders, helper processes, screenshots.
#include "tests/host/wayland/wayland_test_support.h"

#include "tests/support/pixel_compare.h"
#include "ui/paint/png.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace host::test {
namespace {

std::string errnoText(int error)
{
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

void giveToCompositorUser(const std::string& path, mode_t mode)
{
    if (chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("chmod " + path + " failed: " + errnoText(errno));
    if (runningAsRoot() && chown(path.c_str(), unprivilegedUserId, unprivilegedGroupId) != 0)
        throw std::runtime_error("chown " + path + " failed: " + errnoText(errno));
}

} // namespace

bool runningAsRoot() { return geteuid() == 0; }

std::vector<std::string> unprivilegedLauncher()
{
    if (!runningAsRoot())
        return {};
    return { "setpriv", "--reuid=" + std::to_string(unprivilegedUserId),
        "--regid=" + std::to_string(unprivilegedGroupId), "--clear-groups" };
}

RuntimeFolder::RuntimeFolder(const char* stem)
{
    m_root = ui::test::temporaryFolder(stem);
    m_runtimeDir = m_root + "/runtime";
    m_home = m_root + "/home";
    try {
        // The compositor's user must reach the folders inside, but only it may use the
        // runtime folder: libwayland and sway refuse one that others can read.
        giveToCompositorUser(m_root, 0755);
        for (const auto* folder : { &m_runtimeDir, &m_home }) {
            if (mkdir(folder->c_str(), 0700) != 0)
                throw std::runtime_error("mkdir " + *folder + " failed: " + errnoText(errno));
            giveToCompositorUser(*folder, 0700);
        }
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        throw;
    }
}

RuntimeFolder::~RuntimeFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

std::string RuntimeFolder::writeFile(const std::string& name, const std::string& text) const
{
    const std::string path = m_root + "/" + name;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file.flush())
            throw std::runtime_error("cannot write " + path);
    }
    giveToCompositorUser(path, 0644);
    return path;
}

std::optional<std::string> RuntimeFolder::waitForWaylandSocket(Clock::duration timeout) const
{
    std::optional<std::string> found;
    waitUntil(
        [&] {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(m_runtimeDir, error)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("wayland-", 0) == 0 && entry.is_socket(error)) {
                    found = name;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

EnvironmentChanges onWayland(const WaylandDisplay& display, EnvironmentChanges more)
{
    more.emplace_back("XDG_RUNTIME_DIR", display.runtimeDir);
    more.emplace_back("WAYLAND_DISPLAY", display.socket);
    more.emplace_back("WAYLAND_SOCKET", std::nullopt);
    more.emplace_back("DISPLAY", std::nullopt);
    return more;
}

std::optional<PrintedWaylandStats> parsePrintedWaylandStats(const std::string& standardError)
{
    const auto at = standardError.rfind("wayland stats:");
    if (at == std::string::npos)
        return std::nullopt;
    PrintedWaylandStats stats;
    char decorations[16] = {};
    if (std::sscanf(standardError.c_str() + at,
            "wayland stats: scale=%lf buffer=%dx%d logical=%dx%d decorations=%15s configures=%d "
            "slots=%d",
            &stats.scale, &stats.bufferWidth, &stats.bufferHeight, &stats.logicalWidth,
            &stats.logicalHeight, decorations, &stats.configures, &stats.slots)
        != 8)
        return std::nullopt;
    stats.decorations = decorations;
    return stats;
}

std::optional<ui::Surface> readScreenshot(const std::string& path)
{
    ui::Surface surface;
    try {
        surface = ui::readPngFile(path);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    for (int y = 0; y < surface.height(); ++y) {
        ui::Argb* row = surface.row(y);
        for (int x = 0; x < surface.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    return surface;
}

std::optional<ui::Surface> crop(const ui::Surface& surface, const PixelRect& rect)
{
    if (rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0
        || rect.x + rect.width > surface.width() || rect.y + rect.height > surface.height())
        return std::nullopt;
    ui::Surface part(rect.width, rect.height);
    for (int y = 0; y < rect.height; ++y)
        std::copy_n(surface.row(rect.y + y) + rect.x, rect.width, part.row(y));
    return part;
}

::testing::AssertionResult showsWithin(const WindowCapture& capture, const ui::Surface& expected,
    const std::string& name, Clock::duration timeout)
{
    std::optional<ui::Surface> last;
    const auto shown = [&] {
        auto picture = capture();
        if (!picture)
            return false;
        if (picture->width() == expected.width() && picture->height() == expected.height()
            && std::equal(picture->data(),
                picture->data() + static_cast<std::ptrdiff_t>(expected.sizeInBytes() / 4),
                expected.data()))
            return true;
        last = std::move(picture);
        return false;
    };
    if (waitUntil(shown, timeout, 20ms))
        return ::testing::AssertionSuccess();
    if (!last)
        return ::testing::AssertionFailure()
            << name << ": no picture of the window could be taken within the time limit";
    return ui::test::surfacesMatch(name, *last, expected);
}

::testing::AssertionResult keepsShowing(const WindowCapture& capture, const ui::Surface& expected,
    const std::string& name, Clock::duration period)
{
    const auto deadline = Clock::now() + period;
    do {
        const auto picture = capture();
        if (!picture)
            return ::testing::AssertionFailure()
                << name << ": the window could not be captured while it should show its frame";
        auto same = ui::test::surfacesMatch(name, *picture, expected);
        if (!same)
            return same;
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return ::testing::AssertionSuccess();
}

} // namespace host::test
