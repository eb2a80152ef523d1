// The texts of the application's title and of its error boxes.
#pragma once

#include <exception>

#include "System.hpp"

// The default application title of a program file: its name without the folder, cut at the
// first '.', every letter after the first in lower case.
String DefaultTitle(const String& programPath);
// The message with a '.' added when its last character sorts after '.' (as a byte).
String WithFullStop(const String& message);
// The message of an error: what() of a standard exception, else empty.
String ErrorMessage(std::exception_ptr error);
// The name of the error's class, as the program spells it ("TICMPException").
String ErrorClassName(std::exception_ptr error);
// "Exception <class> in module <module> at <address>.\n<message>." with the message
// through WithFullStop, and the address of the exception object in 8 hex digits.
String StartupErrorText(std::exception_ptr error, const String& moduleName);
