#!/usr/bin/env bash
# pingmon.exe unpacked into a folder that holds DLLs of a stranger's under the names of the
# system DLLs it loads (the echo library, wsock32, winmm, the rich edit control's), and started
# from a folder that holds them too: it loads none of them, and works. A control program in the
# same folder, loading the same names with the system's default search, does take them, or the
# test proves nothing. Under Wine, WINEDLLOVERRIDES="name=n,b" makes the search for those
# names Windows' own (a DLL beside the program first). In a network namespace of the test's
# own, where nothing answers echoes (so one is lost and the alarm plays; wine_session.sh):
#   planted_dlls.sh PINGMON_EXE PLANTED_DLL PLAIN_LOADER_EXE WINDOW_PROBE_EXE WINE_PREFIX
# Exit code 77: skipped (no namespace).
set -euo pipefail

program_exe="$1"
planted_dll="$2"
loader_exe="$3"
probe_exe="$4"
prefix_template="$5"
planted_names=(icmp.dll wsock32.dll winmm.dll msftedit.dll riched20.dll)

say() { echo "planted DLLs: $*" >&2; }
fail() {
    say "FAILED: $*"
    exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"
in_private_network "$0" "$@"
# Nothing answers an echo there.
start_wine_session "$prefix_template"
overrides="$(IFS=,; echo "${planted_names[*]%.dll}")"
export WINEDLLOVERRIDES="$overrides=n,b;mscoree,mshtml="
export PINGMON_PLANTED_MARKS="Z:$work/marks"

# The folder it was unpacked into, and the folder it is started from.
mkdir "$work/Downloads" "$work/run" "$work/marks"
cp "$program_exe" "$loader_exe" "$work/Downloads/"
for name in "${planted_names[@]}"; do
    cp "$planted_dll" "$work/Downloads/$name"
    cp "$planted_dll" "$work/run/$name"
done

marks() { (cd "$work/marks" && cat -- * 2>/dev/null) | tr '\n' ' '; }

# The control: a program that keeps the default search takes every one beside it.
(cd "$work/run" && wine "$work/Downloads/$(basename "$loader_exe")" "${planted_names[@]}" \
    >"$work/loader.out" 2>>"$work/wine.log") || fail "the control program failed"
for name in "${planted_names[@]}"; do
    [ -s "$work/marks/$name" ] ||
        fail "the control did not take the planted $name, so the test proves nothing: $(tr -d '\r' <"$work/loader.out")"
done
say "the control program takes all the planted DLLs: $(marks)"
rm -f "$work/marks"/*

lost_count() { awk '$1 == "Edit" && $2 == 432 && $3 == 72 { print $6 }' "$work/probe"; }
an_echo_lost() { probe >"$work/probe" && [ "$(lost_count)" -ge 1 ] 2>/dev/null; }

(cd "$work/run" && exec wine "$work/Downloads/$(basename "$program_exe")" 2>>"$work/wine.log") &
program=$!
pids+=($program)
wait_for 60 window_shown ||
    fail "the window did not show; DLLs it took: $(marks)"
say "the window shows (Winsock started, the echo library and the rich edit control loaded)"

# "Ping" (Edit1 has the focus; then Edit2, RichEdit1, Button1): the echo to 127.0.0.1 goes
# unanswered, and its loss plays the alarm.
focus_window
xdotool key --delay 50 Tab Tab Tab space
wait_for 30 an_echo_lost || fail "no echo counted lost after 30 s; DLLs it took: $(marks)"
say "an echo lost, its alarm played"

xdotool key alt+F4
ended() { ! kill -0 "$program" 2>/dev/null; }
wait_for 20 ended || fail "Alt+F4 did not end the program"
[ -z "$(ls -A "$work/marks")" ] || fail "pingmon.exe took planted DLLs: $(marks)"
say "pingmon.exe took none of the planted DLLs, beside it or in its current folder"
