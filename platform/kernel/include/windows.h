// The platform's umbrella header: the kernel, and the window manager where the program links
// it.
#pragma once

#include "winbase.h"
#include "windef.h"
#include "winerror.h"
#if __has_include(<winuser.h>)
#include <winuser.h>
#endif
#if __has_include(<mmsystem.h>)
#include <mmsystem.h>
#endif
