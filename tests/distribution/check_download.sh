#!/usr/bin/env bash
# The download as a user gets it. The zip holds one folder with exactly the program (stripped,
# its debug link naming the file that keeps its debugging information), the alarm sound, the
# licence and the readme (both with CR LF), each entry with the build's date and no extra
# fields, and SHA256SUMS beside it holds its checksum; the program's PE time stamp is the
# build's date. Unpacked into a Downloads folder of a fresh Wine prefix, the program passes the
# smoke test from the folder the zip made.
#   check_download.sh ZIP DEBUG_FILE ALARM_SOUND OBJDUMP SMOKE_TEST WINDOW_PROBE ECHO_RESPONDER
#                     FOLDER BUILD_EPOCH
# Exit code 77: skipped (the smoke test's, when it has no network namespace).
set -euo pipefail

zip="$1"
debug_file="$2"
alarm_sound="$3"
objdump="$4"
smoke_test="$5"
probe="$6"
responder="$7"
top="$8"
epoch="$9"

say() { echo "download check: $*" >&2; }
fail() {
    say "FAILED: $*"
    exit 1
}

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    [ ! -d "$WINEPREFIX" ] || wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

listed="$(unzip -Z1 "$zip" | tr '\n' ' ')"
[ "$listed" = "$top/LICENSE.txt $top/README.txt $top/pingmon.exe $top/trevoga.wav " ] ||
    fail "$(basename "$zip") holds, in this order: $listed"
# zipinfo -T: each entry's time as yyyymmdd.hhmmss (the zip's DOS time, here UTC).
times="$(TZ=UTC unzip -ZT "$zip" | awk '/^-/ { print $(NF - 1) }' | sort -u)"
[ "$times" = "$(TZ=UTC date -d "@$epoch" +%Y%m%d.%H%M%S)" ] ||
    fail "the entries' times are $times, not the build's date"
extra="$(unzip -Zv "$zip" | sed -n 's/^ *length of extra field: *//p' | sort -u)"
[ "$extra" = "0 bytes" ] || fail "entries with extra fields: $extra"
(cd "$(dirname "$zip")" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
unpacked="$work/unpacked"
unzip -q "$zip" -d "$work"
mv "$work/$top" "$unpacked"

for text in README.txt LICENSE.txt; do
    file="$unpacked/$text"
    [ -s "$file" ] || fail "$text is empty"
    # Every line ends with CR LF, the last one too, and no line with CR CR LF.
    ! LC_ALL=C grep -q $'[^\r]$\|^$' "$file" || fail "$text has a line without CR LF"
    ! LC_ALL=C grep -q $'\r\r' "$file" || fail "$text has CR CR"
    [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$text does not end with CR LF"
done
grep -q "$(basename "$zip")" "$unpacked/README.txt" || fail "README.txt does not name $(basename "$zip")"
say "exactly $top/ with LICENSE.txt, README.txt, pingmon.exe and trevoga.wav, dated alike;" \
    "the texts with CR LF; SHA256SUMS matches"

sections="$("$objdump" -h "$unpacked/pingmon.exe")"
! grep -q '\.debug_' <<<"$sections" || fail "pingmon.exe keeps its debugging information"
# The debug link: the debug file's name, NUL, padding to 4 bytes, then the CRC-32 of that file
# (little-endian), which gzip's trailer holds too. objdump shows the bytes in hex, 35 columns of
# them after each line's address.
hex() { od -An -tx1 | tr -d ' \n'; }
link="$("$objdump" -s -j .gnu_debuglink "$unpacked/pingmon.exe" 2>/dev/null |
    sed -nE 's/^ [0-9a-f]+ (.{35}).*/\1/p' | tr -d ' \n' || true)"
[ -n "$link" ] || fail "pingmon.exe has no debug link"
name="$(basename "$debug_file")"
[ "${link:0:$((${#name} * 2 + 2))}" = "$(printf '%s' "$name" | hex)00" ] ||
    fail "pingmon.exe's debug link does not name $name: $link"
[ "${link: -8}" = "$(gzip -c "$debug_file" | tail -c 8 | head -c 4 | hex)" ] ||
    fail "pingmon.exe's debug link has another checksum than $debug_file"
"$objdump" -h "$debug_file" | grep -q '\.debug_info' || fail "$debug_file holds no debugging information"
cmp -s "$unpacked/trevoga.wav" "$alarm_sound" || fail "trevoga.wav is not the build's alarm sound"
stamp="$(TZ=UTC "$objdump" -p "$unpacked/pingmon.exe" | sed -n 's/^Time\/Date[[:space:]]*//p')"
[ "$(date -d "$stamp UTC" +%s)" = "$epoch" ] ||
    fail "pingmon.exe's time stamp is $stamp, not the build's date $(date -u -d "@$epoch")"
say "pingmon.exe stripped, linked to $(basename "$debug_file"); trevoga.wav the build's"

# A fresh prefix, as a new Wine user has it, with Wine's fonts (which a fresh prefix lacks and
# every Windows has); the zip unpacked as "Extract here" does in the user's Downloads folder.
wineboot -i >/dev/null 2>&1 || true
wineserver -w
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
ln -sf /usr/share/wine/fonts/* "$fonts/"
downloads="$WINEPREFIX/drive_c/users/Public/Downloads"
mkdir -p "$downloads"
unzip -q "$zip" -d "$downloads"
folder="$downloads/$top"
status=0
"$smoke_test" "$folder" "$probe" "$responder" "$WINEPREFIX" || status=$?
[ $status -eq 0 ] && say "unpacked into C:\\users\\Public\\Downloads of a fresh prefix, the smoke" \
    "test passes in $top"
exit $status
