// The platform's umbrella header: what the system's code includes to reach the kernel.
#pragma once

#include "winbase.h"
#include "windef.h"
#include "winerror.h"
