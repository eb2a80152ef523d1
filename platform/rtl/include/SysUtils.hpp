// The general exception class, text formatting, number conversions and the clock.
#pragma once

#include <exception>

#include "System.hpp"
#include "windef.h"

// The platform's general exception: an error with its message text. The application's error
// report shows the message.
class Exception : public std::exception {
public:
    explicit Exception(String message) : message_(std::move(message)) {}
    const String& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    String message_;
};

// A text that is not the number asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// printf-style formatting into a String ("%s: error #%d").
String Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The 32-bit signed number the text holds. Accepted: leading blanks (spaces and tabs), one
// optional '+' or '-', then ASCII decimal digits, or hexadecimal digits after '$', "0x" or
// "0X" ("-$1F" is -31). The value, sign included, must lie in the 32-bit signed range (so
// "$80000000" is refused while "-$80000000" is accepted). Anything else, trailing blanks
// included, raises EConvertError "'<text>' is not a valid integer value".
int StrToInt(const String& S);

// Plain decimal text: a minus sign only when negative, no grouping.
String IntToStr(int Value);
String UIntToStr(unsigned Value);

// The local date and time, to the millisecond.
TDateTime Now();

// The time of day of a point in time, rounded to the nearest millisecond (a value within half
// a millisecond of midnight gives 00:00:00.000).
void DecodeTime(TDateTime DateTime, WORD& Hour, WORD& Min, WORD& Sec, WORD& MSec);
