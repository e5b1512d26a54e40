// Changes the scale of a running KWin's output: a short-lived client of KWin's own output
// management protocol.
#include "tests/host/wayland/kwin/kwin_output_scale.h"

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <vector>
#include <wayland-client.h>

namespace host::test {
namespace {

struct Globals {
    kde_output_management_v2* management = nullptr;
    std::vector<kde_output_device_v2*> devices;
    /// The modes KWin announces with each device: objects of their own, destroyed with it.
    std::vector<kde_output_device_mode_v2*> modes;
};

/// A listener entry that ignores its event, for any event's signature.
template <typename Function> struct Ignore;
template <typename... Arguments> struct Ignore<void (*)(Arguments...)> {
    static void call(Arguments...) { }
};
template <typename Function> constexpr Function ignored = &Ignore<Function>::call;

void keepMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* mode)
{
    static_cast<Globals*>(data)->modes.push_back(mode);
}

using DeviceListener = kde_output_device_v2_listener;
// Only the devices' modes matter, to be freed: libwayland makes an object for each.
const DeviceListener deviceListener {
    ignored<decltype(DeviceListener::geometry)>,
    ignored<decltype(DeviceListener::current_mode)>,
    keepMode,
    ignored<decltype(DeviceListener::done)>,
    ignored<decltype(DeviceListener::scale)>,
    ignored<decltype(DeviceListener::edid)>,
    ignored<decltype(DeviceListener::enabled)>,
    ignored<decltype(DeviceListener::uuid)>,
    ignored<decltype(DeviceListener::serial_number)>,
    ignored<decltype(DeviceListener::eisa_id)>,
    ignored<decltype(DeviceListener::capabilities)>,
    ignored<decltype(DeviceListener::overscan)>,
    ignored<decltype(DeviceListener::vrr_policy)>,
    ignored<decltype(DeviceListener::rgb_range)>,
    ignored<decltype(DeviceListener::name)>,
};

void announce(
    void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto& globals = *static_cast<Globals*>(data);
    if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0)
        globals.management = static_cast<kde_output_management_v2*>(
            wl_registry_bind(registry, name, &kde_output_management_v2_interface, 1));
    else if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0) {
        auto* device = static_cast<kde_output_device_v2*>(wl_registry_bind(
            registry, name, &kde_output_device_v2_interface, std::min(version, 2u)));
        kde_output_device_v2_add_listener(device, &deviceListener, &globals);
        globals.devices.push_back(device);
    }
}

void announceRemoval(void*, wl_registry*, uint32_t) { }

const wl_registry_listener registryListener { announce, announceRemoval };

enum class Outcome { Pending, Applied, Failed };

void applied(void* data, kde_output_configuration_v2*)
{
    *static_cast<Outcome*>(data) = Outcome::Applied;
}

void failed(void* data, kde_output_configuration_v2*)
{
    *static_cast<Outcome*>(data) = Outcome::Failed;
}

const kde_output_configuration_v2_listener configurationListener { applied, failed };

} // namespace

std::string setKwinOutputScale(const WaylandDisplay& display, double scale)
{
    const std::string socket = display.runtimeDir + "/" + display.socket;
    wl_display* connection = wl_display_connect(socket.c_str());
    if (connection == nullptr)
        return "cannot connect to " + socket;
    Globals globals;
    wl_registry* registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, &registryListener, &globals);
    std::string error;
    Outcome outcome = Outcome::Pending;
    if (wl_display_roundtrip(connection) < 0 || wl_display_roundtrip(connection) < 0)
        error = "the connection to KWin broke while listing its globals";
    else if (globals.management == nullptr || globals.devices.empty())
        error = "KWin offers no kde_output_management_v2 or no kde_output_device_v2";
    if (error.empty()) {
        kde_output_configuration_v2* configuration
            = kde_output_management_v2_create_configuration(globals.management);
        kde_output_configuration_v2_add_listener(configuration, &configurationListener, &outcome);
        for (auto* device : globals.devices)
            kde_output_configuration_v2_scale(configuration, device, wl_fixed_from_double(scale));
        kde_output_configuration_v2_apply(configuration);
        const auto deadline = Clock::now() + settleTimeout;
        while (outcome == Outcome::Pending && error.empty()) {
            if (wl_display_flush(connection) < 0 || Clock::now() >= deadline) {
                error = "KWin did not answer the new configuration within 10 s";
                break;
            }
            while (wl_display_prepare_read(connection) != 0)
                wl_display_dispatch_pending(connection);
            pollfd readable { wl_display_get_fd(connection), POLLIN, 0 };
            if (poll(&readable, 1, 100) > 0) {
                if (wl_display_read_events(connection) < 0)
                    error = "the connection to KWin broke while it applied the configuration";
            } else {
                wl_display_cancel_read(connection);
            }
            wl_display_dispatch_pending(connection);
        }
        if (outcome == Outcome::Failed)
            error = "KWin refused the output configuration (scale " + std::to_string(scale) + ")";
        kde_output_configuration_v2_destroy(configuration);
    }
    for (auto* mode : globals.modes)
        kde_output_device_mode_v2_destroy(mode);
    for (auto* device : globals.devices)
        kde_output_device_v2_destroy(device);
    if (globals.management != nullptr)
        kde_output_management_v2_destroy(globals.management);
    wl_registry_destroy(registry);
    wl_display_roundtrip(connection);
    wl_display_disconnect(connection);
    return error;
}

} // namespace host::test
