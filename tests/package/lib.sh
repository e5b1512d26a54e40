# What the package tests share: one "ok:"/"FAIL:" line a check, and a status for the end.
# Sourced; a test calls `check_done` last, which exits non-zero if any check failed.

ui_package_failures=0
ui_package_failed_areas=()

ok() { printf 'ok: %s\n' "$1"; }
# fail MESSAGE [AREA]: AREA (lintian, purge, ...) is named again in the summary at the end.
fail() {
    printf 'FAIL: %s\n' "$1"
    ui_package_failures=$((ui_package_failures + 1))
    [ -z "${2:-}" ] || ui_package_failed_areas+=("$2")
}
# expect_eq WHAT ACTUAL EXPECTED
expect_eq() {
    if [ "$2" = "$3" ]; then ok "$1 is '$3'"; else fail "$1 is '$2', not '$3'"; fi
}
check_done() {
    local me
    me=$(basename "$0")
    if [ "$ui_package_failures" -ne 0 ]; then
        printf '%s: %d check(s) failed' "$me" "$ui_package_failures"
        if [ ${#ui_package_failed_areas[@]} -gt 0 ]; then
            printf ' (%s)' "$(printf '%s\n' "${ui_package_failed_areas[@]}" | sort -u | paste -sd' ')"
        fi
        printf '\n'
        exit 1
    fi
    printf '%s: every check passed\n' "$me"
}
