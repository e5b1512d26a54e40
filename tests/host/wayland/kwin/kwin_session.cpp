// A private KWin for the window tests: started on its own bus, driven through kwin_control.py.
#include "tests/host/wayland/kwin/kwin_session.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace host::test {
namespace {

constexpr auto startTimeout = 30s;
constexpr auto controlTimeout = 20s;

const std::string python = "/usr/bin/python3";

std::string lastLines(const std::string& text, int count)
{
    auto at = text.size();
    for (int line = 0; line <= count && at != std::string::npos && at > 0; ++line)
        at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

/// `text` as a JavaScript string literal.
std::string javaScriptString(const std::string& text)
{
    std::string literal = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            literal.push_back('\\');
        literal.push_back(c);
    }
    return literal + "\"";
}

/// A script's lookup of the window with this caption, as `window` (undefined when none).
std::string findWindow(const std::string& caption)
{
    return "const window = workspace.clientList().find(client => client.caption === "
        + javaScriptString(caption) + ");\n";
}

} // namespace

KwinSession::KwinSession(int physicalWidth, int physicalHeight, double scale)
    : m_scale(scale)
{
    const auto installed = findOnPath("kwin_wayland");
    if (!installed)
        throw KwinUnavailable(
            "kwin_wayland is not installed (Debian: apt-get install kwin-wayland)");
    const auto daemon = findOnPath("dbus-daemon");
    if (!daemon)
        throw KwinUnavailable("dbus-daemon is not installed (Debian: apt-get install dbus)");
    if (access(python.c_str(), X_OK) != 0
        || runProgram({ python, "-c", "import dbus" }, {}, controlTimeout).exitCode != 0)
        throw KwinUnavailable(python
            + " with its dbus module drives KWin and is missing "
              "(Debian: apt-get install python3-dbus)");
    try {
        start(*installed, *daemon, physicalWidth, physicalHeight);
    } catch (const KwinUnavailable&) {
        throw;
    } catch (const std::exception& error) {
        throw KwinUnavailable(std::string("KWin could not be started: ") + error.what());
    }
}

void KwinSession::start(
    const std::string& kwin, const std::string& daemon, int physicalWidth, int physicalHeight)
{
    m_folder = std::make_unique<RuntimeFolder>("kwin-window-test");
    // Debian's kwin_wayland carries the file capability cap_sys_resource, which a container
    // may refuse to grant (exec fails with EPERM); a plain copy has none. The copy keeps the
    // name: KWin's own Qt platform plug-in loads only into a binary called kwin_wayland.
    const std::string copy = m_folder->root() + "/kwin_wayland";
    std::filesystem::copy_file(kwin, copy);
    // The driver runs as KWin's user, who may not read the source tree (a checkout in root's
    // home, mode 0700): it runs from a copy in the folder, which that user can read.
    m_controlScript = m_folder->root() + "/kwin_control.py";
    std::filesystem::copy_file(UI_KWIN_CONTROL_SCRIPT, m_controlScript);

    // KWin, its bus and the scripts' driver all run as the compositor's user: the bus answers
    // no one else, and KWin's settings go to the folder's home, not the tests' own.
    const EnvironmentChanges session {
        { "HOME", m_folder->home() },
        { "XDG_CONFIG_HOME", m_folder->home() + "/.config" },
        { "XDG_CACHE_HOME", m_folder->home() + "/.cache" },
        { "XDG_DATA_HOME", m_folder->home() + "/.local/share" },
        { "XDG_RUNTIME_DIR", m_folder->runtimeDir() },
    };
    m_busAddress = "unix:path=" + m_folder->root() + "/bus";
    auto launcher = unprivilegedLauncher();
    auto busCommand = launcher;
    busCommand.insert(busCommand.end(),
        { daemon, "--session", "--nofork", "--nopidfile", "--address=" + m_busAddress });
    m_bus = std::make_unique<ServiceProcess>(busCommand, session);

    // --width and --height are logical pixels: the output is that many times the scale.
    const auto logical
        = [this](int physical) { return std::to_string(std::lround(physical / m_scale)); };
    std::ostringstream scaleText;
    scaleText << m_scale;
    auto environment = session;
    environment.insert(environment.end(),
        {
            { "DBUS_SESSION_BUS_ADDRESS", m_busAddress },
            { "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1" },
            // Scripts' print() reaches the log only with this: their reports are read there.
            { "QT_LOGGING_RULES", "js.debug=true" },
            { "WAYLAND_DISPLAY", std::nullopt },
            { "WAYLAND_SOCKET", std::nullopt },
            { "DISPLAY", std::nullopt },
            { "QT_QPA_PLATFORM", std::nullopt },
        });
    auto kwinCommand = launcher;
    kwinCommand.insert(kwinCommand.end(),
        { copy, "--virtual", "--width", logical(physicalWidth), "--height", logical(physicalHeight),
            "--scale", scaleText.str(), "--socket", "wayland-0", "--no-lockscreen",
            "--no-global-shortcuts", "--no-kactivities" });
    m_kwin = std::make_unique<ServiceProcess>(kwinCommand, environment);
    const auto exitedAtStart = [this] {
        return KwinUnavailable("kwin_wayland exited with " + std::to_string(m_kwin->stop())
            + " as it started; its log ends:\n" + lastLines(m_kwin->log(), 15));
    };

    std::optional<std::string> socket;
    waitUntil(
        [&] {
            socket = m_folder->waitForWaylandSocket(0s);
            return socket || !m_kwin->running();
        },
        startTimeout);
    if (!m_kwin->running())
        throw exitedAtStart();
    if (!socket)
        throw KwinUnavailable("kwin_wayland made no Wayland socket within 30 s; its log ends:\n"
            + lastLines(m_kwin->log(), 15));
    m_display = { m_folder->runtimeDir(), *socket };
    // Ready once a screenshot can be had: the bus, the scripting and the effects are up.
    const bool ready = waitUntil(
        [&] { return !m_kwin->running() || captureOutput().has_value(); }, startTimeout);
    if (!m_kwin->running())
        throw exitedAtStart();
    if (!ready)
        throw KwinUnavailable("KWin took no screenshot within 30 s (" + m_lastError
            + "); its log ends:\n" + lastLines(m_kwin->log(), 15));
}

