// The standard controls: label, single-line edit box, push button.
#pragma once

#include "Controls.hpp"

// A caption. With AutoSize (the default) it sizes itself to its caption in its font, keeping
// its left and top; not transparent (the default), it paints its background in its colour.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);

    void SetCaption(const String& ACaption);
    String Caption() const;
    void SetAutoSize(bool AAutoSize);
    bool AutoSize() const;
    void SetTransparent(bool ATransparent);

protected:
    void FontChanged() override;
    void BoundsChanged() override;

private:
    void AdjustSize();
    bool autoSize_ = true;
};

// A single-line editable box with a sunken frame, the window colour (clWindow) as its
// background and no length limit. With AutoSize (the default) its height follows its font:
// the font's line height plus 8 pixels (21 with the default font); the height given to
// SetBounds is then overruled.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);

    void SetText(const String& AText);
    String Text() const;
    void SetAutoSize(bool AAutoSize);
    bool AutoSize() const;

protected:
    void FontChanged() override;
    void BoundsChanged() override;

private:
    friend struct VclInternals;
    void AdjustHeight();
    bool autoSize_ = true;
};

// A push button. OnClick runs when it is pressed (by mouse, Space, or Enter while it has the
// focus); an error it raises goes to the application's error report. The window's default
// button is also pressed by Enter in a control that does not use Enter itself, its cancel
// button by Esc; neither is set by default, and then Enter and Esc press nothing.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);

    void SetCaption(const String& ACaption);
    String Caption() const;
    void SetDefault(bool ADefault);
    bool Default() const;
    void SetCancel(bool ACancel);
    bool Cancel() const;

    TNotifyEvent OnClick;

private:
    bool default_ = false;
    bool cancel_ = false;
};
