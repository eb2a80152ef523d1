// The base classes of the visual controls.
#pragma once

#include <memory>

#include "Classes.hpp"
#include "Graphics.hpp"

enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

class TWinControl;
struct VclInternals;

// A visual control: placed on a parent windowed control, in pixels relative to the parent's
// client area. What it has not been given of its own (font, colour, reading order) it takes
// from its parent, and follows the parent's changes. Every setter shows at once.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    // Leaves the parent; the control's window goes with it.
    ~TControl() override;

    void SetParent(TWinControl* AParent);
    TWinControl* Parent() const;

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;

    // The font in effect: the control's own after SetFont, else its parent's (ParentFont).
    void SetFont(const TFont& AFont);
    TFont Font() const;
    void SetParentFont(bool AParentFont);
    bool ParentFont() const;

    // The colour in effect: the control's own after SetColor, else its parent's (ParentColor).
    void SetColor(TColor AColor);
    TColor Color() const;
    void SetParentColor(bool AParentColor);
    bool ParentColor() const;

    // Right-to-left reading takes effect only where the system reads right to left; elsewhere
    // every mode reads left to right. Without a mode of its own (ParentBiDiMode, the default) a
    // control follows its parent.
    void SetBiDiMode(TBiDiMode AMode);
    TBiDiMode BiDiMode() const;
    void SetParentBiDiMode(bool AParentBiDiMode);

    void SetVisible(bool AVisible);
    bool Visible() const;

    struct Impl; // the control's window and state; the library's own

protected:
    TControl(TComponent* AOwner, std::unique_ptr<Impl> impl);

    // The font in effect changed (its own or, through ParentFont, its parent's).
    virtual void FontChanged() {}
    // SetBounds placed or sized the control.
    virtual void BoundsChanged() {}

private:
    friend class TWinControl;
    friend struct VclInternals;
    std::unique_ptr<Impl> impl_;
};

// A control with a window of its own: it can hold controls, take the focus and has a place
// in its parent's tab order. Destroying it destroys the controls on it first, the
// last placed first.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    // The place among the windowed controls of the parent that Tab visits in turn, from 0.
    // Setting it moves the control there and the others up or down (out-of-range values are
    // clamped); without a parent it is kept and applied when the control is placed.
    void SetTabOrder(int ATabOrder);
    int TabOrder() const;
    // A control that is not a tab stop is skipped by Tab.
    void SetTabStop(bool ATabStop);
    bool TabStop() const;

    void SetFocus();
    bool Focused() const;

    int ControlCount() const;
    TControl* Controls(int index) const;

protected:
    TWinControl(TComponent* AOwner, std::unique_ptr<Impl> impl);
};
