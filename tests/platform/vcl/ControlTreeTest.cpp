// Controls on a window as its toolkit shows them: the window's first font and colour, fonts
// given to controls, places, parents, which control lies in front, visibility, a panel's
// bevel, and the destruction of what a window holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComCtrls.hpp"
#include "ExtCtrls.hpp"
#include "StdCtrls.hpp"
#include "SysUtils.hpp"
#include "VclTestFixture.h"

namespace {

using vclprobe::BackgroundShownBy;
using vclprobe::Bounds;
using vclprobe::BoundsShown;
using vclprobe::FontShownBy;
using vclprobe::RgbOf;
using vclprobe::TextColourShownBy;

using ControlTreeTest = VclTest;

TEST_F(ControlTreeTest, AWindowStartsHiddenAt320By240WithTheDefaultFontAndTheButtonFace) {
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(vclprobe::OnScreen(*form));
    EXPECT_EQ(vclprobe::ClientAreaShown(*form), (Bounds{0, 0, 320, 240}));
    // With both parent flags off, the window shows its own font and colour, so the later checks
    // compare what is drawn with the window's own properties.
    EXPECT_FALSE(form->ParentFont());
    EXPECT_FALSE(form->ParentColor());
    EXPECT_EQ(form->Font(), TFont{});
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_EQ(FontShownBy(*form).pixelHeight, 11);
    EXPECT_EQ(BackgroundShownBy(*form), RgbOf(clBtnFace));
    EXPECT_EQ(TextColourShownBy(*form), RgbOf(clWindowText));
}

// A font with the pixel height it must be drawn at. The cases use negative heights, whose
// magnitude is the character height in pixels: -19 is expected to show as 19.
struct FontCase {
    TFont font;
    int pixelHeight;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FontCase's namespace;
// otherwise a failing case would be printed as raw bytes.
void PrintTo(const FontCase& c, std::ostream* out) {
    *out << c.font.Name << " " << c.font.Height << " style " << c.font.Style << " colour "
         << c.font.Color;
}

// VclTest is already a GoogleTest fixture, so only the parameter interface is mixed in;
// TestWithParam would bring in a second testing::Test base.
class FontTest : public VclTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontTest, TheControlDrawsWithTheFontsSizeStylesAndColour) {
    const FontCase& c = GetParam();
    auto* edit = Place<TEdit>();
    auto* label = Place<TLabel>();
    edit->SetFont(c.font);
    label->SetFont(c.font);
    // The casts give the braced list one element type, without which the loop's type can't be
    // deduced from a TEdit* and a TLabel*.
    for (const TControl* control : {static_cast<TControl*>(edit), static_cast<TControl*>(label)}) {
        const vclprobe::ShownFont shown = FontShownBy(*control);
        EXPECT_EQ(shown.pixelHeight, c.pixelHeight);
        // Style is a set of bits, so each flag is masked out by itself: fsBold | fsItalic must
        // show as bold and italic, but not underlined.
        EXPECT_EQ(shown.bold, (c.font.Style & fsBold) != 0);
        EXPECT_EQ(shown.italic, (c.font.Style & fsItalic) != 0);
        EXPECT_EQ(shown.underline, (c.font.Style & fsUnderline) != 0);
        EXPECT_EQ(control->Font(), c.font);
        EXPECT_EQ(TextColourShownBy(*control), RgbOf(c.font.Color));
    }
}

// Heights that the design's face has strikes of on both sides (a height between strikes is
// drawn at the nearest one: the Qt side's ControlsTest).
INSTANTIATE_TEST_SUITE_P(
    Fonts, FontTest,
    ::testing::Values(
        FontCase{{"MS Sans Serif", -19, clRed, 0, DEFAULT_CHARSET}, 19},
        FontCase{{"MS Sans Serif", -13, clRed, fsBold | fsItalic, DEFAULT_CHARSET}, 13},
        FontCase{{"MS Serif", -16, clBlack, fsBold | fsItalic, EASTEUROPE_CHARSET}, 16},
        FontCase{{"MS Sans Serif", -16, clNavy, fsUnderline, RUSSIAN_CHARSET}, 16},
        FontCase{{"MS Sans Serif", -19, clTeal, fsBold, DEFAULT_CHARSET}, 19}),
    [](const ::testing::TestParamInfo<FontCase>& info) {
        // Test names take no minus sign, hence the negated height, and must be unique, hence the
        // index: the first case becomes Height19Style0Case0.
        return "Height" + std::to_string(-info.param.font.Height) + "Style" +
               std::to_string(info.param.font.Style) + "Case" + std::to_string(info.index);
    });

TEST_F(ControlTreeTest, BoundsPlaceTheControlInItsParent) {
    auto* panel = Place<TPanel>();
    panel->SetBounds(160, 48, 151, 61);
    EXPECT_EQ(BoundsShown(*panel), (Bounds{160, 48, 151, 61}));
    EXPECT_TRUE(vclprobe::ShownInside(*panel, *form));
    EXPECT_EQ(panel->Left(), 160);
    EXPECT_EQ(panel->Top(), 48);
    EXPECT_EQ(panel->Width(), 151);
    EXPECT_EQ(panel->Height(), 61);
}

TEST_F(ControlTreeTest, NegativeSizesAreNone) {
    auto* panel = Place<TPanel>();
    auto* label = Place<TLabel>();
    // Automatic sizing is turned off so that the label keeps the size it is given instead of
    // following its text.
    label->SetAutoSize(false);
    panel->SetBounds(10, 20, -5, -1);
    label->SetBounds(30, 40, -1, 7);
    // Each dimension is cut to zero by itself and the position is kept: -1 by 7 becomes 0 by 7.
    EXPECT_EQ(BoundsShown(*panel), (Bounds{10, 20, 0, 0}));
    EXPECT_EQ(BoundsShown(*label), (Bounds{30, 40, 0, 7}));
    // A window's least width is the system's (Windows keeps room for its title bar).
    form->SetClientHeight(100);
    form->SetClientWidth(0);
    const Bounds narrowest = vclprobe::ClientAreaShown(*form);
    // Widened first, so that the -3 has to do the narrowing itself; from the narrowest width the
    // comparison below would hold even if the call did nothing.
    form->SetClientWidth(200);
    form->SetClientWidth(-3);
    EXPECT_EQ(vclprobe::ClientAreaShown(*form), narrowest);
    EXPECT_EQ(narrowest.height, 100);
}

TEST_F(ControlTreeTest, LaterWindowedControlsLieInFrontAndLabelsBehindThem) {
    auto* panel = Place<TPanel>();
    panel->SetBounds(160, 48, 151, 61);
    auto* edit = Place<TEdit>();
    edit->SetBounds(168, 72, 41, 21);
    auto* label = Place<TLabel>(); // placed last, still behind the windowed controls
    label->SetCaption("behind");
    label->SetBounds(170, 74, 0, 0);
    form->Show();
    // The point 175,80 lies in both the edit box (168 to 208 across, 72 to 92 down) and the panel,
    // so the answer shows which is in front. The next point, 300,100, lies in the panel but
    // outside the edit box.
    EXPECT_EQ(vclprobe::ControlAt(*form, 175, 80), edit);
    EXPECT_EQ(vclprobe::ControlAt(*form, 300, 100), panel);
}

TEST_F(ControlTreeTest, MovingAControlToAnotherParentMovesItsWindow) {
    auto* first = Place<TPanel>();
    auto* second = Place<TPanel>();
    auto* label = Place<TLabel>(first);
    label->SetParent(second);
    EXPECT_TRUE(vclprobe::ShownInside(*label, *second));
    EXPECT_EQ(first->ControlCount(), 0);
    EXPECT_EQ(second->Controls(0), label);
    // A control can't be its own parent. The refused call must also leave the panel where it was:
    // the count of 1 below is this panel, still on the form after the second one has left.
    EXPECT_THROW(first->SetParent(first), Exception);
    form->Show();
    second->SetParent(nullptr);
    EXPECT_EQ(form->ControlCount(), 1);
    EXPECT_FALSE(vclprobe::OnScreen(*second)); // a control without a parent shows nowhere
}

TEST_F(ControlTreeTest, VisibilityShowsAndHidesTheWindow) {
    auto* edit = Place<TEdit>();
    form->Show();
    EXPECT_TRUE(vclprobe::OnScreen(*edit));
    edit->SetVisible(false);
    EXPECT_FALSE(edit->Visible());
    EXPECT_FALSE(vclprobe::OnScreen(*edit));
    // This label has an owner but no parent. Visible() reports the control's own setting, so it is
    // true although nothing is on the screen. The form owns the label, so the test doesn't delete
    // it.
    auto* unplaced = new TLabel(form);
    EXPECT_TRUE(unplaced->Visible());
    EXPECT_FALSE(vclprobe::OnScreen(*unplaced));
}

// The lightness of the panel's pixels at its left edge, middle and right edge, halfway down.
struct Edges {
    int left, middle, right;
};

// The sum of the three colour channels, from 0 to 765, with any bits above them masked off. It
// serves only to compare pixels: 0xC0C0C0 gives 3 * 192 = 576.
int Lightness(vclprobe::Rgb rgb) {
    return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF));
}

