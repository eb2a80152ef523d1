// The component library's base: the root class and the text type.
#pragma once

#include <string>

// 8-bit text in the system's code page (UTF-8 on this platform).
using String = std::string;

// The root of the class tree: what events pass as their Sender.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};
