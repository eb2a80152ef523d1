# What the tests of the real pingmon.exe under Wine share; sourced by them after they define
# say and fail (and responder or probe_exe, for the helpers that use them). Each runs in a network namespace of its own (loopback only, the kernel's own
# echo answers off), with a copy of the build's Wine prefix, so that the wineserver started
# here (inside the namespace: Wine sends its echoes from its own service process, with the
# server's network) is the test's alone, on a display of its own.

# Runs the script again inside a new network namespace: as root, or as the root of a user
# namespace of its own; without either exits 77 (skipped), and fails under CI=true.
#   in_private_network "$0" "$@"
in_private_network() {
    [ "${PINGMON_WINE_TEST_NAMESPACE:-}" != 1 ] || return 0
    export PINGMON_WINE_TEST_NAMESPACE=1
    if unshare --net true 2>/dev/null; then
        exec unshare --net "$@"
    elif unshare --net --map-root-user true 2>/dev/null; then
        exec unshare --net --map-root-user "$@"
    fi
    if [ "${CI:-}" = true ]; then
        fail "no network namespace can be made (needs root or user namespaces)"
    fi
    say "skipped: no network namespace can be made (needs root or user namespaces)"
    exit 77
}

source "$(dirname "${BASH_SOURCE[0]}")/../win32/enter_prefix_copy.sh"

# Loopback up, the kernel's own echo answers off, a scratch folder $work (removed at exit, with
# every process in pids ended), the prefix copied to $work/prefix, a display of its own and
# the prefix's wineserver running.
#   start_wine_session PREFIX_TEMPLATE
start_wine_session() {
    ip link set lo up
    sysctl -qw net.ipv4.icmp_echo_ignore_all=1
    sysctl -qw net.ipv4.ping_group_range="0 2147483647"
    pids=()
    enter_prefix_copy "$1"
    work="$prefix_copy_folder"
    trap end_wine_session EXIT
    # Its abstract socket alone, which belongs to this namespace: no server outside can take it,
    # and it unlinks no other server's socket file.
    Xvfb -displayfd 3 -nolisten tcp -nolisten unix -noreset -screen 0 1024x768x24 \
        3>"$work/display" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 200); do
        [ -s "$work/display" ] && break
        sleep 0.05
    done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(cat "$work/display")"
    wineserver -p
    wineboot >/dev/null 2>&1 || true
}

end_wine_session() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    leave_prefix_copy
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}

# The tests' echo responder, started anew with the arguments given ($responder: its program);
# fails the test when it does not come up.
responder_pid=""
start_responder() {
    [ -z "$responder_pid" ] || { kill "$responder_pid"; wait "$responder_pid" 2>/dev/null || true; }
    "$responder" "$@" 2>>"$work/responder.log" &
    responder_pid=$!
    pids+=($responder_pid)
    sleep 0.3
    kill -0 "$responder_pid" 2>/dev/null || fail "the echo responder did not start: $(cat "$work/responder.log")"
}

# The program's window as the window probe ($probe_exe) reads it, into $work/probe.
caption="ping  v02p"
probe() { wine "$probe_exe" "$caption" 2>/dev/null | tr -d '\r'; }
window_shown() { probe >"$work/probe" && grep -q '^client' "$work/probe"; }
# The window's X window ($x_window), given the keyboard's focus.
focus_window() {
    x_window="$(xdotool search --sync --name "^$caption\$" | head -1)"
    xdotool windowfocus --sync "$x_window" 2>/dev/null || true
    sleep 0.5
}
# The lines of the log the program writes in $work/run.
log_lines() { cat "$work/run/log1.txt" 2>/dev/null | grep -c . || true; }

# Waits up to $1 seconds for the command to succeed.
wait_for() {
    local seconds="$1"
    shift
    local tries=$((seconds * 10))
    while [ $tries -gt 0 ]; do
        "$@" && return 0
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}
