#!/usr/bin/env bash
# Copies a Wine prefix while other tests' programs run in it: copy_prefix.sh PREFIX DESTINATION
# The users' temporary folders, which those programs fill and empty meanwhile, stay out of the
# copy (a file gone between its listing and its reading would fail it), and a file the
# wineserver replaces meanwhile (its registry, saved through a temporary file) is taken as it
# was.
set -euo pipefail
mkdir -p "$2"
tar -C "$1" --ignore-failed-read --warning=no-failed-read \
    --exclude='./drive_c/users/*/AppData/Local/Temp/*' --exclude='./drive_c/users/*/Temp/*' \
    -cf - . | tar -C "$2" -xf -
