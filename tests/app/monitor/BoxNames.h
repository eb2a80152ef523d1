// The names a screen reader announces for the window's boxes, on both systems: each edit box
// its caption, the three round-trip boxes their parts of the heading over them, and the pane,
// which has no caption, the line it shows until the first tick.
#pragma once

#include <vector>

#include "Ping2_ZUX_200710_v02p.h"

struct NamedControl {
    TControl* control;
    const char* name;
};

inline std::vector<NamedControl> BoxNames(const TForm1& form) {
    return {
        {form.Edit1, "Ping IP"},
        {form.Edit2, "Package Size"},
        {form.Edit4, "File name"},
        {form.Edit10, "Ping delay S"},
        {form.Edit3, "Sent"},
        {form.Edit5, "Taken"},
        {form.Edit6, "Lost"},
        {form.Edit7, "Min"},
        {form.Edit8, "Max"},
        {form.Edit9, "Curent"},
        {form.RichEdit1, "Место вывода результатов "},
    };
}
