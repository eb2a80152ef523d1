# shellcheck shell=bash
# Sourced by the scripts that run a program in a copy of a Wine prefix of its own, with a
# wineserver of its own, so that the programs running in the prefix itself meanwhile keep
# their settings: enter_prefix_copy PREFIX makes the copy, points WINEPREFIX at it, and takes
# the server and the copy down when the script ends.
enter_prefix_copy() { # PREFIX
    prefix_copy_folder="$(mktemp -d)"
    export WINEPREFIX="$prefix_copy_folder/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap leave_prefix_copy EXIT
    "$(dirname "${BASH_SOURCE[0]}")/copy_prefix.sh" "$1" "$WINEPREFIX"
}

leave_prefix_copy() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$prefix_copy_folder"
}
