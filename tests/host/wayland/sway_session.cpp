// A private headless sway for window tests.
#include "tests/host/wayland/sway_session.h"

#include <functional>

namespace host::test {
namespace {

constexpr const char* swayConfig = "xwayland disable\n"
                                   "output HEADLESS-1 mode 1280x800 position 0 0 scale 1\n"
                                   "default_border normal 2\n"
                                   "font monospace 10\n";

PixelRect rectOf(const nlohmann::json& rect)
{
    return { rect.value("x", 0), rect.value("y", 0), rect.value("width", 0),
        rect.value("height", 0) };
}

// Calls `visit` on every container below `node` with the name of the output it is on.
void walk(const nlohmann::json& node, const nlohmann::json* output,
    const std::function<void(const nlohmann::json&, const nlohmann::json&)>& visit)
{
    if (node.value("type", "") == "output")
        output = &node;
    if (output != nullptr)
        visit(node, *output);
    for (const char* children : { "nodes", "floating_nodes" }) {
        if (node.contains(children))
            for (const auto& child : node[children])
                walk(child, output, visit);
    }
}

} // namespace

SwaySession::SwaySession()
{
    for (const char* tool : { "sway", "swaymsg", "grim", "setpriv" }) {
        if (!findOnPath(tool))
            throw SwayUnavailable(std::string(tool)
                + " is not installed: install the sway, grim and util-linux packages "
                  "(scripts/test does) to run the sway window tests");
    }
    m_folder = std::make_unique<RuntimeFolder>("sway-test");
    const std::string config = m_folder->writeFile("config", swayConfig);
    // sway puts its IPC socket where SWAYSOCK says, so swaymsg needs no search for it.
    m_ipcSocket = m_folder->runtimeDir() + "/sway-ipc.sock";
    auto arguments = unprivilegedLauncher();
    arguments.insert(arguments.end(), { "sway", "-c", config });
    m_sway = std::make_unique<ServiceProcess>(arguments,
        EnvironmentChanges {
            { "XDG_RUNTIME_DIR", m_folder->runtimeDir() },
            { "HOME", m_folder->home() },
            { "SWAYSOCK", m_ipcSocket },
            { "WLR_BACKENDS", "headless" },
            { "WLR_RENDERER", "pixman" },
            { "WLR_LIBINPUT_NO_DEVICES", "1" },
            { "WAYLAND_DISPLAY", std::nullopt },
            { "WAYLAND_SOCKET", std::nullopt },
            { "DISPLAY", std::nullopt },
        });
    const auto socket = m_folder->waitForWaylandSocket();
    if (!socket) {
        m_sway->stop();
        throw SwayUnavailable("sway made no Wayland socket in " + m_folder->runtimeDir()
            + " within the time limit; its log:\n" + m_sway->log());
    }
    m_display = { m_folder->runtimeDir(), *socket };
    // The socket comes before sway has its outputs: a client started now could see none.
    const bool answers = waitUntil([this] {
        if (!m_sway->running())
            return false;
        const auto outputs = message({ "-t", "get_outputs", "-r" });
        return outputs.exitCode == 0 && outputs.out.find("HEADLESS-1") != std::string::npos;
    });
    if (!answers) {
        m_sway->stop();
        throw SwayUnavailable("sway did not list its output HEADLESS-1 within the time limit; "
                              "its log:\n"
            + m_sway->log());
    }
}

SwaySession::~SwaySession()
{
    if (m_sway)
        m_sway->stop();
}

EnvironmentChanges SwaySession::clientEnvironment(EnvironmentChanges more) const
{
    more.emplace_back("SWAYSOCK", m_ipcSocket);
    return onWayland(m_display, std::move(more));
}

CommandResult SwaySession::message(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = { "swaymsg", "-s", m_ipcSocket };
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command, clientEnvironment());
}

void SwaySession::command(const std::string& commandLine)
{
    const auto result = message({ "-r", "--", commandLine });
    bool succeeded = result.exitCode == 0;
    try {
        for (const auto& answer : nlohmann::json::parse(result.out))
            succeeded = succeeded && answer.value("success", false);
    } catch (const nlohmann::json::exception&) {
        succeeded = false;
    }
    if (!succeeded)
        throw std::runtime_error("sway refused `" + commandLine + "`: " + result.out + result.err);
}

nlohmann::json SwaySession::query(const std::string& type)
{
    const std::vector<std::string> arguments = { "-t", type, "-r" };
    const auto result = message(arguments);
    if (result.exitCode != 0)
        throw std::runtime_error(describe(arguments, result));
    return nlohmann::json::parse(result.out);
}

std::optional<SwayWindow> SwaySession::findWindow(pid_t pid)
{
    const auto tree = query("get_tree");
    const auto outputs = query("get_outputs");
    std::optional<SwayWindow> found;
    walk(tree, nullptr, [&](const nlohmann::json& node, const nlohmann::json& output) {
        if (found || node.value("pid", -1) != pid || !node.contains("window_rect"))
            return;
        const std::string outputName = output.value("name", "");
        SwayWindow window;
        window.id = node.value("id", 0LL);
        window.output = outputName;
        for (const auto& described : outputs) {
            if (described.value("name", "") == outputName)
                window.scale = static_cast<int>(described.value("scale", 1.0));
        }
        const auto container = rectOf(node["rect"]);
        const auto content = rectOf(node["window_rect"]);
        const auto outputRect = rectOf(output["rect"]);
        window.logical = { container.x + content.x - outputRect.x,
            container.y + content.y - outputRect.y, content.width, content.height };
        window.floating = node.value("type", "") == "floating_con";
        found = window;
    });
    return found;
}

std::optional<ui::Surface> SwaySession::screenshot(const std::string& output)
{
    const std::string path = temporaryPath("sway-test-shot");
    const auto result = runProgram({ "grim", "-o", output, path }, clientEnvironment());
    auto picture = result.exitCode == 0 ? readScreenshot(path) : std::nullopt;
    std::remove(path.c_str());
    return picture;
}

WindowCapture SwaySession::windowOf(pid_t pid)
{
    return [this, pid]() -> std::optional<ui::Surface> {
        const auto window = findWindow(pid);
        if (!window)
            return std::nullopt;
        const auto picture = screenshot(window->output);
        if (!picture)
            return std::nullopt;
        return crop(*picture, window->physical());
    };
}

void SwaySession::stop()
{
    if (m_sway)
        m_sway->stop();
}

std::string SwaySession::log() const { return m_sway ? m_sway->log() : ""; }

} // namespace host::test
