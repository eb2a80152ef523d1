/*
 * Only the network check decides whyNot_; no server is started, so parts_ stays null.
 */
#include "NameIsolation.h"

#include "WineTesting.h"
#include "winsock.h"

struct NameIsolation::Parts {};

const int NameIsolation::kUnknownNameError = WSATRY_AGAIN;

NameIsolation::NameIsolation() : whyNot_(winetest::privateNetwork()) {}

NameIsolation::~NameIsolation() = default;
