// The general exception class and text formatting.
#pragma once

#include <exception>

#include "System.hpp"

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

// printf-style formatting into a String ("%s: error #%d").
String Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
