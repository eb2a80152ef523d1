#!/usr/bin/env bash
# The real pingmon.exe under Wine: "Stop" clicked while an echo waits for its reply, after the
# next tick has fallen due, ends the run with that echo: no further echo request leaves and
# the log holds that echo's line alone, as on Windows, where the click comes before the tick.
# In a network namespace of the test's own where the tests' echo responder answers after
# 2.5 s, with a period of 1 s (wine_session.sh):
#   stop_during_echo.sh PINGMON_EXE WINDOW_PROBE_EXE ECHO_RESPONDER WINE_PREFIX
# Exit code 77: skipped (no namespace).
set -euo pipefail

program_exe="$1"
probe_exe="$2"
responder="$3"
prefix_template="$4"

say() { echo "stop during an echo: $*" >&2; }
fail() {
    say "FAILED: $*"
    exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"
in_private_network "$0" "$@"
start_wine_session "$prefix_template"

start_responder --delay 2500
# The echo requests that reached loopback: the namespace's own count of ICMP type 8 received
# (its IcmpMsg lines list only the types seen so far, none at first).
echo_requests() {
    awk '/^IcmpMsg:/ && !names { names = 1; for (i = 2; i <= NF; i++) column[$i] = i; next }
         /^IcmpMsg:/ && column["InType8"] { count = $column["InType8"] }
         END { print count + 0 }' /proc/net/snmp
}
requests_before="$(echo_requests)"

mkdir "$work/run"
(cd "$work/run" && exec wine "$program_exe" 2>>"$work/wine.log") &
program=$!
pids+=($program)
wait_for 60 window_shown || fail "the window \"$caption\" did not show"
focus_window
# The period (Edit10, Shift+Tab from Edit1) 1 s, then "Ping" (four Tabs on) pressed by Space.
xdotool key --delay 50 shift+Tab End shift+Home BackSpace
xdotool type --delay 50 1
xdotool key --delay 50 Tab Tab Tab Tab space

echo_sent() { [ "$(echo_requests)" -gt "$requests_before" ]; }
wait_for 20 echo_sent ||
    fail "no echo request within 20 s (ICMP type 8 counts $requests_before, $(echo_requests);" \
        "log lines $(log_lines))"
# 1.5 s into the 2.5 s echo: the next tick fell due half a second ago. Button2 is "Stop".
sleep 1.5
xdotool mousemove --window "$x_window" 116 36 click 1
first_line() { [ "$(log_lines)" -ge 1 ]; }
wait_for 20 first_line || fail "the echo's line was not logged"
# Three periods more, time for a further tick's echo to leave and end.
sleep 5
sent=$(($(echo_requests) - requests_before))
[ "$sent" -eq 1 ] || fail "$sent echo requests, not 1: Stop came after a further tick"
[ "$(log_lines)" -eq 1 ] || fail "$(log_lines) log lines, not 1"
kill -0 "$program" 2>/dev/null || fail "the program ended"
say "one echo request and its line, none after"
