// The component library's base: the root class and the text type.
#pragma once

#include <string>

// 8-bit text in the system's code page (UTF-8 on this platform).
using String = std::string;

// A point in time: whole days since 1899-12-30 plus the time of day as the fraction of a day
// (0.5 is noon). Values before that day are negative; their time of day is the fraction of the
// absolute value (-1.25 is 1899-12-29 06:00).
using TDateTime = double;

// The root of the class tree: what events pass as their Sender.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};
