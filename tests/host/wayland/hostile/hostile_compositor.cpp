// The hostile compositor's protocol objects, each checked as a real compositor checks it, and
// its scenario's steps, run at the frames that answer its configures.
#include "tests/host/wayland/hostile/hostile_compositor.h"

#include "fractional-scale-v1-server-protocol.h"
#include "viewporter-server-protocol.h"
#include "xdg-decoration-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <wayland-server.h>

namespace host::test {
namespace {

// Created in the compositor's own runtime folder; display() hands out this name with that folder.
constexpr const char* socketName = "wayland-hostile";
/// Frame callbacks are answered at about 60 Hz, as an output's refresh would.
constexpr int framePeriodMilliseconds = 16;
/// The size of the key map file the race cuts and grows: about that of a real key map.
constexpr int32_t keymapBytes = 64 * 1024;
/// The log keeps this many lines; a scenario of thousands of outputs would flood it.
constexpr std::size_t longestLog = 400;

// The message and the number, e.g. "No such file or directory (errno 2)".
std::string errnoText(int code)
{
    return std::strerror(code) + std::string(" (errno ") + std::to_string(code) + ")";
}

/// A wl_shm pool's file, which its buffers share.
struct Pool {
    // Not copyable: two copies would close the same file twice. The pool resource and each of its
    // buffers share one Pool through shared_ptr, so the file closes when the last of them goes.
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    // The client's file as received with create_pool; -1 until set.
    int fd = -1;
    int32_t size = 0;
    ~Pool()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The user data of one wl_buffer resource, created by create_buffer and deleted in
// bufferDestroyed.
struct Buffer {
    HostileCompositor::Impl* impl = nullptr;
    std::shared_ptr<Pool> pool;
    int32_t offset = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    // True from the commit that shows it until wl_buffer.release is sent; while true the client
    // must not paint into it.
    bool held = false;
    /// The pixels when the client committed it, while the compositor holds it.
    std::optional<uint64_t> hash;
};

struct OutputGlobal {
    HostileCompositor::Impl* impl = nullptr;
    wl_global* global = nullptr;
    // Sent to each binder whose version has the scale event.
    int32_t scale = 1;
    /// Churned outputs are entered as soon as the client binds them; the scenario's own at the
    /// first frame.
    bool enterOnBind = false;
    // One resource per bind of this global, removed as each is destroyed; enter and leave go to
    // those of the surface's client.
    std::vector<wl_resource*> resources;
};

/// A wl_listener that knows its compositor.
struct Listener {
    // The first member, so the wl_listener* that libwayland passes back can be cast to the
    // Listener holding it.
    wl_listener listener {};
    HostileCompositor::Impl* impl = nullptr;
};

// Serves any request that needs no action, whatever its arguments.
template <typename... Arguments> void ignore(wl_client*, wl_resource*, Arguments...) { }

void destroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

// libwayland's server log handler is process-wide and takes no user data, so its messages reach
// the compositor through this; set in the constructor and cleared in the destructor.
std::atomic<HostileCompositor::Impl*> s_logTarget { nullptr };

} // namespace

struct HostileCompositor::Impl {
    Impl(HostileCompositor& theOwner, Scenario theScenario);
    ~Impl();

    // Appends to the report's log under the mutex, keeping at most longestLog lines and one end
    // marker.
    void note(std::string text);
    /// What a real compositor ends a client's connection for: kept, and posted.
    void violation(wl_resource* resource, uint32_t code, const std::string& text);
    // The event loop, on its own thread until `stopping` is set.
    void run();

    void clientCreated(wl_client* created);
    void clientDestroyed();
    void commit(wl_resource* committedSurface);
    void frame(const Buffer& buffer);
    void releaseHeld(wl_resource* buffer);
    /// False (and a violation kept) when the client painted `buffer` while it was held.
    bool checkUnpainted(wl_resource* buffer);
    std::optional<uint64_t> hashOf(const Buffer& buffer) const;
    void answerFrameCallbacks();
    void pingThen(std::function<void()> next);
    void pong(uint32_t serial);
    OutputGlobal& addOutput(int32_t scale, bool enterOnBind);
    void enter(const OutputGlobal& output);
    void configureAnew();
    void sendKeymaps(int batchesLeft, int perBatch);
    void endKeymapRace();
    void churnOutputs(int left, int perBatch, std::vector<OutputGlobal*> removed);

    void configure(int32_t width, int32_t height);
    void close();
    void closeAfter(std::chrono::milliseconds delay);
    void ping(int count);
    void disconnect();
    void postProtocolError();
    void shrinkFrameFile();
    void raceKeymapSize(int batches, int perBatch);

    HostileCompositor& owner;
    Scenario scenario;
    // Holds the listening socket; it goes after the display, as members are destroyed in reverse
    // order.
    RuntimeFolder folder { "hostile-compositor" };
    wl_display* display = nullptr;
    wl_event_loop* loop = nullptr;
    wl_event_source* frameTimer = nullptr;
    wl_event_source* closeTimer = nullptr;
    // Set by the destructor; read by run() on the compositor's thread.
    std::atomic<bool> stopping { false };
    std::thread thread;

    // Guards `report`, which report() copies from the test's thread while the compositor's thread
    // writes it.
    mutable std::mutex mutex;
    CompositorReport report;

    Listener clientCreatedListener;
    Listener clientDestroyListener;
    // Only the first client to connect; others are left alone.
    wl_client* client = nullptr;
    wl_resource* wmBase = nullptr;
    // The first surface, xdg_surface and toplevel made for it; other resources of the same kinds
    // are served but not followed.
    wl_resource* surface = nullptr;
    wl_resource* xdgSurface = nullptr;
    wl_resource* toplevel = nullptr;
    wl_resource* keyboard = nullptr;

    // An attach of a null buffer still sets attachPending, so the next commit removes the content
    // instead of keeping the old buffer.
    wl_resource* pendingBuffer = nullptr;
    bool attachPending = false;
    wl_resource* currentBuffer = nullptr;
    std::vector<wl_resource*> buffers;
    // frame requests since the last commit; a commit moves them to committedCallbacks, which the
    // frame timer answers.
    std::vector<wl_resource*> pendingCallbacks;
    std::vector<wl_resource*> committedCallbacks;

    bool initialConfigureSent = false;
    // Serial of the last xdg_surface.configure sent; ack_configure may not name a later one.
    uint32_t lastConfigure = 0;
    int32_t lastWidth = 0;
    int32_t lastHeight = 0;
    // The last serial the client acknowledged; acknowledgements may repeat it but never go below
    // it.
    std::optional<uint32_t> acked;
    // The configure whose acknowledged frame runs the next step; reset once that step runs.
    std::optional<uint32_t> awaited;
    std::size_t nextStep = 0;
    // What to do when the pong for each serial arrives; pings sent without a continuation map to
    // an empty function.
    std::map<uint32_t, std::function<void()>> pongWaits;
    // unique_ptr keeps each OutputGlobal at one address, which its global and resources hold as
    // user data.
    std::vector<std::unique_ptr<OutputGlobal>> outputs;
    bool enteredOutputs = false;
    // Cleared for good once a frame's file is cut, so no buffer's file is mapped again.
    bool readPixels = true;
    std::chrono::milliseconds closeDelay { 0 };