Edges EdgesOf(const TPanel& panel) {
    // The last pixel is at size minus one: a panel of 60 by 40 is read at x = 0, 29 and 59, on row
    // 19.
    const int w = panel.Width() - 1, h = panel.Height() - 1;
    return {Lightness(vclprobe::PixelOf(panel, 0, h / 2)),
            Lightness(vclprobe::PixelOf(panel, w / 2, h / 2)),
            Lightness(vclprobe::PixelOf(panel, w, h / 2))};
}

TEST_F(ControlTreeTest, APanelsOuterBevelIsDrawnRaisedOrLowered) {
    auto* panel = Place<TPanel>();
    panel->SetBounds(10, 10, 60, 40);
    panel->SetColor(clBtnFace);
    ASSERT_TRUE(vclprobe::ShowActive(*form));
    EXPECT_EQ(panel->BevelOuter(), bvRaised);
    const Edges raised = EdgesOf(*panel);
    // A raised edge is light on the left and dark on the right, a lowered one the reverse.
    // Comparing with the middle pixel avoids tying the test to exact bevel colours.
    EXPECT_GT(raised.left, raised.middle);
    EXPECT_LT(raised.right, raised.middle);

    panel->SetBevelOuter(bvLowered);
    const Edges lowered = EdgesOf(*panel);
    EXPECT_LT(lowered.left, lowered.middle);
    EXPECT_GT(lowered.right, lowered.middle);

    panel->SetBevelOuter(bvNone);
    const Edges none = EdgesOf(*panel);
    EXPECT_EQ(none.left, none.middle);
    EXPECT_EQ(none.right, none.middle);
}

