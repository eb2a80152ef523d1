// Fonts and colours as the live controls draw them: a control without one of its own takes
// its parent's, down the tree, each time the parent's changes.
#include <gtest/gtest.h>

#include "ExtCtrls.hpp"
#include "StdCtrls.hpp"
#include "VclTestFixture.h"

namespace {

using vclprobe::BackgroundShownBy;
using vclprobe::FontShownBy;
using vclprobe::RgbOf;
using vclprobe::TextColourShownBy;

using InheritedSettingsTest = VclTest;

// A control takes its parent's font until it is given one; SetFont ends that, as ParentFont shows.
// The form's new font therefore passes through the panel to its label but leaves own unchanged.
TEST_F(InheritedSettingsTest, AFontReachesTheControlsThatTakeTheirParentsDownTheTree) {
    TPanel* panel = Place<TPanel>();
    TLabel* onPanel = Place<TLabel>(panel);
    TLabel* own = Place<TLabel>();
    const TFont small{"MS Sans Serif", -13};
    const TFont big{"MS Sans Serif", -19, clBlue, fsBold | fsItalic | fsUnderline};
    own->SetFont(small);
    EXPECT_TRUE(onPanel->ParentFont());
    EXPECT_FALSE(own->ParentFont());

    form->SetFont(big);
    EXPECT_EQ(onPanel->Font(), big); // through the panel
    const vclprobe::ShownFont shown = FontShownBy(*onPanel);
    EXPECT_EQ(shown.pixelHeight, 19);
    EXPECT_TRUE(shown.bold);
    EXPECT_TRUE(shown.italic);
    EXPECT_TRUE(shown.underline);
    EXPECT_EQ(TextColourShownBy(*onPanel), RgbOf(clBlue));
    EXPECT_EQ(own->Font(), small);
    EXPECT_EQ(FontShownBy(*own).pixelHeight, 13);
    EXPECT_FALSE(FontShownBy(*own).bold);

    panel->SetFont(small); // the panel's own now; the label follows it, not the form
    EXPECT_EQ(FontShownBy(*onPanel).pixelHeight, 13);
    // The panel now has its own font and stops the form's from going further down, so its label
    // stays at 13 while the form moves to 16.
    form->SetFont(TFont{"MS Sans Serif", -16, clRed});
    EXPECT_EQ(FontShownBy(*onPanel).pixelHeight, 13);
    // Following the parent again takes effect at once, with the font the form has now, not at the
    // form's next change.
    own->SetParentFont(true);
    EXPECT_EQ(FontShownBy(*own).pixelHeight, 16);
    EXPECT_EQ(TextColourShownBy(*own), RgbOf(clRed));
}

// Colours follow the same rule as fonts: the panel and both labels without a colour of their own
// turn teal with the form, while own stays red.
TEST_F(InheritedSettingsTest, AColourReachesTheControlsThatTakeTheirParentsDownTheTree) {
    TPanel* panel = Place<TPanel>();
    TLabel* onPanel = Place<TLabel>(panel);
    TLabel* onForm = Place<TLabel>();
    TLabel* own = Place<TLabel>();
    own->SetColor(clRed);
    EXPECT_TRUE(panel->ParentColor());
    EXPECT_TRUE(onPanel->ParentColor());
    EXPECT_EQ(BackgroundShownBy(*form), RgbOf(clBtnFace));
    EXPECT_EQ(BackgroundShownBy(*onPanel), RgbOf(clBtnFace));

    form->SetColor(clTeal);
    EXPECT_EQ(BackgroundShownBy(*form), RgbOf(clTeal));
    EXPECT_EQ(BackgroundShownBy(*onForm), RgbOf(clTeal));
    EXPECT_EQ(BackgroundShownBy(*panel), RgbOf(clTeal));
    EXPECT_EQ(BackgroundShownBy(*onPanel), RgbOf(clTeal)); // through the panel
    EXPECT_EQ(BackgroundShownBy(*own), RgbOf(clRed));

    // Set before the form changes again, so the panel shields its label: both stay navy while
    // onForm turns white.
    panel->SetColor(clNavy); // the panel's own now; the label on it follows it, not the form
    form->SetColor(clWhite);
    EXPECT_EQ(BackgroundShownBy(*panel), RgbOf(clNavy));
    EXPECT_EQ(BackgroundShownBy(*onPanel), RgbOf(clNavy));
    EXPECT_EQ(BackgroundShownBy(*onForm), RgbOf(clWhite));
    own->SetParentColor(true);
    EXPECT_EQ(BackgroundShownBy(*own), RgbOf(clWhite));
}

// An edit box starts with ParentColor off and clWindow as its colour, so the form's teal does not
// reach it; a colour set on the box itself still does.
TEST_F(InheritedSettingsTest, EditBoxesKeepTheWindowColourWhateverTheirParentsIs) {
    TEdit* edit = Place<TEdit>();
    EXPECT_FALSE(edit->ParentColor());
    EXPECT_EQ(edit->Color(), clWindow);
    form->SetColor(clTeal);
    EXPECT_EQ(BackgroundShownBy(*edit), RgbOf(clWindow));
    edit->SetColor(clNavy);
    EXPECT_EQ(BackgroundShownBy(*edit), RgbOf(clNavy));
}

// The lowest byte of a plain colour is red, whereas RgbOf puts red highest. In 0x00336699 blue is
// 33, green 66 and red 99, which gives 0x996633. White reads the same both ways and could not
// reveal a missing swap.
TEST(Colours, PlainColoursAreBlueGreenRed) {
    EXPECT_EQ(RgbOf(0x00336699), 0x996633u);
    EXPECT_EQ(RgbOf(clWhite), 0xFFFFFFu);
    EXPECT_EQ(RgbOf(clTeal), 0x008080u);
}

} // namespace
