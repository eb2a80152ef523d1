// Controls on a window, Qt's side: faces and sizes in the design's fonts, the palette roles
// each widget paints with, and the reading order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>

#include <memory>
#include <string>

#include "ComCtrls.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "QtPrinting.h"
#include "StdCtrls.hpp"
#include "SysUtils.hpp"
#include "VclQt.h"
#include "VclTesting.h"

namespace {

class ControlsTest : public ::testing::Test {
protected:
    template <class T>
    T* Place(TWinControl* parent = nullptr) {
        auto* control = new T(form.get());
        control->SetParent(parent != nullptr ? parent : form.get());
        return control;
    }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
};

QColor BackgroundOf(const TControl* control, QPalette::ColorRole role = QPalette::Window) {
    return QtWidgetOf(control)->palette().color(role);
}

} // namespace

TEST_F(ControlsTest, APositiveHeightIsTheCellAndGivesASmallerCharacter) {
    TLabel* label = Place<TLabel>();
    label->SetFont(TFont{"MS Sans Serif", 13});
    const QFont shown = QtWidgetOf(label)->font();
    EXPECT_LT(shown.pixelSize(), 13);
    EXPECT_LE(QFontMetrics(shown).height(), 14);
}

// The design's faces are not on Linux; faces of the same metrics draw them, asked for first
// (DejaVu Sans, fontconfig's own choice, would take 56 pixels for "File name" against 45).
TEST_F(ControlsTest, TheDesignsFacesAreDrawnInFacesOfTheSameMetrics) {
    const struct {
        TFont font;
        const char* face;
    } cases[] = {
        {{"MS Sans Serif", -11}, "Liberation Sans"},
        {{"ms sans serif", -19, clBlue, fsBold}, "Liberation Sans"},
        {{"MS Serif", -16, clBlack, fsBold | fsItalic, EASTEUROPE_CHARSET}, "Liberation Serif"},
    };
    for (const auto& c : cases) {
        const QFont font = QFontOf(c.font);
        EXPECT_EQ(QFontInfo(font).family(), c.face) << c.font.Name;
        EXPECT_EQ(font.families(), QStringList{c.face}) << c.font.Name;
    }
    // Another family that is missing is left to fontconfig's nearest face.
    EXPECT_EQ(QFontOf(TFont{"No Such Face", -11}).families(), QStringList{"No Such Face"});
}

// "MS Sans Serif" is a bitmap face with strikes of 8, 10, 12, 14, 18 and 24 points; a height is
// drawn with the nearest strike, at its character height, a line as high as its cell, and texts
// as wide as they are in the strike (within 3 pixels).
TEST_F(ControlsTest, TheDesignsSansSerifIsDrawnAtItsNearestStrike) {
    const struct {
        int height;     // the platform's font height
        int pixelSize;  // the strike's character height
        int lineHeight; // its cell height
    } strikes[] = {
        {-8, 11, 13},  {-11, 11, 13}, {-12, 11, 13}, {-13, 13, 16}, {-16, 16, 20}, {-19, 19, 24},
        {-21, 19, 24}, {-30, 32, 37}, {0, 11, 13},   {13, 11, 13},  {20, 16, 20},
    };
    TLabel* label = Place<TLabel>();
    label->SetCaption("Ping IP");
    for (const auto& s : strikes) {
        label->SetFont(TFont{"MS Sans Serif", s.height});
        EXPECT_EQ(QtWidgetOf(label)->font().pixelSize(), s.pixelSize) << s.height;
        EXPECT_EQ(label->Height(), s.lineHeight) << s.height;
    }
    // Widths the strikes give these texts.
    const struct {
        int height;
        const char* text;
        int width;
    } widths[] = {
        {-8, "Min         Max         Curent", 122},
        {-11, "File name", 45},
        {-11, "Package Size", 66},
        {-11, "Ping delay S", 59},
        {-13, "pingmon", 52},
        {-16, "12;23:59:59;255.255.255.255;1000", 248},
        {-16, "Package Size", 97},
    };
    for (const auto& w : widths) {
        label->SetFont(TFont{"MS Sans Serif", w.height});
        label->SetCaption(w.text);
        EXPECT_NEAR(label->Width(), w.width, 3) << w.height << " \"" << w.text << "\"";
    }
}

