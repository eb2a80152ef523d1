#!/usr/bin/env bash
# The real pingmon.exe under Wine, on a display of its own, in a network namespace of its own
# where the tests' echo responder answers 127.0.0.1 after 20 ms (wine_session.sh):
#   smoke_test.sh BIN_DIR WINDOW_PROBE_EXE ECHO_RESPONDER WINE_PREFIX
# BIN_DIR holds pingmon.exe and trevoga.wav, anywhere or inside WINE_PREFIX (a copy of which
# the test runs with). Exit code 77: skipped (no namespace).
set -euo pipefail

bin_dir="$1"
probe_exe="$2"
responder="$3"
prefix_template="$4"

say() { echo "smoke test: $*" >&2; }
fail() {
    say "FAILED: $*"
    exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"
in_private_network "$0" "$@"
start_wine_session "$prefix_template"
# A program folder inside the prefix (on its drive C:) is run from the copy.
case "$bin_dir" in
"$prefix_template"/*) bin_dir="$work/prefix/${bin_dir#"$prefix_template"/}" ;;
esac

# The text of the edit box at the place given (in the client area).
field_at() { awk -v x="$1" -v y="$2" '$1 == "Edit" && $2 == x && $3 == y { print $6 }' "$work/probe"; }

start_responder --delay 20

mkdir "$work/run"
# Wine's own messages (the sound system finding no card, for one) go to a file of their own.
(cd "$work/run" && exec wine "$bin_dir/pingmon.exe" 2>>"$work/wine.log") &
program=$!
pids+=($program)

wait_for 60 window_shown || fail "the window \"$caption\" did not show"
read -r _ width height < <(grep '^client' "$work/probe")
[ "$width" = 495 ] && [ "$height" = 165 ] || fail "client area ${width}x${height}, not 495x165"
x_window="$(xdotool search --sync --name "^$caption\$" | head -1)"
# The icon as the desktop gets it from Wine: the program's 32 x 32 resource, which may reach
# the X window a little after the window shows (seen under Wine 10 on a busy machine).
window_icon() { xprop -id "$x_window" _NET_WM_ICON | grep -q 'Icon (32 x 32)'; }
wait_for 10 window_icon || fail "the window shows no icon"
say "window \"$caption\" with a 495x165 client and its icon"
xdotool windowfocus --sync "$x_window" 2>/dev/null || true
sleep 0.5
# Edit1 (the target, 127.0.0.1) has the focus; Shift+Tab goes to Edit10, the period. Classic
# edit boxes know no Ctrl+A: End, Shift+Home selects.
type_into_focused() {
    xdotool key --delay 50 End shift+Home BackSpace
    [ -z "$1" ] || xdotool type --delay 50 "$1"
}
xdotool key --delay 50 shift+Tab
type_into_focused 1
# Enter in a field presses nothing, nor does Esc: neither button is the default or cancel one.
xdotool key --delay 50 Return Escape
sleep 1.5
[ ! -e "$work/run/log1.txt" ] || fail "Enter or Esc in a field started the monitor"
# Back to Edit1, on to Edit2, RichEdit1 and Button1 ("Ping"), pressed by Space.
xdotool key --delay 50 Tab Tab Tab Tab space

wait_for 30 bash -c "[ \$(grep -c . '$work/run/log1.txt' 2>/dev/null || echo 0) -ge 3 ]" ||
    fail "no log lines after 30 s: $(cat "$work/run/log1.txt" 2>/dev/null)"
# Every line a result line of a 20 ms round trip (the answer cannot come sooner; later only
# on a busy machine), ending with CR LF and no CR before that.
if LC_ALL=C grep -q $'\r\r' "$work/run/log1.txt"; then
    fail "a log line ends with CR CR LF"
fi
LC_ALL=C awk '
    !/\r$/ { print "no CR LF: " $0; bad = 1; next }
    { sub(/\r$/, "") }
    !/^[0-9]+;[0-9]+:[0-9]+:[0-9]+;127\.0\.0\.1;[0-9]+$/ { print "not a result line: " $0; bad = 1; next }
    { n = split($0, part, ";"); if (part[n] + 0 < 20 || part[n] + 0 > 500) { print "round trip " part[n]; bad = 1 } }
    END { exit bad }' "$work/run/log1.txt" >&2 || fail "wrong log lines"
say "log lines of 20 ms round trips ending with CR LF: $(head -1 "$work/run/log1.txt" | tr -d '\r')"

# An ICMP error (host unreachable) instead of a reply: lost, and nothing logged.
start_responder --error 3/1/127.0.0.1
probe >"$work/probe"
lost_before="$(field_at 432 72)"
sleep 1.5 # a tick that may have started before the responder changed
lines_before="$(log_lines)"
lost_grew() { probe >"$work/probe" && [ "$(field_at 432 72)" -ge $((lost_before + 2)) ]; }
wait_for 20 lost_grew || fail "ICMP errors not counted as lost (Lost shows $(field_at 432 72))"
[ "$(log_lines)" = "$lines_before" ] || fail "an ICMP error was logged: $(tail -1 "$work/run/log1.txt")"
say "ICMP errors counted lost ($(field_at 432 72)), nothing logged"

# An empty target: the program lives on and reports the host as not found.
start_responder --delay 20
# From "Ping" back to Edit1.
xdotool key --delay 50 shift+Tab shift+Tab shift+Tab
probe >"$work/probe"
[ "$(field_at 8 72)" = 127.0.0.1 ] || fail "the target field holds \"$(field_at 8 72)\""
type_into_focused ""
probe >"$work/probe"
[ -z "$(field_at 8 72)" ] || fail "the target field was not emptied"
sleep 3.5
kill -0 "$program" 2>/dev/null || fail "the program ended with an empty target"
window_shown || fail "the window went with an empty target"
say "an empty target: the program lives on"

# Alt+F4 ends it, with exit code 0.
xdotool windowfocus --sync "$x_window" 2>/dev/null || true
xdotool key alt+F4
ended() { ! kill -0 "$program" 2>/dev/null; }
wait_for 20 ended || fail "Alt+F4 did not end the program"
status=0
wait "$program" || status=$?
[ $status -eq 0 ] || fail "exit code $status after Alt+F4"
say "Alt+F4 ends it with exit code 0"

# Without the echo library the program does not start: the task-modal "Application Error"
# box names the engine's error, and the program ends with exit code 1 when it is closed.
(cd "$work/run" && WINEDLLOVERRIDES="icmp=;mscoree,mshtml=" exec wine "$bin_dir/pingmon.exe" \
    2>>"$work/wine.log") &
program=$!
pids+=($program)
caption="Application Error"
wait_for 60 window_shown || fail "no \"$caption\" box without the echo library"
grep -q 'TICMPException' "$work/probe" && grep -q 'Unable to register icmp.dll' "$work/probe" ||
    fail "the box says: $(cat "$work/probe")"
box="$(xdotool search --sync --name "^$caption\$" | head -1)"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
wait_for 20 ended || fail "the program did not end when its error box was closed"
status=0
wait "$program" || status=$?
[ $status -eq 1 ] || fail "exit code $status after a failed start, not 1"
say "without the echo library: \"$caption\" naming TICMPException, exit code 1"
