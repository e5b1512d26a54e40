# What the package tests share: one "ok:"/"FAIL:" line a check, and a status for the end.
# Sourced; a test calls `check_done` last, which exits non-zero if any check failed.

ui_package_failures=0

ok() { printf 'ok: %s\n' "$*"; }
fail() {
    printf 'FAIL: %s\n' "$*"
    ui_package_failures=$((ui_package_failures + 1))
}
# expect_eq WHAT ACTUAL EXPECTED
expect_eq() {
    if [ "$2" = "$3" ]; then ok "$1 is '$3'"; else fail "$1 is '$2', not '$3'"; fi
}
check_done() {
    if [ "$ui_package_failures" -ne 0 ]; then
        printf '%s: %d check(s) failed\n' "$(basename "$0")" "$ui_package_failures"
        exit 1
    fi
    printf '%s: every check passed\n' "$(basename "$0")"
}
