// What every platform's control keeps beside its window: its place in the control tree, its
// tab order and the settings it takes from its parent unless it has its own. Each platform's
// TControl::Impl derives from it; ControlTree.cpp holds what works on it alone.
#pragma once

#include <vector>

#include "Controls.hpp"

struct ControlState {
    TWinControl* parent = nullptr;
    std::vector<TControl*> children;   // in the order they were placed
    std::vector<TWinControl*> tabList; // the windowed children in tab order
    int pendingTabOrder = -1;          // asked for before the control had a parent
    bool tabStop = false;

    TFont font; // its own, used unless parentFont
    bool parentFont = true;
    TColor color = clBtnFace; // its own, used unless parentColor
    bool parentColor = true;
    bool transparent = false; // a background control that leaves its parent's showing
    TBiDiMode biDiMode = bdLeftToRight;
    bool parentBiDiMode = true;
    bool visible = true;
};

// Whether the control is the container or lies inside it.
bool IsSelfOrInside(const TControl* control, const TControl* container);
// Takes the control off its parent's lists of children and tab stops.
void LeaveParentLists(ControlState& parent, const TControl* control);
// SetParent's bookkeeping around each platform's moving of the window. SwitchParent raises
// Exception when the new parent is the control or lies inside it, else takes the control off
// its old parent's lists and records the new parent; false (nothing done) when the parent is
// the same. JoinParentLists then enters it in its new parent's lists and gives it the tab
// order asked for while it had no parent.
bool SwitchParent(TControl& control, TWinControl* parent);
void JoinParentLists(TControl& control);
