// The platform's view of its controls, for the code all platforms share.
#pragma once

#include "VclWidgets.h"