TEST_F(ControlsTest, ColoursShowInTheRolesEachControlPaintsWith) {
    TLabel* label = Place<TLabel>();
    TEdit* edit = Place<TEdit>();
    TRichEdit* richEdit = Place<TRichEdit>();
    // A label takes its parent's colour and paints it; edit boxes have the window colour.
    EXPECT_TRUE(label->ParentColor());
    EXPECT_EQ(BackgroundOf(label), QColorOf(clBtnFace));
    EXPECT_TRUE(QtWidgetOf(label)->autoFillBackground());
    EXPECT_EQ(edit->Color(), clWindow);
    EXPECT_EQ(BackgroundOf(edit, QPalette::Base), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(BackgroundOf(richEdit, QPalette::Base), QColorOf(clWindow));

    form->SetColor(clTeal);
    EXPECT_EQ(BackgroundOf(label), QColor(0, 128, 128));
    EXPECT_EQ(edit->Color(), clWindow);
    label->SetColor(clRed);
    form->SetColor(clWhite);
    EXPECT_EQ(BackgroundOf(label), QColor(255, 0, 0));
    label->SetTransparent(true);
    EXPECT_FALSE(QtWidgetOf(label)->autoFillBackground());
    edit->SetColor(clNavy);
    EXPECT_EQ(BackgroundOf(edit, QPalette::Base), QColor(0, 0, 128));
}

// System colours are the platform's defaults whatever the desktop's palette, and so are the
// application's; plain colours are blue, green, red from the high byte down.
TEST(Colors, SystemColoursAreThePlatformsDefaultsAndPlainOnesAreBgr) {
    const struct {
        TColor color;
        QColor shown;
    } colours[] = {
        {clBtnFace, QColor(240, 240, 240)},
        {clWindow, QColor(255, 255, 255)},
        {clWindowText, QColor(0, 0, 0)},
        {static_cast<TColor>(0xFF00000Du), QColor(0, 120, 215)},   // highlight
        {static_cast<TColor>(0xFF000010u), QColor(160, 160, 160)}, // button shadow
        {static_cast<TColor>(0xFF0000FFu), QColor(240, 240, 240)}, // no such index
        {0x00336699, QColor(0x99, 0x66, 0x33)},
        {clWhite, QColor(255, 255, 255)},
    };
    for (const auto& c : colours)
        EXPECT_EQ(QColorOf(c.color), c.shown) << std::hex << c.color;
    const QPalette application = QApplication::palette();
    EXPECT_EQ(application.color(QPalette::Button), QColorOf(clBtnFace));
    EXPECT_EQ(application.color(QPalette::Window), QColorOf(clBtnFace));
    EXPECT_EQ(application.color(QPalette::Base), QColorOf(clWindow));
    EXPECT_EQ(application.color(QPalette::WindowText), QColorOf(clWindowText));
    EXPECT_EQ(application.color(QPalette::Highlight), QColor(0, 120, 215));
}

TEST_F(ControlsTest, AnAutoSizedLabelFitsItsCaptionAndFont) {
    TLabel* label = Place<TLabel>();
    label->SetBounds(56, 56, 200, 40);
    label->SetCaption("Ping IP");
    const QFontMetrics metrics(QtWidgetOf(label)->font());
    EXPECT_EQ(label->Left(), 56);
    EXPECT_EQ(label->Width(), metrics.horizontalAdvance("Ping IP"));
    EXPECT_GE(label->Height(), metrics.height());
    EXPECT_EQ(label->Height(), 13); // the window's font at 96 pixels per inch, as designed
    label->SetFont(TFont{"MS Sans Serif", -19});
    EXPECT_EQ(label->Width(), QFontMetrics(QtWidgetOf(label)->font()).horizontalAdvance("Ping IP"));

    label->SetAutoSize(false);
    label->SetBounds(56, 56, 200, 40);
    label->SetCaption("a much longer caption than before");
    EXPECT_EQ(label->Width(), 200);
    EXPECT_EQ(label->Height(), 40);
}

// The line of the window's font is its strike's cell, 13 pixels, so an edit box is 21 as
// designed; with height -19 the line is 24 and the box 32.
TEST_F(ControlsTest, AnEditBoxTakesItsHeightFromItsFont) {
    TEdit* edit = Place<TEdit>();
    edit->SetBounds(328, 24, 41, 50);
    EXPECT_EQ(edit->Height(), 21);
    EXPECT_EQ(edit->Width(), 41);
    edit->SetFont(TFont{"MS Sans Serif", -19, clRed});
    EXPECT_EQ(edit->Height(), 32);
    EXPECT_GE(edit->Height(), QFontMetrics(QtWidgetOf(edit)->font()).height() + 8);
    edit->SetParentFont(true);
    EXPECT_EQ(edit->Height(), 21);
    form->SetFont(TFont{"MS Sans Serif", -19});
    EXPECT_EQ(edit->Height(), 32); // follows the parent's font
    edit->SetAutoSize(false);
    edit->SetBounds(328, 24, 41, 50);
    EXPECT_EQ(edit->Height(), 50);
}

TEST_F(ControlsTest, RightToLeftTakesEffectOnlyWhereTheSystemReadsRightToLeft) {
    const QLocale saved;
    TPanel* panel = Place<TPanel>();
    TLabel* inherits = Place<TLabel>(panel);
    TLabel* own = Place<TLabel>(panel);
    own->SetBiDiMode(bdLeftToRight);
    panel->SetParentBiDiMode(false);
    panel->SetBiDiMode(bdRightToLeftReadingOnly);
    EXPECT_EQ(inherits->BiDiMode(), bdRightToLeftReadingOnly);
    EXPECT_EQ(QtWidgetOf(panel)->layoutDirection(), Qt::LeftToRight); // this system: LTR

    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    TPanel* rtlPanel = Place<TPanel>();
    TLabel* rtlLabel = Place<TLabel>(rtlPanel);
    TLabel* rtlOwn = Place<TLabel>(rtlPanel);
    rtlOwn->SetBiDiMode(bdLeftToRight);
    rtlPanel->SetBiDiMode(bdRightToLeftReadingOnly);
    QLocale::setDefault(saved);
    EXPECT_EQ(QtWidgetOf(rtlPanel)->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(QtWidgetOf(rtlLabel)->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(QtWidgetOf(rtlOwn)->layoutDirection(), Qt::LeftToRight);
}
