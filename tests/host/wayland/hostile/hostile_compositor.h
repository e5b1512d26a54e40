// A Wayland compositor of the tests' own (libwayland-server) that plays a scenario against the
// program: what a real one offers and checks, and steps that misbehave on purpose.
#pragma once

#include "tests/host/wayland/wayland_test_support.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::test {

class HostileCompositor;

/// When the compositor lets go of (sends wl_buffer.release for) a buffer the client committed.
enum class BufferRelease {
    WhenReplaced, ///< at the commit of the next one, as a compositor that shows it does
    AtOnce, ///< right after its commit, as one that copies the pixels does
    Never, ///< never: the client must not paint into any buffer it committed
};

/// One step of a scenario, run on the compositor's thread.
using ScenarioStep = std::function<void(HostileCompositor&)>;

/// What the compositor offers, and what it does. The first step runs at the client's first
/// frame (a commit with a buffer, after it acknowledged the first configure); each later one at
/// the first frame that answers a configure sent since the step before it ran. A step that sends
/// no configure ends the scenario there, unless something it started sends one later.
struct Scenario {
    /// One wl_output global of each scale (the surface enters them at its first frame).
    std::vector<int32_t> outputScales { 1 };
    /// Offers wp_fractional_scale_manager_v1, whose objects tell the client this preferred
    /// scale (in 120ths).
    std::optional<uint32_t> preferredScale;
    /// Offers a wl_seat with a keyboard.
    bool keyboard = false;
    BufferRelease release = BufferRelease::WhenReplaced;
    /// The first configure's size: 0 × 0 leaves it to the client.
    int32_t firstWidth = 0;
    int32_t firstHeight = 0;
    std::vector<ScenarioStep> steps;
};

/// What the compositor saw and did.
struct CompositorReport {
    /// Commits that attached a buffer.
    int frames = 0;
    /// Steps run, of how many.
    std::size_t stepsRun = 0;
    std::size_t steps = 0;
    /// What the client did that a compositor refuses (each ended its connection with a
    /// protocol error), and buffers it painted while the compositor held them.
    std::vector<std::string> violations;
    /// What the compositor did and met, in order, for failure messages.
    std::vector<std::string> log;
    /// When the compositor ended the client's connection (disconnect()).
    std::optional<Clock::time_point> disconnectedAt;
    /// Whether the client's connection has ended (either side).
    bool clientGone = false;
};
/// The report as lines for a failure message.
std::string describe(const CompositorReport& report);

/// The compositor, on a thread of its own, listening on a socket in a private runtime folder;
/// it plays its scenario to the first client that connects. Its steps call the actions below,
/// which belong to the compositor's thread.
class HostileCompositor {
public:
    /// Throws std::runtime_error when the socket or the display cannot be made.
    explicit HostileCompositor(Scenario scenario);
    ~HostileCompositor();
    HostileCompositor(const HostileCompositor&) = delete;
    HostileCompositor& operator=(const HostileCompositor&) = delete;

    /// Where the program connects (for onWayland).
    WaylandDisplay display() const;
    /// A copy of what happened so far; from any thread.
    CompositorReport report() const;

    /// xdg_toplevel.configure of this size (activated), then xdg_surface.configure.
    void configure(int32_t width, int32_t height);
    /// xdg_toplevel.close.
    void close();
    /// Checks that no buffer the compositor holds was painted meanwhile, after `delay`, then
    /// closes.
    void closeAfter(std::chrono::milliseconds delay);
    /// `count` xdg_wm_base.pings, which the client must answer.
    void ping(int count);
    /// Ends the client's connection once what was sent to it so far has gone out, as a
    /// compositor that crashes or drops a client does; it reads nothing the client sends after
    /// those last events (a send then fails at once).
    void disconnect();
    /// Ends the connection over a protocol error on the surface.
    void postProtocolError();
    /// Cuts the file of the last frame's wl_shm pool to 0 bytes, sends the buffer's release,
    /// and reads no pixels from then on. The log says whether the file could be cut.
    void shrinkFrameFile();
    /// Sends `batches` × `perBatch` wl_keyboard.keymaps of one memory file that another thread
    /// cuts to 0 bytes and grows again all the while; each batch waits for a ping's answer. Then
    /// configures the window anew.
    void raceKeymapSize(int batches, int perBatch);
    /// Adds `total` wl_outputs, `perBatch` at a time (the surface enters each, at scale 1 or 2)
    /// and removes each batch once the client has answered a ping after it; then configures the
    /// window anew.
    void churnOutputs(int total, int perBatch);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace host::test
