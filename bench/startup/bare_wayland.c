/* bare-wayland: the least a Wayland client does to show a window, the floor new-version-installer
 * is measured against on a compositor.  One xdg-shell toplevel, 1280x720 unless the compositor
 * asks for a size, one wl_shm XRGB8888 buffer filled with the page's background colour; then it
 * sleeps in poll() until the compositor closes it (exit 0) or goes away (exit 1). */
#define _GNU_SOURCE
#include "xdg-shell-client-protocol.h"

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

/* The size drawn when the compositor leaves the choice to the client by sending 0 × 0 in
   xdg_toplevel.configure. */
#define DEFAULT_WIDTH 1280
#define DEFAULT_HEIGHT 720
#define BACKGROUND 0xFFFBFFu

/* Shared by every listener: each is registered with &c as its data, and c lives in main for the
   whole run. */
struct client {
    struct wl_compositor* compositor;
    struct wl_shm* shm;
    struct xdg_wm_base* wm_base;
    struct wl_surface* surface;
    struct xdg_surface* xdg_surface;
    struct xdg_toplevel* toplevel;
    struct wl_buffer* buffer;
    uint32_t* pixels; /* kept mapped, as by any client that draws again */
    size_t size;
    int width, height; /* of the buffer attached last, 0 before the first */
    int pending_width, pending_height; /* from the last xdg_toplevel.configure, 0 = ours */
    int closed;
};

/* errno is shown only when non-zero, so a caller clears it before a failure that no system call
   reported. */
static void fail(const char* what)
{
    fprintf(
        stderr, "bare-wayland: %s%s%s\n", what, errno ? ": " : "", errno ? strerror(errno) : "");
    exit(1);
}

/* Binds the three globals the client needs as the registry announces them and ignores every other
   interface; main checks after the first roundtrip that all three came. */
