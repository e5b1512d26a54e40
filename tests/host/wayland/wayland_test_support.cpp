// Wayland window tests' helpers: runtime folders, helper processes, screenshots.
#include "tests/host/wayland/wayland_test_support.h"

#include "tests/support/pixel_compare.h"
#include "ui/paint/png.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Spawns `arguments` with stdin from /dev/null and stdout/stderr into the given files (the
// same one for both when they are equal), optionally in a new process group.
pid_t spawn(const std::vector<std::string>& arguments, const EnvironmentChanges& changes,
    const std::string& outputPath, const std::string& errorPath, bool ownGroup)
{
    if (arguments.empty())
        throw std::runtime_error("spawn: no command given");
    auto environment = environmentWith(changes);
    auto envp = pointersTo(environment);
    auto argumentCopy = arguments;
    auto argv = pointersTo(argumentCopy);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_TRUNC, 0);
    if (errorPath == outputPath)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    const int spawned
        = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + arguments.front() + ": " + errnoText(spawned));
    return pid;
}

// Waits for `pid` until `deadline`; its decoded status, or nullopt when it still runs.
std::optional<int> reapBy(pid_t pid, Clock::time_point deadline)
{
    for (;;) {
        int status = 0;
        const pid_t result = waitpid(pid, &status, WNOHANG);
        if (result == pid)
            return decodeStatus(status);
        if (result < 0)
            return -1;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
}

std::string joined(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const auto& argument : arguments)
        text += (text.empty() ? "" : " ") + argument;
    return text;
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
    std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp " + pattern + " failed: " + errnoText(errno));
    m_root = pattern;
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

ServiceProcess::ServiceProcess(
    std::vector<std::string> arguments, const EnvironmentChanges& changes)
    : m_logPath(temporaryPath("wayland-test-service"))
{
    // The log may be written by a process that has dropped to the unprivileged user.
    chmod(m_logPath.c_str(), 0666);
    m_pid = spawn(arguments, changes, m_logPath, m_logPath, true);
}

ServiceProcess::~ServiceProcess()
{
    stop();
    std::remove(m_logPath.c_str());
}

bool ServiceProcess::running()
{
    if (m_status)
        return false;
    m_status = reapBy(m_pid, Clock::now());
    return !m_status;
}

std::string ServiceProcess::log() const { return readFile(m_logPath); }

int ServiceProcess::stop(Clock::duration grace)
{
    if (!running())
        return *m_status;
    // Its whole group: a compositor may have started helpers of its own.
    ::kill(-m_pid, SIGTERM);
    m_status = reapBy(m_pid, Clock::now() + grace);
    if (!m_status) {
        ::kill(-m_pid, SIGKILL);
        m_status = reapBy(m_pid, Clock::now() + grace);
    }
    // A helper left behind in the group would outlive the test.
    ::kill(-m_pid, SIGKILL);
    return m_status.value_or(-1);
}

CommandResult runCommand(const std::vector<std::string>& arguments,
    const EnvironmentChanges& changes, Clock::duration timeout)
{
    const std::string outputPath = temporaryPath("wayland-test-stdout");
    const std::string errorPath = temporaryPath("wayland-test-stderr");
    CommandResult result;
    try {
        const pid_t pid = spawn(arguments, changes, outputPath, errorPath, false);
        auto status = reapBy(pid, Clock::now() + timeout);
        if (!status) {
            ::kill(pid, SIGKILL);
            status = reapBy(pid, Clock::now() + settleTimeout);
            result.timedOut = true;
        }
        result.status = status.value_or(-1);
    } catch (...) {
        std::remove(outputPath.c_str());
        std::remove(errorPath.c_str());
        throw;
    }
    result.output = readFile(outputPath);
    result.error = readFile(errorPath);
    std::remove(outputPath.c_str());
    std::remove(errorPath.c_str());
    return result;
}

std::string describe(const std::vector<std::string>& arguments, const CommandResult& result)
{
    std::string text = "`" + joined(arguments) + "` ";
    if (result.timedOut)
        text += "did not finish in time";
    else
        text += "exited with " + std::to_string(result.status);
    if (!result.error.empty())
        text += ": " + result.error;
    return text;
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
    const auto deadline = Clock::now() + timeout;
    std::optional<ui::Surface> last;
    for (;;) {
        if (auto picture = capture()) {
            if (picture->width() == expected.width() && picture->height() == expected.height()
                && std::equal(picture->data(),
                    picture->data() + static_cast<std::ptrdiff_t>(expected.sizeInBytes() / 4),
                    expected.data()))
                return ::testing::AssertionSuccess();
            last = std::move(picture);
        }
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(20ms);
    }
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

bool waitUntil(const std::function<bool()>& condition, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

} // namespace host::test