// Outer bevel, border, inner bevel, from the edge in: each one pixel wide but the border.
TEST_F(ControlTreeTest, APanelDrawsItsOuterBevelThenItsBorderThenItsInnerBevel) {
    auto* panel = Place<TPanel>();
    panel->SetBounds(10, 10, 60, 40);
    panel->SetColor(clBtnFace);
    // The outer bevel is left at its default, which the test above finds to be bvRaised, so the
    // two bevels differ in direction and can be told apart.
    panel->SetBevelInner(bvLowered);
    panel->SetBorderWidth(2);
    ASSERT_TRUE(vclprobe::ShowActive(*form));
    const int middle = 20;
    const int face = Lightness(vclprobe::PixelOf(*panel, 30, middle));
    EXPECT_GT(Lightness(vclprobe::PixelOf(*panel, 0, middle)), face) << "outer, raised";
    EXPECT_EQ(Lightness(vclprobe::PixelOf(*panel, 1, middle)), face) << "border";
    EXPECT_EQ(Lightness(vclprobe::PixelOf(*panel, 2, middle)), face) << "border";
    EXPECT_LT(Lightness(vclprobe::PixelOf(*panel, 3, middle)), face) << "inner, lowered";
    EXPECT_EQ(Lightness(vclprobe::PixelOf(*panel, 4, middle)), face);
    // Counted from the right edge of a panel 60 wide: 59 is the outer bevel, 58 and 57 the border,
    // 56 the inner bevel.
    EXPECT_GT(Lightness(vclprobe::PixelOf(*panel, 56, middle)), face) << "inner, lowered";
    EXPECT_LT(Lightness(vclprobe::PixelOf(*panel, 59, middle)), face) << "outer, raised";
}

