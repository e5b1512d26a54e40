#!/usr/bin/env bash
# Configures the whole project with the failing test manifest, builds snapshot and the X11 host,
# and checks that each prints exactly the one warning line and starts as usual. The build folder
# is kept, so only the first run compiles everything.
#   whole_tree_check.sh SOURCE_DIR BINARY_DIR GENERATOR CXX_COMPILER X11_HOST(ON|OFF)
set -euo pipefail
source_dir=$1
binary_dir=$2
generator=$3
compiler=$4
x11_host=$5
manifest=$source_dir/tests/data/manifests/failing-plugins.json
expected='`failing_plugin` threw an error: registration check failed. The app may not function as expected until you remove this plugin from failing-plugins.json'

fail() {
    printf 'whole-tree check: %s\n' "$*" >&2
    exit 1
}

# No build type: no optimisation and no debug information, the quickest to compile.
cmake -S "$source_dir" -B "$binary_dir" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_BUILD_TYPE= -DUI_BUILD_TESTS=OFF -DUI_BUILD_BENCHMARKS=OFF -DUI_WERROR=ON \
    -DUI_HOST_X11="$x11_host" -DAPP_PLUGIN_MANIFEST="$manifest" >/dev/null \
    || fail "configuring with $manifest failed"
targets=(snapshot)
[ "$x11_host" = ON ] && targets+=(new_version_installer)
cmake --build "$binary_dir" --target "${targets[@]}" >/dev/null \
    || fail "building ${targets[*]} with $manifest failed (rerun: cmake --build $binary_dir)"

work=$(mktemp -d)
program=
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$binary_dir/tools/snapshot/snapshot" --out "$work/page.png" --size 320x200 \
    >"$work/snapshot.out" 2>"$work/snapshot.err" || fail "snapshot failed: $(cat "$work/snapshot.err")"
[ "$(cat "$work/snapshot.out")" = "$expected" ] && [ "$(wc -l <"$work/snapshot.out")" = 1 ] \
    || fail "snapshot printed '$(cat "$work/snapshot.out")', not the one warning line"
[ -s "$work/page.png" ] || fail "snapshot wrote no PNG"
echo "snapshot: the one warning line, and the PNG"

[ "$x11_host" = ON ] || exit 0
[ -n "${DISPLAY:-}" ] || fail "the X11 host needs a display: run under Xvfb (scripts/test starts one)"
# The line is printed once the window exists; the program then runs until it is ended.
"$binary_dir/host/linux_program/new-version-installer" >"$work/x11.out" 2>"$work/x11.err" &
program=$!
for _ in $(seq 1 600); do
    [ -s "$work/x11.out" ] && break
    kill -0 "$program" 2>/dev/null || fail "the X11 host ended early: $(cat "$work/x11.err")"
    sleep 0.1
done
# Still running after the line: start-up went on.
sleep 0.5
kill -0 "$program" 2>/dev/null || fail "the X11 host ended after the warning: $(cat "$work/x11.err")"
kill "$program"
wait "$program" 2>/dev/null || true
program=
[ "$(cat "$work/x11.out")" = "$expected" ] && [ "$(wc -l <"$work/x11.out")" = 1 ] \
    || fail "the X11 host printed '$(cat "$work/x11.out")', not the one warning line"
echo "new-version-installer (X11): the one warning line, and it runs on"