KwinSession::~KwinSession()
{
    // KWin before its bus, so that it does not see the bus go first.
    m_kwin.reset();
    m_bus.reset();
}

bool KwinSession::control(const std::vector<std::string>& arguments)
{
    auto command = unprivilegedLauncher();
    command.insert(command.end(), { python, m_controlScript });
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto result = runProgram(command,
        { { "DBUS_SESSION_BUS_ADDRESS", m_busAddress }, { "HOME", m_folder->home() } },
        controlTimeout);
    if (result.exitCode == 0 && !result.timedOut) {
        m_lastError.clear();
        return true;
    }
    m_lastError = describe(command, result);
    return false;
}

std::optional<ui::Surface> KwinSession::captureOutput()
{
    const std::string path = m_folder->root() + "/capture.raw";
    if (!control({ "capture", "Virtual-0", path }))
        return std::nullopt;
    const std::string data = readFile(path);
    std::remove(path.c_str());
    int width = 0;
    int height = 0;
    int headerLength = 0;
    if (std::sscanf(data.c_str(), "%d %d\n%n", &width, &height, &headerLength) != 2
        || headerLength == 0 || width <= 0 || height <= 0
        || data.size() != static_cast<std::size_t>(headerLength) + 4u * width * height) {
        m_lastError = "the screenshot file " + path + " is not what kwin_control.py writes";
        return std::nullopt;
    }
    ui::Surface surface(width, height);
    std::memcpy(surface.data(), data.data() + headerLength, surface.sizeInBytes());
    // What shows on the output is opaque, whatever alpha KWin leaves in its copy.
    for (int y = 0; y < height; ++y) {
        ui::Argb* row = surface.row(y);
        for (int x = 0; x < width; ++x)
            row[x] |= 0xFF000000u;
    }
    return surface;
}

std::optional<std::string> KwinSession::runScript(const std::string& body)
{
    // Each run marks its lines with its own number, so that earlier runs' lines don't count.
    const std::string mark = "window-test " + std::to_string(++m_scriptRuns);
    const std::string path = m_folder->writeFile("script.js",
        "function report(text) { print(" + javaScriptString(mark + ": ") + " + text); }\n"
            + "(function() {\n" + body + "\n})();\n" + "print(" + javaScriptString(mark + " done")
            + ");\n");
    if (!control({ "run", path }))
        return std::nullopt;
    // print() goes through KWin's log, which may lag the D-Bus answer a little.
    std::optional<std::string> reports;
    waitUntil(
        [&] {
            std::istringstream lines(m_kwin->log());
            std::string line;
            std::string found;
            while (std::getline(lines, line)) {
                if (line == "js: " + mark + " done") {
                    reports = found.empty() ? found : found.substr(1);
                    return true;
                }
                if (line.starts_with("js: " + mark + ": "))
                    found += "\n" + line.substr(mark.size() + 6);
            }
            return false;
        },
        controlTimeout);
    if (!reports)
        m_lastError = "KWin ran the script but its log has no end mark (a script error?); "
                      "its log ends:\n"
            + lastLines(m_kwin->log(), 5);
    return reports;
}

std::optional<KwinWindowGeometry> KwinSession::windowGeometry(const std::string& caption)
{
    const auto reports = runScript(findWindow(caption)
        + "if (window) { const g = window.bufferGeometry;"
          " report(g.x + ' ' + g.y + ' ' + g.width + ' ' + g.height); }");
    KwinWindowGeometry geometry;
    if (!reports
        || std::sscanf(reports->c_str(), "%d %d %d %d", &geometry.x, &geometry.y, &geometry.width,
               &geometry.height)
            != 4)
        return std::nullopt;
    return geometry;
}

bool KwinSession::setWindowGeometry(const std::string& caption, const KwinWindowGeometry& geometry)
{
    const auto reports = runScript(findWindow(caption)
        + "if (window) { window.frameGeometry = { x: " + std::to_string(geometry.x)
        + ", y: " + std::to_string(geometry.y) + ", width: " + std::to_string(geometry.width)
        + ", height: " + std::to_string(geometry.height) + " }; report('set'); }");
    return reports == "set";
}

bool KwinSession::closeWindow(const std::string& caption)
{
    const auto reports = runScript(
        findWindow(caption) + "if (window) { window.closeWindow(); report('closed'); }");
    return reports == "closed";
}

std::string KwinSession::log() const { return m_kwin ? m_kwin->log() : ""; }

} // namespace host::test
