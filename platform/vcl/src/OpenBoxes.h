// The library's count of its modal boxes open now; the timer asks it before every tick.
#pragma once

// Counts one box as open for as long as it lives, also a box opened inside another box's
// loop. Only the GUI thread opens boxes.
class OpenBox {
public:
    OpenBox();
    ~OpenBox();
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;
};

// True while one of the library's boxes waits for the user.
bool AnyMessageBoxOpen();
