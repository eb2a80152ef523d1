#!/usr/bin/env bash
# Runs a Windows program under Wine at a screen resolution of its own: in a copy of a Wine
# prefix whose user setting LogPixels (HKCU\Control Panel\Desktop, which Wine 8 reads before
# the machine's HKCC\Software\Fonts value, once as each process starts) is that resolution,
# with a wineserver of its own, so that the programs running in the prefix itself meanwhile
# keep theirs. PINGMON_PIXELS_PER_INCH tells the program what it should find.
#   at_resolution.sh PIXELS_PER_INCH PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
pixels_per_inch="$1"
prefix="$2"
shift 2

# shellcheck source=enter_prefix_copy.sh
source "$(dirname "$0")/enter_prefix_copy.sh"
enter_prefix_copy "$prefix"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$pixels_per_inch" /f \
    >/dev/null
PINGMON_PIXELS_PER_INCH="$pixels_per_inch" wine "$@"
