# Shared by scripts/test and scripts/run: installing Debian packages and starting a virtual display.

# The packages the build, the tests and the run need on Debian 12.
UI_PACKAGES=(
    cmake ninja-build g++ pkg-config git
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    nlohmann-json3-dev libstb-dev fonts-roboto-unhinted python3-fonttools
    libx11-dev libxext-dev libxtst-dev libxdamage-dev libxfixes-dev zlib1g-dev libxft-dev
    xvfb xauth xdotool x11-utils x11-apps imagemagick
    valgrind strace clang libclang-rt-14-dev
    libdbus-1-dev dbus at-spi2-core python3-pyatspi
    libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev libdecor-0-dev
    desktop-file-utils appstream
)
# The Wayland tests' compositors (sway, KWin, weston), their screenshot and input tools, and
# libdecor's drawing plug-in.
UI_WAYLAND_PACKAGES=(
    sway grim wtype weston libdecor-0-plugin-1-cairo
    kwin-wayland libgl1-mesa-dri plasma-wayland-protocols python3-dbus
)
# The Windows build and its tests under Wine.
UI_WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 fonts-wine evilwm
)

# The packages' tools: the MSI's, signing, the Debian package's and their checks.
UI_PACKAGING_PACKAGES=(
    msitools wixl python3-olefile osslsigncode dpkg-dev lintian appstream desktop-file-utils
)

ui_log() { printf '%s\n' "$*" >&2; }

# Installs the packages that are not installed yet, printing which; works as root or via sudo.
ui_install_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { ui_log "error: need root or sudo to install: ${missing[*]}"; return 1; }
        sudo=(sudo)
    fi
    ui_log "installing: ${missing[*]}"
    # Another apt at work (an unattended upgrade, a second script) holds the lock for a while:
    # wait for it rather than fail.
    local wait=(-o DPkg::Lock::Timeout=600)
    "${sudo[@]}" apt-get "${wait[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y -qq \
        --no-install-recommends "${missing[@]}" >/dev/null
}

# Starts a private Xvfb and exports DISPLAY; UI_XVFB_PID is killed on exit.
ui_start_xvfb() {
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        UI_XVFB_PID=$!
        local i
        for i in $(seq 1 100); do
            if [ -e "/tmp/.X11-unix/X$n" ]; then
                export DISPLAY=":$n"
                trap 'kill "$UI_XVFB_PID" 2>/dev/null || true' EXIT
                return 0
            fi
            kill -0 "$UI_XVFB_PID" 2>/dev/null || break
            sleep 0.05
        done
    done
    ui_log "error: could not start Xvfb"
    return 1
}
