#!/usr/bin/env bash
# Runs a Windows program under Wine on a virtual desktop of its own size: in a copy of a Wine
# prefix whose default desktop (HKCU\Software\Wine\Explorer, "Desktop") is a virtual one of
# WIDTHxHEIGHT (HKCU\Software\Wine\Explorer\Desktops) with its task bar, with a wineserver of
# its own: a desktop where no window manager moves the program's windows, as on Windows.
# PINGMON_DESKTOP_SIZE tells the program what it should find.
#   on_virtual_desktop.sh WIDTHxHEIGHT PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
size="$1"
prefix="$2"
shift 2

# shellcheck source=enter_prefix_copy.sh
source "$(dirname "$0")/enter_prefix_copy.sh"
enter_prefix_copy "$prefix"
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d "$size" /f >/dev/null
# With its shell: a task bar along the bottom edge, which the work area leaves out, as on Windows.
wine reg add 'HKCU\Software\Wine\Explorer\Desktops\Default' /v EnableShell /t REG_DWORD /d 1 \
    /f >/dev/null
# The desktop's size is read as the desktop starts: the one "reg" started goes first.
wineserver -k 2>/dev/null || true
wineserver -w
PINGMON_DESKTOP_SIZE="$size" wine "$@"