// Wraps a component class so that the object writes its name to a shared log when it is destroyed,
// which makes the order of destruction visible.
template <class Base>
class Recorded : public Base {
public:
    Recorded(TComponent* owner, const char* name, std::vector<std::string>& log)
        : Base(owner), log_(log) {
        // Base depends on the template parameter, so its members are found only through this->.
        this->SetName(name);
    }
    // GCC 16 devirtualises `delete` of a plain TPanel or TEdit speculatively to this destructor
    // (the only override it sees) behind a check of the object's class, and then finds the plain
    // control's allocation too small for a Recorded one: a branch that never runs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    ~Recorded() override {
        // This body runs before Base's destructor, so the name can still be read, and a
        // container's entry comes before those of the controls it then destroys.
        log_.push_back(this->Name());
    }
#pragma GCC diagnostic pop

private:
    // Held by reference: the log must outlive every object that writes to it.
    std::vector<std::string>& log_;
};

// Counts the events that reach it, whichever object sent them.
struct Handlers : TObject {
    void Ran(TObject*) { ++runs; }
    int runs = 0;
};

TEST_F(ControlTreeTest, AFormDestroysItsControlsLastPlacedFirstThenItsComponentsAndRunsNoHandler) {
    std::vector<std::string> log;
    Handlers handlers;
    // Made without an owner, so that the test can delete it itself and look at the log afterwards.
    auto* owner = new TForm(nullptr);
    auto place = [&](TControl* control, TWinControl* parent) {
        control->SetParent(parent);
        return control;
    };
    place(new Recorded<TLabel>(owner, "Label1", log), owner);
    auto* panel = new Recorded<TPanel>(owner, "Panel1", log);
    place(panel, owner);
    place(new Recorded<TLabel>(owner, "Label7", log), panel);
    auto* timer = new Recorded<TTimer>(owner, "Timer1", log);
    // With the shortest interval here, the timer is likely to be due during the destruction, so a
    // tick let through would be counted.
    timer->SetInterval(1);
    timer->OnTimer = TNotifyEvent(&handlers, &Handlers::Ran);
    place(new Recorded<TEdit>(owner, "Edit1", log), owner);
    new Recorded<TComponent>(owner, "Ping1", log);
    auto* button = new Recorded<TButton>(owner, "Button1", log);
    place(button, owner);
    button->OnClick = TNotifyEvent(&handlers, &Handlers::Ran);
    place(new Recorded<TRichEdit>(owner, "RichEdit1", log), owner);

    ASSERT_TRUE(vclprobe::ShowActive(*owner));
    // The button has the focus when the window goes, so its destruction also covers the loss of
    // focus.
    button->SetFocus();
    // The watches are set up while their objects exist, because they are asked only after the
    // deletion.
    const vclprobe::Watch window(*owner);
    const vclprobe::Watch label7(*static_cast<TControl*>(owner->FindComponent("Label7")));
    const vclprobe::Watch countdown(*timer);
    // The timer may have ticked while the window was being shown; only runs from here on count.
    handlers.runs = 0;
    delete owner;

    EXPECT_EQ(handlers.runs, 0);
    // A component's own destructor runs before it destroys what it holds.
    EXPECT_EQ(log, (std::vector<std::string>{"RichEdit1", "Button1", "Edit1", "Panel1", "Label7",
                                             "Label1", "Ping1", "Timer1"}));
    EXPECT_TRUE(window.Gone());
    EXPECT_TRUE(label7.Gone());
    EXPECT_TRUE(countdown.Gone());
}

TEST_F(ControlTreeTest, DestroyingAContainerDestroysTheControlsOnItAndTheirOwnersForgetThem) {
    auto* panel = Place<TPanel>();
    auto* label = Place<TLabel>(panel);
    label->SetName("onPanel");
    const vclprobe::Watch labelWindow(*label);
    // Both controls belong to the form as components, although the label's parent is the panel.
    // Deleting the panel must therefore remove two entries from the form's list, the label's
    // included.
    ASSERT_EQ(form->ComponentCount(), 2);
    delete panel;
    EXPECT_TRUE(labelWindow.Gone());
    EXPECT_EQ(form->ComponentCount(), 0);
    EXPECT_EQ(form->FindComponent("onPanel"), nullptr);

    auto* edit = Place<TEdit>();
    delete edit;
    EXPECT_EQ(form->ControlCount(), 0);
    // Checks the windows themselves as well as the form's list of controls, since either could
    // outlast the other.
    EXPECT_EQ(vclprobe::WindowsInside(*form), 0);
}

} // namespace
