// Text helpers.
#pragma once

#include "System.hpp"

// The first ACount characters of the text (all of it when it is shorter; none for a count of
// 0 or less). Characters, not bytes: a character of several bytes is never split.
String LeftStr(const String& AText, int ACount);
