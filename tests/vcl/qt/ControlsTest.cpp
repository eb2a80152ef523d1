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

// The design's faces are not on Linux; faces of the same metrics draw them, so "File name"
// takes 48 pixels against its designed 45 (DejaVu Sans, fontconfig's own choice, takes 56).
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
        EXPECT_EQ(font.family(), QString::fromStdString(c.font.Name)); // an installed one first
    }
    EXPECT_EQ(QFontMetrics(QFontOf(TFont{})).horizontalAdvance("File name"), 48);
    // Another family that is missing is left to fontconfig's nearest face.
    EXPECT_EQ(QFontOf(TFont{"No Such Face", -11}).families(), QStringList{"No Such Face"});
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

TEST(Colors, SystemColoursComeFromTheStylesPaletteAndPlainOnesAreBgr) {
    const QPalette style = QApplication::palette();
    EXPECT_EQ(QColorOf(clBtnFace), style.color(QPalette::Button));
    EXPECT_EQ(QColorOf(clWindow), style.color(QPalette::Base));
    EXPECT_EQ(QColorOf(clWindowText), style.color(QPalette::WindowText));
    EXPECT_EQ(QColorOf(0x00336699), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(QColorOf(clWhite), QColor(255, 255, 255));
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

// In the design's face's stand-in (Liberation Sans) the line of the window's font is 13 pixels
// high, so an edit box is 21 as designed; with height -19 the line is 23 and the box 31 (32
// with the bitmap face the window was designed with).
TEST_F(ControlsTest, AnEditBoxTakesItsHeightFromItsFont) {
    TEdit* edit = Place<TEdit>();
    edit->SetBounds(328, 24, 41, 50);
    EXPECT_EQ(edit->Height(), 21);
    EXPECT_EQ(edit->Width(), 41);
    edit->SetFont(TFont{"MS Sans Serif", -19, clRed});
    EXPECT_EQ(edit->Height(), 31);
    EXPECT_GE(edit->Height(), QFontMetrics(QtWidgetOf(edit)->font()).height() + 8);
    edit->SetParentFont(true);
    EXPECT_EQ(edit->Height(), 21);
    form->SetFont(TFont{"MS Sans Serif", -19});
    EXPECT_EQ(edit->Height(), 31); // follows the parent's font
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