    // The memfd the key map race sends and cuts; -1 outside the race.
    int keymapFd = -1;
    int keymapsSent = 0;
    // Tells the cutter thread to stop; set by endKeymapRace or the destructor.
    std::atomic<bool> stopCutting { false };
    std::thread keymapCutter;
};

namespace {

using Impl = HostileCompositor::Impl;

Impl& implOf(wl_resource* resource)
{
    // The Impl stored as user data; valid only for resources whose implementation was set with
    // &impl, not for buffers, pools or outputs.
    return *static_cast<Impl*>(wl_resource_get_user_data(resource));
}

Buffer& bufferOf(wl_resource* resource)
{
    // Valid only for wl_buffer resources made by create_buffer.
    return *static_cast<Buffer*>(wl_resource_get_user_data(resource));
}

/// A new resource for `client`, or nullptr after telling it that memory ran out.
wl_resource* newResource(wl_client* client, const wl_interface& interface, int version, uint32_t id)
{
    // Each request handler returns at once when this gives nullptr; the client has then been told
    // of the failure.
    wl_resource* resource = wl_resource_create(client, &interface, version, id);
    if (resource == nullptr)
        wl_client_post_no_memory(client);
    return resource;
}

void keepServerLog(const char* format, va_list arguments)
{
    // Longer messages are cut to 511 characters; trailing newlines go, so each message is one log
    // line.
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (Impl* impl = s_logTarget.load())
        impl->note("libwayland-server: " + line);
}

// wl_callback has no requests: its resource only goes.
void callbackDestroyed(wl_resource* resource)
{
    Impl& impl = implOf(resource);
    // Taken from both lists, so the frame timer never sends done to a callback the client
    // destroyed first.
    std::erase(impl.pendingCallbacks, resource);
    std::erase(impl.committedCallbacks, resource);
}

const struct wl_region_interface regionImplementation = {
    .destroy = destroyResource,
    .add = ignore<int32_t, int32_t, int32_t, int32_t>,
    .subtract = ignore<int32_t, int32_t, int32_t, int32_t>,
};

const struct wl_surface_interface surfaceImplementation = {
    .destroy = destroyResource,
    .attach =
        [](wl_client*, wl_resource* resource, wl_resource* buffer, int32_t, int32_t) {
            Impl& impl = implOf(resource);
            // Attaches to surfaces other than the followed one are ignored; their commits only
            // pass on frame callbacks.
            if (resource != impl.surface)
                return;
            impl.pendingBuffer = buffer;
            impl.attachPending = true;
        },
    .damage = ignore<int32_t, int32_t, int32_t, int32_t>,
    .frame =
        [](wl_client* client, wl_resource* resource, uint32_t id) {
            Impl& impl = implOf(resource);
            // wl_callback exists only at version 1, whatever the surface's version.
            wl_resource* callback = newResource(client, wl_callback_interface, 1, id);
            if (callback == nullptr)
                return;
            // No implementation: wl_callback has no requests, only the destroy hook that keeps the
            // lists current.
            wl_resource_set_implementation(callback, nullptr, &impl, callbackDestroyed);
            impl.pendingCallbacks.push_back(callback);
        },
    .set_opaque_region = ignore<wl_resource*>,
    .set_input_region = ignore<wl_resource*>,
    .commit = [](wl_client*, wl_resource* resource) { implOf(resource).commit(resource); },
    .set_buffer_transform =
        [](wl_client*, wl_resource* resource, int32_t transform) {
            // The eight transforms run from NORMAL to FLIPPED_270; any value outside is refused,
            // e.g. 8 or -1.
            if (transform < WL_OUTPUT_TRANSFORM_NORMAL
                || transform > WL_OUTPUT_TRANSFORM_FLIPPED_270)
                implOf(resource).violation(resource, WL_SURFACE_ERROR_INVALID_TRANSFORM,
                    "wl_surface.set_buffer_transform " + std::to_string(transform));
        },
    .set_buffer_scale =
        [](wl_client*, wl_resource* resource, int32_t scale) {
            // Zero or negative scales are refused; any scale of 1 or more is accepted without
            // changing what is shown.
            if (scale < 1)
                implOf(resource).violation(resource, WL_SURFACE_ERROR_INVALID_SCALE,
                    "wl_surface.set_buffer_scale " + std::to_string(scale));
        },
    .damage_buffer = ignore<int32_t, int32_t, int32_t, int32_t>,
    .offset = ignore<int32_t, int32_t>,
};

// Only the followed surface clears the attach and commit state; its buffers stay held until
// released or destroyed.
void surfaceDestroyed(wl_resource* resource)
{
    Impl& impl = implOf(resource);
    if (resource != impl.surface)
        return;
    impl.surface = nullptr;
    // The buffer pointers are dropped but no release is sent: the surface that showed the buffer
    // is gone.
    impl.pendingBuffer = nullptr;
    impl.attachPending = false;
    impl.currentBuffer = nullptr;
}

const struct wl_compositor_interface compositorImplementation = {
    .create_surface =
        [](wl_client* client, wl_resource* resource, uint32_t id) {
            Impl& impl = implOf(resource);
            wl_resource* created
                = newResource(client, wl_surface_interface, wl_resource_get_version(resource), id);
            if (created == nullptr)
                return;
            wl_resource_set_implementation(
                created, &surfaceImplementation, &impl, surfaceDestroyed);
            // Only the first surface is followed, so a client's later surfaces never drive frames
            // or steps.
            if (impl.surface == nullptr)
                impl.surface = created;
        },
    .create_region =
        [](wl_client* client, wl_resource* resource, uint32_t id) {
            // Regions are accepted and ignored; their requests only need to be well formed.
            wl_resource* created
                = newResource(client, wl_region_interface, wl_resource_get_version(resource), id);
            if (created != nullptr)
                wl_resource_set_implementation(
                    created, &regionImplementation, &implOf(resource), nullptr);
        },
};

void bindCompositor(wl_client* client, void* data, uint32_t version, uint32_t id)
{
    // The compositor global's data is the Impl, so every resource made from it reaches the same
    // compositor.
    wl_resource* resource
        = newResource(client, wl_compositor_interface, static_cast<int>(version), id);
    if (resource != nullptr)
        wl_resource_set_implementation(resource, &compositorImplementation, data, nullptr);
}

void bufferDestroyed(wl_resource* resource)
{
    // The Buffer is deleted here, dropping its share of the pool's file; pointers to the resource
    // are cleared first so commit and close never touch a freed buffer.
    auto* buffer = static_cast<Buffer*>(wl_resource_get_user_data(resource));
    Impl& impl = *buffer->impl;
    std::erase(impl.buffers, resource);
    if (impl.pendingBuffer == resource)
        impl.pendingBuffer = nullptr;
    if (impl.currentBuffer == resource)
        impl.currentBuffer = nullptr;
    delete buffer;
}

const struct wl_buffer_interface bufferImplementation = { .destroy = destroyResource };

// A pool's buffers share its file: they may outlive it.
struct PoolData {
    // Buffers hold the same shared_ptr, so a buffer created before the pool was destroyed still
    // reads its file.
    std::shared_ptr<Pool> pool;
    Impl* impl = nullptr;
};

PoolData& poolDataOf(wl_resource* resource)
{
    return *static_cast<PoolData*>(wl_resource_get_user_data(resource));
}

std::shared_ptr<Pool>& poolOf(wl_resource* resource) { return poolDataOf(resource).pool; }

Impl& poolImpl(wl_resource* resource) { return *poolDataOf(resource).impl; }

// Frees only this pool resource's share; the file stays open while any buffer holds the Pool.
void poolDestroyed(wl_resource* resource) { delete &poolDataOf(resource); }

const struct wl_shm_pool_interface poolImplementation = {
    .create_buffer =
        [](wl_client* client, wl_resource* resource, uint32_t id, int32_t offset, int32_t width,
            int32_t height, int32_t stride, uint32_t format) {
            Impl& impl = poolImpl(resource);
            const auto& pool = poolOf(resource);
            // Only the two formats bindShm advertises are accepted.
            if (format != WL_SHM_FORMAT_ARGB8888 && format != WL_SHM_FORMAT_XRGB8888) {
                impl.violation(resource, WL_SHM_ERROR_INVALID_FORMAT,
                    "wl_shm_pool.create_buffer in format " + std::to_string(format));
                return;
            }
            // In 64 bits so a large stride times height cannot overflow: 100 x 50 at stride 400
            // and offset 0 ends at byte 20000, which the pool must hold.
            const int64_t end = int64_t { offset } + int64_t { stride } * height;
            // The stride must hold a row of 4-byte pixels: width 100 needs at least 400. Zero
            // sizes and negative offsets are refused too.
            if (width <= 0 || height <= 0 || offset < 0
                || int64_t { stride } < int64_t { width } * 4 || end > pool->size) {
                impl.violation(resource, WL_SHM_ERROR_INVALID_STRIDE,
                    "wl_shm_pool.create_buffer of " + std::to_string(width) + " x "
                        + std::to_string(height) + ", stride " + std::to_string(stride) + " at "
                        + std::to_string(offset) + " in a pool of " + std::to_string(pool->size)
                        + " bytes");
                return;
            }
            wl_resource* created = newResource(client, wl_buffer_interface, 1, id);
            if (created == nullptr)
                return;
            // held false and no hash: nothing about the buffer is kept until a commit shows it.
            auto* buffer = new Buffer { &impl, pool, offset, width, height, stride, false, {} };
            wl_resource_set_implementation(created, &bufferImplementation, buffer, bufferDestroyed);
            impl.buffers.push_back(created);
        },
    .destroy = destroyResource,
    .resize =
        [](wl_client*, wl_resource* resource, int32_t size) {
            auto& pool = poolOf(resource);
            // A pool may grow but never shrink; growing records the size that later create_buffer
            // checks use.
            if (size < pool->size) {
                poolImpl(resource).violation(resource, WL_SHM_ERROR_INVALID_STRIDE,
                    "wl_shm_pool.resize to " + std::to_string(size) + " bytes from "
                        + std::to_string(pool->size));
                return;
            }
            pool->size = size;
        },
};

const struct wl_shm_interface shmImplementation = {
    .create_pool =
        [](wl_client* client, wl_resource* resource, uint32_t id, int32_t fd, int32_t size) {
            Impl& impl = implOf(resource);
            auto pool = std::make_shared<Pool>();
            // The client's file goes into the Pool before the size check, so a refused pool's file
            // is still closed by Pool's destructor.
            pool->fd = fd;
            pool->size = size;
            if (size <= 0) {
                impl.violation(resource, WL_SHM_ERROR_INVALID_STRIDE,
                    "wl_shm.create_pool of " + std::to_string(size) + " bytes");
                return;
            }
            wl_resource* created = newResource(client, wl_shm_pool_interface, 1, id);
            if (created == nullptr)
                return;
            wl_resource_set_implementation(created, &poolImplementation,
                new PoolData { std::move(pool), &impl }, poolDestroyed);
        },
};

void bindShm(wl_client* client, void* data, uint32_t version, uint32_t id)
{
    wl_resource* resource = newResource(client, wl_shm_interface, static_cast<int>(version), id);
    if (resource == nullptr)
        return;
    wl_resource_set_implementation(resource, &shmImplementation, data, nullptr);
    // The formats create_buffer accepts, and no others.
    wl_shm_send_format(resource, WL_SHM_FORMAT_ARGB8888);
    wl_shm_send_format(resource, WL_SHM_FORMAT_XRGB8888);
}

const struct wl_output_interface outputImplementation = { .release = destroyResource };

void outputResourceDestroyed(wl_resource* resource)
{
    auto& output = *static_cast<OutputGlobal*>(wl_resource_get_user_data(resource));
    std::erase(output.resources, resource);
}

// Each bind gets the full description: geometry in millimetres, a 1920 x 1080 mode at 60000 mHz,
// then the scale and done events where the bound version has them.
void bindOutput(wl_client* client, void* data, uint32_t version, uint32_t id)
{
    auto& output = *static_cast<OutputGlobal*>(data);
    wl_resource* resource = newResource(client, wl_output_interface, static_cast<int>(version), id);
    if (resource == nullptr)
        return;
    wl_resource_set_implementation(
        resource, &outputImplementation, &output, outputResourceDestroyed);
    output.resources.push_back(resource);
    wl_output_send_geometry(resource, 0, 0, 600, 340, WL_OUTPUT_SUBPIXEL_UNKNOWN, "hostile",
        "output", WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(
        resource, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, 1920, 1080, 60000);
    if (version >= WL_OUTPUT_SCALE_SINCE_VERSION)
        wl_output_send_scale(resource, output.scale);
    if (version >= WL_OUTPUT_DONE_SINCE_VERSION)
        wl_output_send_done(resource);
    Impl& impl = *output.impl;
    // A churned output is entered as soon as the surface's own client binds it, before any frame,
    // so the client meets enters for outputs it has just learned of.
    if (output.enterOnBind && impl.surface != nullptr
        && wl_resource_get_client(impl.surface) == client)
        wl_surface_send_enter(impl.surface, resource);
}

void keyboardDestroyed(wl_resource* resource)
{
    Impl& impl = implOf(resource);
    // Only the followed keyboard is cleared; raceKeymapSize refuses to run without one.
    if (impl.keyboard == resource)
        impl.keyboard = nullptr;
}

const struct wl_keyboard_interface keyboardImplementation = { .release = destroyResource };
const struct wl_pointer_interface pointerImplementation = {
    .set_cursor = ignore<uint32_t, wl_resource*, int32_t, int32_t>,
    .release = destroyResource,
};
const struct wl_touch_interface touchImplementation = { .release = destroyResource };

const struct wl_seat_interface seatImplementation = {
    .get_pointer =
        [](wl_client* client, wl_resource* resource, uint32_t id) {
            wl_resource* created
                = newResource(client, wl_pointer_interface, wl_resource_get_version(resource), id);
            if (created != nullptr)
                wl_resource_set_implementation(
                    created, &pointerImplementation, &implOf(resource), nullptr);
        },
    .get_keyboard =
        [](wl_client* client, wl_resource* resource, uint32_t id) {
            Impl& impl = implOf(resource);
            const int version = wl_resource_get_version(resource);
            wl_resource* created = newResource(client, wl_keyboard_interface, version, id);
            if (created == nullptr)
                return;
            wl_resource_set_implementation(
                created, &keyboardImplementation, &impl, keyboardDestroyed);
            // The first keyboard receives the key maps; later ones are served but get none.
            if (impl.keyboard == nullptr)
                impl.keyboard = created;
            if (version >= WL_KEYBOARD_REPEAT_INFO_SINCE_VERSION)
                wl_keyboard_send_repeat_info(created, 25, 600);
        },
    .get_touch =
        [](wl_client* client, wl_resource* resource, uint32_t id) {
            wl_resource* created
                = newResource(client, wl_touch_interface, wl_resource_get_version(resource), id);
            if (created != nullptr)
                wl_resource_set_implementation(
                    created, &touchImplementation, &implOf(resource), nullptr);
        },
    .release = destroyResource,
};

void bindSeat(wl_client* client, void* data, uint32_t version, uint32_t id)
{
    // Binds at versions up to 7, the global's version, all reach this handler.
    wl_resource* resource = newResource(client, wl_seat_interface, static_cast<int>(version), id);
    if (resource == nullptr)
        return;
    wl_resource_set_implementation(resource, &seatImplementation, data, nullptr);
    // Only a keyboard is advertised, though get_pointer and get_touch are still served.
    wl_seat_send_capabilities(resource, WL_SEAT_CAPABILITY_KEYBOARD);
    if (version >= WL_SEAT_NAME_SINCE_VERSION)
        wl_seat_send_name(resource, "hostile-seat");
}

void toplevelDestroyed(wl_resource* resource)
{
    Impl& impl = implOf(resource);
    if (impl.toplevel == resource)
        impl.toplevel = nullptr;
}

void checkSize(wl_resource* resource, const char* request, int32_t width, int32_t height)
{
    // Negative sizes are refused; zero is accepted, as it means no limit.
    if (width < 0 || height < 0)
        implOf(resource).violation(resource, XDG_TOPLEVEL_ERROR_INVALID_SIZE,
            std::string(request) + " " + std::to_string(width) + " x " + std::to_string(height));
}

const struct xdg_toplevel_interface toplevelImplementation = {
    .destroy = destroyResource,
    .set_parent = ignore<wl_resource*>,
    .set_title = ignore<const char*>,
    .set_app_id = ignore<const char*>,
    .show_window_menu = ignore<wl_resource*, uint32_t, int32_t, int32_t>,
    .move = ignore<wl_resource*, uint32_t>,
    .resize = ignore<wl_resource*, uint32_t, uint32_t>,
    .set_max_size
    = [](wl_client*, wl_resource* resource, int32_t width,
          int32_t height) { checkSize(resource, "xdg_toplevel.set_max_size", width, height); },
    .set_min_size
    = [](wl_client*, wl_resource* resource, int32_t width,
          int32_t height) { checkSize(resource, "xdg_toplevel.set_min_size", width, height); },
    .set_maximized = ignore<>,
    .unset_maximized = ignore<>,
    .set_fullscreen = ignore<wl_resource*>,
    .unset_fullscreen = ignore<>,
    .set_minimized = ignore<>,
};

void xdgSurfaceDestroyed(wl_resource* resource)
{
    Impl& impl = implOf(resource);
    if (impl.xdgSurface == resource)
        impl.xdgSurface = nullptr;
}

const struct xdg_surface_interface xdgSurfaceImplementation = {
    .destroy = destroyResource,
    .get_toplevel =
        [](wl_client* client, wl_resource* resource, uint32_t id) {
            Impl& impl = implOf(resource);
            wl_resource* created = newResource(
                client, xdg_toplevel_interface, wl_resource_get_version(resource), id);
            if (created == nullptr)
                return;
            wl_resource_set_implementation(
                created, &toplevelImplementation, &impl, toplevelDestroyed);
            // The toplevel is followed only when made for the followed xdg_surface, and only the
            // first such one.
            if (resource == impl.xdgSurface && impl.toplevel == nullptr)
                impl.toplevel = created;
        },
    .get_popup =
        [](wl_client*, wl_resource* resource, uint32_t, wl_resource*, wl_resource*) {
            // Popups are never made: asking for one ends the client's connection.
            implOf(resource).violation(resource, XDG_SURFACE_ERROR_NOT_CONSTRUCTED,
                "xdg_surface.get_popup: this compositor makes no popups");
        },
    .set_window_geometry =
        [](wl_client*, wl_resource* resource, int32_t, int32_t, int32_t width, int32_t height) {
            // Window geometry must have a positive width and height; the offsets are not checked.
            if (width <= 0 || height <= 0)
                implOf(resource).violation(resource, XDG_SURFACE_ERROR_INVALID_SIZE,
                    "xdg_surface.set_window_geometry " + std::to_string(width) + " x "
                        + std::to_string(height));
        },
    .ack_configure =
        [](wl_client*, wl_resource* resource, uint32_t serial) {
            Impl& impl = implOf(resource);
            if (resource != impl.xdgSurface)
                return;
            // A serial may repeat the last acknowledgement but neither pass the last configure
            // sent nor go back. Example: last sent 5, last acked 3: 4 or 3 is taken, 6 or 2 is
            // refused.
            if (serial > impl.lastConfigure || (impl.acked && serial < *impl.acked)) {
                impl.violation(resource, XDG_SURFACE_ERROR_INVALID_SERIAL,
                    "xdg_surface.ack_configure " + std::to_string(serial) + " (last sent "
                        + std::to_string(impl.lastConfigure) + ")");
                return;
            }
            impl.acked = serial;
        },
};

const struct xdg_wm_base_interface wmBaseImplementation = {
    .destroy = destroyResource,
    .create_positioner =
        [](wl_client*, wl_resource* resource, uint32_t) {
            // Positioners exist only for popups, which this compositor refuses.
            implOf(resource).violation(resource, XDG_WM_BASE_ERROR_INVALID_POSITIONER,
                "xdg_wm_base.create_positioner: this compositor makes no popups");
        },
    .get_xdg_surface =
        [](wl_client* client, wl_resource* resource, uint32_t id, wl_resource* forSurface) {
            Impl& impl = implOf(resource);
            wl_resource* created
                = newResource(client, xdg_surface_interface, wl_resource_get_version(resource), id);
            if (created == nullptr)
                return;
            wl_resource_set_implementation(
                created, &xdgSurfaceImplementation, &impl, xdgSurfaceDestroyed);
            // Only an xdg_surface for the followed surface, and only the first, is followed;
            // others are served but drive nothing.
            if (forSurface == impl.surface && impl.xdgSurface == nullptr)
                impl.xdgSurface = created;
        },
    .pong
    = [](wl_client*, wl_resource* resource, uint32_t serial) { implOf(resource).pong(serial); },
};

void wmBaseDestroyed(wl_resource* resource)
{
    Impl& impl = implOf(resource);
    if (impl.wmBase == resource)
        impl.wmBase = nullptr;
}

void bindWmBase(wl_client* client, void* data, uint32_t version, uint32_t id)
{
    auto& impl = *static_cast<Impl*>(data);
    wl_resource* resource
        = newResource(client, xdg_wm_base_interface, static_cast<int>(version), id);
    if (resource == nullptr)
        return;
    wl_resource_set_implementation(resource, &wmBaseImplementation, &impl, wmBaseDestroyed);
    if (impl.wmBase == nullptr)
        impl.wmBase = resource;
}

const struct zxdg_toplevel_decoration_v1_interface decorationImplementation = {
    .destroy = destroyResource,
    .set_mode =
        [](wl_client*, wl_resource* resource, uint32_t) {
            // Whatever mode the client asks for, or when it unsets one, the answer is server-side
            // decoration.
            zxdg_toplevel_decoration_v1_send_configure(
                resource, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
        },
    .unset_mode =
        [](wl_client*, wl_resource* resource) {
            zxdg_toplevel_decoration_v1_send_configure(
                resource, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
        },
};

const struct zxdg_decoration_manager_v1_interface decorationManagerImplementation = {
    .destroy = destroyResource,
    .get_toplevel_decoration =
        [](wl_client* client, wl_resource* resource, uint32_t id, wl_resource*) {
            wl_resource* created = newResource(client, zxdg_toplevel_decoration_v1_interface,
                wl_resource_get_version(resource), id);
            if (created != nullptr)
                wl_resource_set_implementation(
                    created, &decorationImplementation, &implOf(resource), nullptr);
        },
};

void bindDecorationManager(wl_client* client, void* data, uint32_t version, uint32_t id)
{
    wl_resource* resource
        = newResource(client, zxdg_decoration_manager_v1_interface, static_cast<int>(version), id);
    if (resource != nullptr)
        wl_resource_set_implementation(resource, &decorationManagerImplementation, data, nullptr);
}

const struct wp_viewport_interface viewportImplementation = {
    .destroy = destroyResource,
    .set_source =
        [](wl_client*, wl_resource* resource, wl_fixed_t x, wl_fixed_t y, wl_fixed_t width,
            wl_fixed_t height) {
            // All four -1 unsets the source; otherwise x and y may be zero but width and height
            // must be positive, all in wl_fixed.
            const wl_fixed_t unset = wl_fixed_from_int(-1);
            const bool isUnset = x == unset && y == unset && width == unset && height == unset;
            if (!isUnset && (x < 0 || y < 0 || width <= 0 || height <= 0))
                implOf(resource).violation(resource, WP_VIEWPORT_ERROR_BAD_VALUE,
                    "wp_viewport.set_source " + std::to_string(wl_fixed_to_double(width)) + " x "
                        + std::to_string(wl_fixed_to_double(height)));
        },
    .set_destination =
        [](wl_client*, wl_resource* resource, int32_t width, int32_t height) {
            // -1 x -1 unsets the destination; any other size needs both sides positive.
            const bool isUnset = width == -1 && height == -1;
            if (!isUnset && (width <= 0 || height <= 0))
                implOf(resource).violation(resource, WP_VIEWPORT_ERROR_BAD_VALUE,
                    "wp_viewport.set_destination " + std::to_string(width) + " x "
                        + std::to_string(height));
        },
};

const struct wp_viewporter_interface viewporterImplementation = {
    .destroy = destroyResource,
    .get_viewport =
        [](wl_client* client, wl_resource* resource, uint32_t id, wl_resource*) {
            wl_resource* created
                = newResource(client, wp_viewport_interface, wl_resource_get_version(resource), id);
            if (created != nullptr)
                wl_resource_set_implementation(
                    created, &viewportImplementation, &implOf(resource), nullptr);
        },
};

void bindViewporter(wl_client* client, void* data, uint32_t version, uint32_t id)
{
    wl_resource* resource
        = newResource(client, wp_viewporter_interface, static_cast<int>(version), id);
    if (resource != nullptr)
        wl_resource_set_implementation(resource, &viewporterImplementation, data, nullptr);
}

const struct wp_fractional_scale_v1_interface fractionalScaleImplementation
    = { .destroy = destroyResource };

const struct wp_fractional_scale_manager_v1_interface fractionalManagerImplementation = {
    .destroy = destroyResource,
    .get_fractional_scale =
        [](wl_client* client, wl_resource* resource, uint32_t id, wl_resource*) {
            Impl& impl = implOf(resource);
            wl_resource* created = newResource(
                client, wp_fractional_scale_v1_interface, wl_resource_get_version(resource), id);
            if (created == nullptr)
                return;
            wl_resource_set_implementation(created, &fractionalScaleImplementation, &impl, nullptr);
            // The global exists only when the scenario sets preferredScale, so the value is always
            // there when this runs.
            wp_fractional_scale_v1_send_preferred_scale(created, *impl.scenario.preferredScale);
        },
};

void bindFractionalManager(wl_client* client, void* data, uint32_t version, uint32_t id)
{
    wl_resource* resource = newResource(
        client, wp_fractional_scale_manager_v1_interface, static_cast<int>(version), id);
    if (resource != nullptr)
        wl_resource_set_implementation(resource, &fractionalManagerImplementation, data, nullptr);
}

} // namespace

// The socket and every global are made before the thread starts, so the loop serves nothing half
// built; each failure before that frees what was made and throws.
HostileCompositor::Impl::Impl(HostileCompositor& theOwner, Scenario theScenario)
    : owner(theOwner)
    , scenario(std::move(theScenario))
{
    report.steps = scenario.steps.size();
    const std::string path = folder.runtimeDir() + "/" + socketName;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the path and its terminating zero, which memcpy copies with it.
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("the socket path " + path + " is too long for a Unix socket");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    display = wl_display_create();
    if (display == nullptr)
        throw std::runtime_error("wl_display_create failed: " + errnoText(errno));
    loop = wl_display_get_event_loop(display);
    // CLOEXEC keeps the listening socket out of the program under test when it is started later.
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) {
        const int code = errno;
        wl_display_destroy(display);
        throw std::runtime_error("socket failed: " + errnoText(code));
    }
    if (bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || listen(socketFd, 8) != 0 || wl_display_add_socket_fd(display, socketFd) != 0) {
        const int code = errno;
        ::close(socketFd);
        wl_display_destroy(display);
        throw std::runtime_error("could not listen on " + path + ": " + errnoText(code));
    }

    clientCreatedListener.impl = this;
    clientCreatedListener.listener.notify = [](wl_listener* listener, void* data) {
        // Safe because `listener` is the first member of Listener, which owns it.
        reinterpret_cast<Listener*>(listener)->impl->clientCreated(static_cast<wl_client*>(data));
    };
    wl_display_add_client_created_listener(display, &clientCreatedListener.listener);

    // Advertised versions: wl_compositor 4, wl_shm 1, xdg_wm_base 3, the decoration manager and
    // viewporter 1; clients bind at or below these.
    wl_global_create(display, &wl_compositor_interface, 4, this, bindCompositor);
    wl_global_create(display, &wl_shm_interface, 1, this, bindShm);
    wl_global_create(display, &xdg_wm_base_interface, 3, this, bindWmBase);
    wl_global_create(
        display, &zxdg_decoration_manager_v1_interface, 1, this, bindDecorationManager);
    wl_global_create(display, &wp_viewporter_interface, 1, this, bindViewporter);
    if (scenario.preferredScale)
        wl_global_create(
            display, &wp_fractional_scale_manager_v1_interface, 1, this, bindFractionalManager);
    // Without a keyboard in the scenario there is no seat global at all.
    if (scenario.keyboard)
        wl_global_create(display, &wl_seat_interface, 7, this, bindSeat);
    // The scenario's outputs are not entered on bind but at the first frame.
    for (const int32_t scale : scenario.outputScales)
        addOutput(scale, false);

    // Fires once per arming; answerFrameCallbacks re-arms it every time, about every 16 ms.
    frameTimer = wl_event_loop_add_timer(
        loop,
        [](void* data) {
            static_cast<Impl*>(data)->answerFrameCallbacks();
            return 0;
        },
        this);
    wl_event_source_timer_update(frameTimer, framePeriodMilliseconds);

    // Set before the handler is installed, so the first libwayland message already reaches the
    // log.
    s_logTarget = this;
    wl_log_set_handler_server(keepServerLog);
    // Last, so run() starts with everything above in place.
    thread = std::thread([this] { run(); });
}

// The loop thread stops first, so nothing below races it; the cutter stops before its file closes;
// clients go before the timers and display, since destroying them runs the destroy hooks that
// touch this Impl.
HostileCompositor::Impl::~Impl()
{
    stopping = true;
    thread.join();
    stopCutting = true;
    if (keymapCutter.joinable())
        keymapCutter.join();
    if (keymapFd >= 0)
        ::close(keymapFd);
    wl_display_destroy_clients(display);
    wl_event_source_remove(frameTimer);
    if (closeTimer != nullptr)
        wl_event_source_remove(closeTimer);
    wl_display_destroy(display);
    // Cleared only after wl_display_destroy, so messages during teardown still reach the log.
    s_logTarget = nullptr;
}

void HostileCompositor::Impl::note(std::string text)
{
    const std::lock_guard lock(mutex);
    // The 400th line is the last kept, the 401st entry is the end marker, and every later note is
    // dropped.
    if (report.log.size() < longestLog)
        report.log.push_back(std::move(text));
    else if (report.log.size() == longestLog)
        report.log.push_back("(the log ends here)");
}

void HostileCompositor::Impl::violation(
    wl_resource* resource, uint32_t code, const std::string& text)
{
    {
        const std::lock_guard lock(mutex);
        // Recorded before posting, because posting the error ends the client's connection.
        report.violations.push_back(text);
    }
    wl_resource_post_error(resource, code, "%s", text.c_str());
}

void HostileCompositor::Impl::run()
{
    while (!stopping) {
        // Waits at most 10 ms for events, so `stopping` is seen soon after it is set; the flush
        // then sends what the handlers queued.
        wl_event_loop_dispatch(loop, 10);
        wl_display_flush_clients(display);
    }
}

void HostileCompositor::Impl::clientCreated(wl_client* created)
{
    // A second connection is not followed: its requests are served, but its surfaces never become
    // the followed one.
    if (client != nullptr) {
        note("a second client connected: it is left alone");
        return;
    }
    client = created;
    clientDestroyListener.impl = this;
    clientDestroyListener.listener.notify = [](wl_listener* listener, void*) {
        reinterpret_cast<Listener*>(listener)->impl->clientDestroyed();
    };
    wl_client_add_destroy_listener(created, &clientDestroyListener.listener);
    note("the client connected");
}

void HostileCompositor::Impl::clientDestroyed()
{
    client = nullptr;
    // Pending continuations are dropped, so no scenario step runs for a client that is gone.
    pongWaits.clear();
    note("the client's connection ended");
    // Taken after note(), which locks the same mutex itself.
    const std::lock_guard lock(mutex);
    report.clientGone = true;
}

void HostileCompositor::Impl::commit(wl_resource* committedSurface)
{
    // Commits of another surface, or before the toplevel exists, only move the frame callbacks on.
    if (committedSurface != surface || toplevel == nullptr) {
        // A surface without the toplevel's role shows nothing; its callbacks are still due.
        committedCallbacks.insert(
            committedCallbacks.end(), pendingCallbacks.begin(), pendingCallbacks.end());
        pendingCallbacks.clear();
        return;
    }
    // The first commit with a toplevel must carry no buffer; it is answered with the scenario's
    // first size.
    if (!initialConfigureSent) {
        if (attachPending && pendingBuffer != nullptr) {
            violation(xdgSurface, XDG_SURFACE_ERROR_UNCONFIGURED_BUFFER,
                "a buffer attached before the first configure");
            return;
        }
        initialConfigureSent = true;
        configure(scenario.firstWidth, scenario.firstHeight);
    }
    wl_resource* committed = nullptr;
    if (attachPending) {
        attachPending = false;
        committed = pendingBuffer;
        // A buffer is accepted only once some configure has been acknowledged; a null attach needs
        // none.
        if (committed != nullptr && !acked) {
            violation(xdgSurface, XDG_SURFACE_ERROR_UNCONFIGURED_BUFFER,
                "a buffer committed before any configure was acknowledged");
            return;
        }
        if (committed != nullptr) {
            Buffer& buffer = bufferOf(committed);
            // A buffer committed again while still held is checked for painting; if it changed,
            // the commit goes no further and its callbacks wait.
            if (buffer.held) {
                if (!checkUnpainted(committed))
                    return;
            } else {
                buffer.held = true;
                // AtOnce keeps no hash since the buffer is released at once; the other modes hash
                // it to catch painting while it is held.
                buffer.hash
                    = scenario.release == BufferRelease::AtOnce ? std::nullopt : hashOf(buffer);
            }
        }
        // WhenReplaced releases the previous buffer only when a different one, or nothing, takes
        // its place; the same buffer committed again stays held.
        if (scenario.release == BufferRelease::WhenReplaced && currentBuffer != nullptr
            && currentBuffer != committed)
            releaseHeld(currentBuffer);
        currentBuffer = committed;
        // AtOnce releases the buffer as soon as it is committed.
        if (committed != nullptr && scenario.release == BufferRelease::AtOnce) {
            bufferOf(committed).held = false;
            wl_buffer_send_release(committed);
        }
    }
    committedCallbacks.insert(
        committedCallbacks.end(), pendingCallbacks.begin(), pendingCallbacks.end());
    pendingCallbacks.clear();
    // A frame counts only when a buffer was committed, not for commits that attach nothing or
    // detach.
    if (committed != nullptr)
        frame(bufferOf(committed));
}

// Counts the frame, enters the scenario's outputs at the first one, then runs the next step once
// the awaited configure is acknowledged. Example: configure 7 awaited and 6 acked: no step; after
// an ack of 7 the next frame runs one step.
void HostileCompositor::Impl::frame(const Buffer& buffer)
{
    int number = 0;
    {
        const std::lock_guard lock(mutex);
        number = ++report.frames;
    }
    note("frame " + std::to_string(number) + ": " + std::to_string(buffer.width) + " x "
        + std::to_string(buffer.height));
    if (!enteredOutputs) {
        enteredOutputs = true;
        for (const auto& output : outputs)
            enter(*output);
    }
    // Each configure lets at most one step run: awaited is cleared here and set again only by
    // configure.
    if (!awaited || !acked || *acked < *awaited)
        return;
    awaited.reset();
    if (nextStep >= scenario.steps.size())
        return;
    const auto step = scenario.steps[nextStep++];
    {
        const std::lock_guard lock(mutex);
        report.stepsRun = nextStep;
    }
    // The step acts through owner, whose methods forward back to this Impl on the same thread.
    step(owner);
}

void HostileCompositor::Impl::releaseHeld(wl_resource* resource)
{
    Buffer& buffer = bufferOf(resource);
    // A buffer already released is left alone, so no release is sent twice.
    if (!buffer.held)
        return;
    // Checked before release, while painting would still be a fault of the client.
    checkUnpainted(resource);
    buffer.held = false;
    buffer.hash.reset();
    wl_buffer_send_release(resource);
}

bool HostileCompositor::Impl::checkUnpainted(wl_resource* resource)
{
    const Buffer& buffer = bufferOf(resource);
    // Nothing to compare when pixels are not read or the buffer was not hashed when committed.
    if (!readPixels || !buffer.hash)
        return true;
    const auto now = hashOf(buffer);
    // A hash that cannot be taken now counts as unpainted.
    if (!now || *now == *buffer.hash)
        return true;
    const std::lock_guard lock(mutex);
    report.violations.push_back("the program painted into a buffer of "
        + std::to_string(buffer.width) + " x " + std::to_string(buffer.height)
        + " while the compositor held it");
    return false;
}

std::optional<uint64_t> HostileCompositor::Impl::hashOf(const Buffer& buffer) const
{
    if (!readPixels)
        return std::nullopt;
    // Only where the file holds the buffer: reading past its end would fault here.
    const auto end = static_cast<std::size_t>(buffer.offset)
        + static_cast<std::size_t>(buffer.stride) * static_cast<std::size_t>(buffer.height);
    struct stat status { };
    if (fstat(buffer.pool->fd, &status) != 0 || static_cast<std::size_t>(status.st_size) < end)
        return std::nullopt;
    void* memory = mmap(nullptr, end, PROT_READ, MAP_SHARED, buffer.pool->fd, 0);
    if (memory == MAP_FAILED)
        return std::nullopt;
    // FNV-1a over each row's pixels, not the padding after them.
    uint64_t hash = 14695981039346656037ull;
    const auto* bytes = static_cast<const unsigned char*>(memory);
    const auto rowBytes = static_cast<std::size_t>(buffer.width) * 4;
    for (int32_t row = 0; row < buffer.height; ++row) {
        const unsigned char* start = bytes + static_cast<std::size_t>(buffer.offset)
            + static_cast<std::size_t>(buffer.stride) * static_cast<std::size_t>(row);
        // Whole 8-byte words, with a last partial word zero-filled: width 3 gives 12 row bytes,
        // hashed as a word of 8 and a word of 4.
        for (std::size_t i = 0; i < rowBytes; i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, start + i, std::min<std::size_t>(8, rowBytes - i));
            hash = (hash ^ word) * 1099511628211ull;
        }
    }
    munmap(memory, end);
    return hash;
}

void HostileCompositor::Impl::answerFrameCallbacks()
{
    // Taken out before any callback is destroyed, because destroying one runs callbackDestroyed,
    // which erases from committedCallbacks; the clear leaves the moved-from list certainly empty.
    const auto due = std::move(committedCallbacks);
    committedCallbacks.clear();
    const auto now
        = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    for (wl_resource* callback : due) {
        // Milliseconds since Clock's epoch, cut to 32 bits, as the done event carries.
        wl_callback_send_done(callback, static_cast<uint32_t>(now.count()));
        wl_resource_destroy(callback);
    }
    // Re-armed each time, since a timer fires only once per arming.
    wl_event_source_timer_update(frameTimer, framePeriodMilliseconds);
}

void HostileCompositor::Impl::pingThen(std::function<void()> next)
{
    // Without a wm_base the continuation is dropped, so a step chain waiting on it ends here.
    if (wmBase == nullptr) {
        note("no xdg_wm_base to ping");
        return;
    }
    // A fresh serial, so each ping maps to one continuation.
    const uint32_t serial = wl_display_next_serial(display);
    pongWaits[serial] = std::move(next);
    xdg_wm_base_send_ping(wmBase, serial);
}

void HostileCompositor::Impl::pong(uint32_t serial)
{
    const auto waiting = pongWaits.find(serial);
    if (waiting == pongWaits.end()) {
        note("a pong for no ping: " + std::to_string(serial));
        return;
    }
    // Moved out and erased before it runs, since it may call pingThen and add to the map.
    const auto next = std::move(waiting->second);
    pongWaits.erase(waiting);
    if (next)
        next();
}

OutputGlobal& HostileCompositor::Impl::addOutput(int32_t scale, bool enterOnBind)
{
    auto output = std::make_unique<OutputGlobal>();
    output->impl = this;
    output->scale = scale;
    output->enterOnBind = enterOnBind;
    // Version 3 covers the scale and done events that bindOutput sends.
    output->global = wl_global_create(display, &wl_output_interface, 3, output.get(), bindOutput);
    outputs.push_back(std::move(output));
    return *outputs.back();
}

void HostileCompositor::Impl::enter(const OutputGlobal& output)
{
    if (surface == nullptr)
        return;
    // Only resources of the surface's own client may be named in its enter event.
    for (wl_resource* resource : output.resources) {
        if (wl_resource_get_client(resource) == wl_resource_get_client(surface))
            wl_surface_send_enter(surface, resource);
    }
}

void HostileCompositor::Impl::configureAnew()
{
    // Flips between two sizes per side: 900 x 600 becomes 700 x 500, and anything else becomes 900
    // on the width and 600 on the height, e.g. 800 x 600 becomes 900 x 500.
    configure(lastWidth == 900 ? 700 : 900, lastHeight == 600 ? 500 : 600);
}

void HostileCompositor::Impl::configure(int32_t width, int32_t height)
{
    // Without a followed toplevel and xdg_surface nothing is sent and no step is awaited.
    if (toplevel == nullptr || xdgSurface == nullptr) {
        note("no toplevel to configure");
        return;
    }
    wl_array states;
    wl_array_init(&states);
    // The toplevel is always sent as activated; if the array cannot grow, the state list goes
    // empty.
    if (auto* state = static_cast<uint32_t*>(wl_array_add(&states, sizeof(uint32_t))))
        *state = XDG_TOPLEVEL_STATE_ACTIVATED;
    xdg_toplevel_send_configure(toplevel, width, height, &states);
    wl_array_release(&states);
    // The xdg_surface.configure comes last and carries the serial, which ack_configure and frame()
    // compare against.
    lastConfigure = wl_display_next_serial(display);
    xdg_surface_send_configure(xdgSurface, lastConfigure);
    lastWidth = width;
    lastHeight = height;
    awaited = lastConfigure;
    note("configure " + std::to_string(width) + " x " + std::to_string(height));
}

void HostileCompositor::Impl::close()
{
    if (toplevel == nullptr) {
        note("no toplevel to close");
        return;
    }
    // Held buffers are checked once more before the client gets the close, as it may paint on its
    // way out.
    for (wl_resource* buffer : buffers) {
        if (bufferOf(buffer).held)
            checkUnpainted(buffer);
    }
    xdg_toplevel_send_close(toplevel);
    note("close");
}

void HostileCompositor::Impl::closeAfter(std::chrono::milliseconds delay)
{
    // Only one close timer is ever made, so a later call is ignored.
    if (closeTimer != nullptr)
        return;
    closeTimer = wl_event_loop_add_timer(
        loop,
        [](void* data) {
            static_cast<Impl*>(data)->close();
            return 0;
        },
        this);
    // Fires once after `delay` and is never re-armed.
    wl_event_source_timer_update(closeTimer, static_cast<int>(delay.count()));
    note("close in " + std::to_string(delay.count()) + " ms");
}

void HostileCompositor::Impl::ping(int count)
{
    // Pings with no continuation: only their pongs are awaited.
    for (int i = 0; i < count; ++i)
        pingThen(nullptr);
    note(std::to_string(count) + " pings");
}

void HostileCompositor::Impl::disconnect()
{
    // Not from inside the client's own dispatch, which would go on with it: at the loop's
    // next idle moment. The compositor stops reading first, so that whatever the client sends
    // after the last events fails as it does once a compositor is gone, however soon it sends.
    wl_event_loop_add_idle(
        loop,
        [](void* data) {
            auto& impl = *static_cast<Impl*>(data);
            // The connection may have ended before the idle moment came.
            if (impl.client == nullptr)
                return;
            shutdown(wl_client_get_fd(impl.client), SHUT_RD);
            // Queued events still go out before the connection ends.
            wl_client_flush(impl.client);
            {
                const std::lock_guard lock(impl.mutex);
                impl.report.disconnectedAt = Clock::now();
            }
            impl.note("ended the client's connection");
            wl_client_destroy(impl.client);
        },
        this);
}

void HostileCompositor::Impl::postProtocolError()
{
    if (surface == nullptr)
        return;
    {
        const std::lock_guard lock(mutex);
        // Recorded before the error is posted, since posting it ends the client's connection.
        report.disconnectedAt = Clock::now();
    }
    note("posted a protocol error");
    wl_resource_post_error(
        surface, WL_SURFACE_ERROR_INVALID_SIZE, "an error the hostile compositor made up");
}

void HostileCompositor::Impl::shrinkFrameFile()
{
    if (currentBuffer == nullptr) {
        note("no frame whose file could be shrunk");
        return;
    }
    // The file now holds fewer pages than the client mapped: no pixel of it is read again.
    readPixels = false;
    Buffer& buffer = bufferOf(currentBuffer);
    if (ftruncate(buffer.pool->fd, 0) == 0)
        note("cut the frame's file to 0 bytes");
    else
        note("could not cut the frame's file: " + errnoText(errno));
    // Released so the client may reuse or destroy it; the held flag is cleared to match.
    if (buffer.held) {
        buffer.held = false;
        wl_buffer_send_release(currentBuffer);
    }
}

void HostileCompositor::Impl::raceKeymapSize(int batches, int perBatch)
{
    // The race needs the followed keyboard; without one it counts as a violation.
    if (keyboard == nullptr) {
        const std::lock_guard lock(mutex);
        report.violations.push_back("the program asked for no keyboard of the seat");
        return;
    }
    // A memfd of about a real key map's size, sent in every keymap event and cut and grown
    // meanwhile.
    keymapFd = memfd_create("hostile-keymap", MFD_CLOEXEC);
    if (keymapFd < 0 || ftruncate(keymapFd, keymapBytes) != 0) {
        note("no key map file: " + errnoText(errno));
        return;
    }
    // Cuts the file to 0 and grows it back, without pause, until stopCutting is set.
    keymapCutter = std::thread([this] {
        while (!stopCutting) {
            // What fails here only makes the race less sharp.
            (void)!ftruncate(keymapFd, 0);
            (void)!ftruncate(keymapFd, keymapBytes);
        }
    });
    sendKeymaps(batches, perBatch);
}

void HostileCompositor::Impl::sendKeymaps(int batchesLeft, int perBatch)
{
    if (keyboard == nullptr)
        return;
    // Each keymap event carries the same file and its full size, whatever size the file has at
    // that moment.
    for (int i = 0; i < perBatch; ++i)
        wl_keyboard_send_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, keymapFd,
            static_cast<uint32_t>(keymapBytes));
    keymapsSent += perBatch;
    // The next batch once the client has read this one: its socket never fills up.
    pingThen([this, batchesLeft, perBatch] {
        if (batchesLeft > 1)
            sendKeymaps(batchesLeft - 1, perBatch);
        else
            endKeymapRace();
    });
}

void HostileCompositor::Impl::endKeymapRace()
{
    stopCutting = true;
    // Joined before the close, so the cutter never truncates a closed or reused descriptor.
    keymapCutter.join();
    ::close(keymapFd);
    keymapFd = -1;
    note("sent " + std::to_string(keymapsSent) + " key maps of a file cut and grown meanwhile");
    // A new configure, so that an acknowledged frame afterwards runs the next step.
    configureAnew();
}

// Each round adds up to perBatch outputs, pings, sends leave and removes their globals after the
// pong, pings again, then destroys them here on the next call. Example: 5 outputs by 2 runs rounds
// of 2, 2 and 1.
void HostileCompositor::Impl::churnOutputs(
    int left, int perBatch, std::vector<OutputGlobal*> removed)
{
    // The client has answered a ping since these were removed: it binds none of them again.
    for (OutputGlobal* output : removed) {
        wl_global_destroy(output->global);
        output->global = nullptr;
    }
    if (left <= 0) {
        // `outputs` never shrinks, so this counts every churned output ever added.
        note("added and removed " + std::to_string(outputs.size() - scenario.outputScales.size())
            + " outputs");
        configureAnew();
        return;
    }
    std::vector<OutputGlobal*> batch;
    for (int i = 0; i < std::min(left, perBatch); ++i)
        batch.push_back(&addOutput(static_cast<int32_t>(1 + outputs.size() % 2), true));
    pingThen([this, left, perBatch, batch] {
        for (OutputGlobal* output : batch) {
            for (wl_resource* resource : output->resources) {
                if (surface != nullptr)
                    wl_surface_send_leave(surface, resource);
            }
            // wl_global_remove announces the removal but keeps the global until the ping after it
            // is answered.
            wl_global_remove(output->global);
        }
        pingThen([this, left, perBatch, batch] {
            churnOutputs(left - static_cast<int>(batch.size()), perBatch, batch);
        });
    });
}

HostileCompositor::HostileCompositor(Scenario scenario)
    : m_impl(std::make_unique<Impl>(*this, std::move(scenario)))
{
}

HostileCompositor::~HostileCompositor() = default;

WaylandDisplay HostileCompositor::display() const
{
    // The folder and socket name a client needs to reach this compositor.
    return { m_impl->folder.runtimeDir(), socketName };
}

CompositorReport HostileCompositor::report() const
{
    const std::lock_guard lock(m_impl->mutex);
    // A copy taken under the lock, so the caller reads it while the compositor goes on.
    return m_impl->report;
}

void HostileCompositor::configure(int32_t width, int32_t height)
{
    m_impl->configure(width, height);
}
void HostileCompositor::close() { m_impl->close(); }
void HostileCompositor::closeAfter(std::chrono::milliseconds delay) { m_impl->closeAfter(delay); }
void HostileCompositor::ping(int count) { m_impl->ping(count); }
void HostileCompositor::disconnect() { m_impl->disconnect(); }
void HostileCompositor::postProtocolError() { m_impl->postProtocolError(); }
void HostileCompositor::shrinkFrameFile() { m_impl->shrinkFrameFile(); }
void HostileCompositor::raceKeymapSize(int batches, int perBatch)
{
    m_impl->raceKeymapSize(batches, perBatch);
}
void HostileCompositor::churnOutputs(int total, int perBatch)
{
    // The first round has nothing to destroy.
    m_impl->churnOutputs(total, perBatch, {});
}

std::string describe(const CompositorReport& report)
{
    // A summary line such as "the compositor saw 4 frames and ran 2 of its 3 steps", then one
    // indented line for each violation and each log line.
    std::string text = "the compositor saw " + std::to_string(report.frames) + " frames and ran "
        + std::to_string(report.stepsRun) + " of its " + std::to_string(report.steps) + " steps";
    for (const auto& violation : report.violations)
        text += "\n  refused: " + violation;
    for (const auto& line : report.log)
        text += "\n  " + line;
    return text;
}

} // namespace host::test