static void on_global(void* data, struct wl_registry* registry, uint32_t name,
    const char* interface, uint32_t version)
{
    struct client* c = data;
    (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        c->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        c->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        c->wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}

/* Nothing to do, but the listener is called for every registry event, removals included. */
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener
    = { .global = on_global, .global_remove = on_global_remove };

static void on_ping(void* data, struct xdg_wm_base* wm_base, uint32_t serial)
{
    (void)data;
    /* The compositor pings to see that the client still answers; the pong must carry the same
       serial. */
    xdg_wm_base_pong(wm_base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = { .ping = on_ping };

/* A new buffer of the asked size in one colour, attached and committed; the old one goes. */
static void draw(struct client* c, int width, int height)
{
    /* Four bytes a pixel: 1280 × 720 gives a stride of 5120 and 3,686,400 bytes. */
    int stride = width * 4, size = stride * height;
    /* An anonymous in-memory file whose descriptor wl_shm shares with the compositor; memfd_create
       is why _GNU_SOURCE is defined. */
    int fd = memfd_create("bare-wayland", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) < 0)
        fail("cannot make the buffer's shared memory");
    uint32_t* pixels = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        fail("cannot map the buffer's shared memory");
    for (int i = 0; i < width * height; ++i)
        pixels[i] = BACKGROUND;
    struct wl_shm_pool* pool = wl_shm_create_pool(c->shm, fd, size);
    struct wl_buffer* buffer
        = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    /* The pool serves only to create this one buffer, so it goes at once; by the wl_shm rules the
       buffer stays valid after its pool is destroyed. */
    wl_shm_pool_destroy(pool);
    close(fd);

    wl_surface_attach(c->surface, buffer, 0, 0);
    wl_surface_damage(c->surface, 0, 0, width, height);
    wl_surface_commit(c->surface);
    /* The old buffer and its mapping are released only after the new one is committed, and skipped
       on the first draw, while buffer is still null. */
    if (c->buffer) {
        wl_buffer_destroy(c->buffer);
        munmap(c->pixels, c->size);
    }
    c->buffer = buffer;
    c->pixels = pixels;
    c->size = (size_t)size;
    c->width = width;
    c->height = height;
}

/* Ends each configure sequence: acknowledges it, then takes the size the toplevel event stored, or
   the defaults where it was 0. A first 0 × 0 draws 1280 × 720 and a later 1920 × 1080 draws a new
   buffer; an unchanged size only commits, so the acknowledgement still takes effect. */
static void on_surface_configure(void* data, struct xdg_surface* xdg_surface, uint32_t serial)
{
    struct client* c = data;
    xdg_surface_ack_configure(xdg_surface, serial);
    int width = c->pending_width > 0 ? c->pending_width : DEFAULT_WIDTH;
    int height = c->pending_height > 0 ? c->pending_height : DEFAULT_HEIGHT;
    if (width != c->width || height != c->height)
        draw(c, width, height);
    else
        wl_surface_commit(c->surface);
}

static const struct xdg_surface_listener surface_listener = { .configure = on_surface_configure };

/* Only records the size; the protocol follows it with xdg_surface.configure, where it is applied. */
static void on_toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width,
    int32_t height, struct wl_array* states)
{
    struct client* c = data;
    (void)toplevel, (void)states;
    c->pending_width = width;
    c->pending_height = height;
}

static void on_toplevel_close(void* data, struct xdg_toplevel* toplevel)
{
    struct client* c = data;
    (void)toplevel;
    c->closed = 1;
}

/* Bound at version 1: the later events (bounds, capabilities) never come. */
static const struct xdg_toplevel_listener toplevel_listener
    = { .configure = on_toplevel_configure, .close = on_toplevel_close };

int main(void)
{
    /* Zeroed, so buffer is null and width 0 until the first draw, which makes the first configure
       always draw. */
    struct client c = { 0 };
    struct wl_display* display = wl_display_connect(NULL);
    if (!display)
        fail("cannot connect to the Wayland compositor (is WAYLAND_DISPLAY set?)");
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &c);
    /* Waits until the registry has announced its globals and on_global has bound them. */
    if (wl_display_roundtrip(display) < 0)
        fail("the compositor went away");
    /* errno may still hold a value from earlier calls; cleared so the message below shows no
       unrelated cause. */
    errno = 0;
    if (!c.compositor || !c.shm || !c.wm_base)
        fail("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
    xdg_wm_base_add_listener(c.wm_base, &wm_base_listener, &c);

    c.surface = wl_compositor_create_surface(c.compositor);
    c.xdg_surface = xdg_wm_base_get_xdg_surface(c.wm_base, c.surface);
    xdg_surface_add_listener(c.xdg_surface, &surface_listener, &c);
    c.toplevel = xdg_surface_get_toplevel(c.xdg_surface);
    xdg_toplevel_add_listener(c.toplevel, &toplevel_listener, &c);
    xdg_toplevel_set_title(c.toplevel, "bare-wayland");
    xdg_toplevel_set_app_id(c.toplevel, "bare-wayland");
    /* The first commit carries no buffer: it asks for the first configure. */
    wl_surface_commit(c.surface);

    struct pollfd pfd = { wl_display_get_fd(display), POLLIN, 0 };
    while (!c.closed) {
        /* prepare_read refuses while events are queued, so these are dispatched first; once it
           succeeds, every path must end in read_events or cancel_read. */
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        /* Sends the requests the handlers made before sleeping; EAGAIN, a full socket, is not
           taken as failure. */
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            fail("the compositor went away");
        }
        /* Blocks without a timeout until the compositor sends something; an interrupt cancels the
           read and goes round again. */
        if (poll(&pfd, 1, -1) < 0) {
            wl_display_cancel_read(display);
            if (errno == EINTR)
                continue;
            fail("poll failed");
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            fail("the compositor went away");
    }
    wl_display_disconnect(display);
    return 0;
}
