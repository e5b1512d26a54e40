// The toplevel role through libdecor, for compositors that draw no frames: libdecor makes the
// surface an xdg toplevel, and its drawing plug-in puts the frame in subsurfaces around it.
#include "host/wayland/libdecor_toplevel.h"

#include <exception>
#include <libdecor.h>
#include <map>
#include <stdexcept>
#include <wayland-client.h>

namespace host {
namespace {

/// What libdecor reported, by context: its error callback gets no data of ours.
std::map<const libdecor*, std::string>& reportedErrors()
{
    static std::map<const libdecor*, std::string> errors;
    return errors;
}

void keepError(libdecor* context, libdecor_error error, const char* message)
{
    (void)error;
    // Nothing is printed here: the host ends the program with the message, or, during the
    // set-up, the window goes unframed.
    reportedErrors().emplace(context, message ? message : "no reason given");
}

const std::string* errorOf(const libdecor* context)
{
    const auto& errors = reportedErrors();
    const auto found = errors.find(context);
    return found == errors.end() ? nullptr : &found->second;
}

libdecor_interface s_contextInterface = { keepError, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr };

class LibdecorToplevel final : public Toplevel {
public:
    LibdecorToplevel(libdecor* context, wl_surface* surface, ToplevelEvents& events)
        : m_context(context)
        , m_surface(surface)
        , m_events(events)
    {
    }

    ~LibdecorToplevel() override
    {
        // After an error libdecor 0.1 has already destroyed its plug-in, and unreferencing the
        // frame or the context would use it again: both are left to the process's exit.
        if (errorOf(m_context))
            return;
        if (m_frame)
            libdecor_frame_unref(m_frame);
        libdecor_unref(m_context);
    }

    LibdecorToplevel(const LibdecorToplevel&) = delete;
    LibdecorToplevel& operator=(const LibdecorToplevel&) = delete;

    /// Makes the surface libdecor's toplevel and maps it; false where libdecor refuses.
    bool decorate(const std::string& appId, const std::string& title)
    {
        m_frame = libdecor_decorate(m_context, m_surface, &s_frameInterface, this);
        if (!m_frame)
            return false;
        libdecor_frame_set_app_id(m_frame, appId.c_str());
        libdecor_frame_set_title(m_frame, title.c_str());
        libdecor_frame_map(m_frame);
        return true;
    }

    void setTitle(const std::string& title) override
    {
        if (!errorOf(m_context))
            libdecor_frame_set_title(m_frame, title.c_str());
    }

    const char* decorations() const override { return "libdecor"; }

    void throwPendingFailure() override
    {
        if (m_pending) {
            const auto pending = m_pending;
            m_pending = nullptr;
            std::rethrow_exception(pending);
        }
        if (const auto* error = errorOf(m_context); error && !m_errorThrown) {
            m_errorThrown = true;
            throw std::runtime_error("libdecor cannot frame the window any more (" + *error
                + "): run it on a compositor that draws window frames, or report this");
        }
    }

private:
    static void configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
    {
        auto& self = *static_cast<LibdecorToplevel*>(data);
        if (self.m_pending || errorOf(self.m_context))
            return;
        std::optional<LogicalSize> suggested;
        int width = 0;
        int height = 0;
        // False where the compositor leaves the size to us (weston's first configure is 0×0);
        // otherwise the size without libdecor's title bar.
        if (libdecor_configuration_get_content_size(configuration, frame, &width, &height))
            suggested = LogicalSize { width, height };
        libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
        const bool active = libdecor_configuration_get_window_state(configuration, &state)
            && (state & LIBDECOR_WINDOW_STATE_ACTIVE) != 0;
        LogicalSize size;
        try {
            self.m_events.activated(active);
            size = self.m_events.configured(suggested);
        } catch (...) {
            self.m_pending = std::current_exception();
            return;
        }
        // The frame is drawn around the size the window draws, and the configure is
        // acknowledged with it.
        libdecor_state* committed = libdecor_state_new(size.width, size.height);
        libdecor_frame_commit(frame, committed, configuration);
        libdecor_state_free(committed);
    }

    static void close(libdecor_frame* frame, void* data)
    {
        (void)frame;
        auto& self = *static_cast<LibdecorToplevel*>(data);
        try {
            self.m_events.closeRequested();
        } catch (...) {
            self.m_pending = std::current_exception();
        }
    }

    // The frame's subsurfaces are synchronised: what the plug-in drew shows once our surface
    // is committed.
    static void commit(libdecor_frame* frame, void* data)
    {
        (void)frame;
        wl_surface_commit(static_cast<LibdecorToplevel*>(data)->m_surface);
    }

    // The window opens no popups of its own, so there is none to dismiss.
    static void dismissPopup(libdecor_frame* frame, const char* seatName, void* data)
    {
        (void)frame;
        (void)seatName;
        (void)data;
    }

    static libdecor_frame_interface s_frameInterface;

    libdecor* m_context;
    wl_surface* m_surface;
    ToplevelEvents& m_events;
    libdecor_frame* m_frame = nullptr;
    std::exception_ptr m_pending;
    bool m_errorThrown = false;
};

libdecor_frame_interface LibdecorToplevel::s_frameInterface = { LibdecorToplevel::configure,
    LibdecorToplevel::close, LibdecorToplevel::commit, LibdecorToplevel::dismissPopup, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };

} // namespace

std::unique_ptr<Toplevel> makeLibdecorToplevel(wl_display* display, wl_surface* surface,
    ToplevelEvents& events, const std::string& appId, const std::string& title)
{
    libdecor* context = libdecor_new(display, &s_contextInterface);
    if (!context)
        return nullptr;
    auto toplevel = std::make_unique<LibdecorToplevel>(context, surface, events);
    // libdecor and its drawing plug-in learn the compositor's globals in two round trips (the
    // second brings wl_shm's formats, which the plug-in asks for once it has bound wl_shm). A
    // compositor they cannot work with shows there, before the surface has a role, so the
    // caller can still give it an unframed one. A broken connection is the host's to report.
    for (int trip = 0; trip < 2; ++trip) {
        if (wl_display_roundtrip(display) < 0)
            return nullptr;
    }
    if (errorOf(context) || !toplevel->decorate(appId, title))
        return nullptr;
    return toplevel;
}

} // namespace host
