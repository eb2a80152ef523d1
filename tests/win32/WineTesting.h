// What the Windows tests need to know when they run under Wine from scripts/build-windows:
// whether they run inside the network namespace that the script makes for them, and whether
// there is a display; what a screen reader reads of a window. The requirement check and the
// message loop are the shared helpers'.
#pragma once

#include <windows.h>

#include <string>

#include "EventLoopTesting.h"
#include "Requirement.h"

namespace winetest {

// Empty inside the tests' own network namespace (loopback only), else why not.
std::string privateNetwork();

// Empty when there is a display (the hidden windows of components need one), else why not.
std::string display();

// The window's name as a screen reader reads it through the system's accessibility layer, in
// UTF-8; "(no accessible object)" where the layer has none for it.
std::string accessibleName(HWND window);

} // namespace winetest
