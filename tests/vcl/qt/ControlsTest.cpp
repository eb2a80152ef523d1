// Controls on a window: fonts, colours and reading order as the live widgets show them,
// places, parents, and the destruction of what a window holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "ComCtrls.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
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

QColor TextColorOf(const TControl* control) {
    return QtWidgetOf(control)->palette().color(QPalette::WindowText);
}

QColor BackgroundOf(const TControl* control, QPalette::ColorRole role = QPalette::Window) {
    return QtWidgetOf(control)->palette().color(role);
}

} // namespace

TEST_F(ControlsTest, AWindowStartsWithTheDefaultFontAndTheButtonFaceColour) {
    EXPECT_EQ(form->Font(), TFont{});
    EXPECT_EQ(form->Color(), clBtnFace);
    const QFont font = QtWidgetOf(form.get())->font();
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(BackgroundOf(form.get()), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(TextColorOf(form.get()), QApplication::palette().color(QPalette::WindowText));
}

struct FontCase {
    TFont font;
    int pixelSize;
    QColor color;
};

void PrintTo(const FontCase& c, std::ostream* out) {
    *out << c.font.Name << " " << c.font.Height << " style " << c.font.Style;
}

class FontTest : public ControlsTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontTest, TheWidgetDrawsWithTheFontsSizeStylesAndColour) {
    const FontCase& c = GetParam();
    TEdit* edit = Place<TEdit>();
    TLabel* label = Place<TLabel>();
    edit->SetFont(c.font);
    label->SetFont(c.font);
    for (TControl* control : {static_cast<TControl*>(edit), static_cast<TControl*>(label)}) {
        const QFont shown = QtWidgetOf(control)->font();
        EXPECT_EQ(shown.pixelSize(), c.pixelSize);
        EXPECT_EQ(shown.bold(), (c.font.Style & fsBold) != 0);
        EXPECT_EQ(shown.italic(), (c.font.Style & fsItalic) != 0);
        EXPECT_EQ(shown.underline(), (c.font.Style & fsUnderline) != 0);
        EXPECT_EQ(control->Font(), c.font);
    }
    EXPECT_EQ(QtWidgetOf(edit)->palette().color(QPalette::Text), c.color);
    EXPECT_EQ(TextColorOf(label), c.color);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, FontTest,
    ::testing::Values(
        FontCase{{"MS Sans Serif", -19, clRed, 0, DEFAULT_CHARSET}, 19, QColor(255, 0, 0)},
        FontCase{{"MS Sans Serif", -13, clRed, fsBold | fsItalic, DEFAULT_CHARSET}, 13, Qt::red},
        FontCase{{"MS Serif", -16, clBlack, fsBold | fsItalic, EASTEUROPE_CHARSET}, 16, Qt::black},
        FontCase{
            {"MS Sans Serif", -16, clNavy, fsUnderline, RUSSIAN_CHARSET}, 16, QColor(0, 0, 128)},
        FontCase{{"MS Sans Serif", -8, clWindowText, 0, DEFAULT_CHARSET},
                 8,
                 QApplication::palette().color(QPalette::WindowText)},
        FontCase{{"MS Sans Serif", -19, clTeal, fsBold, DEFAULT_CHARSET}, 19, QColor(0, 128, 128)}),
    [](const ::testing::TestParamInfo<FontCase>& info) {
        return "Height" + std::to_string(-info.param.font.Height) + "Style" +
               std::to_string(info.param.font.Style) + "Case" + std::to_string(info.index);
    });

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

TEST_F(ControlsTest, ControlsWithoutAFontOfTheirOwnFollowTheirParentsDownTheTree) {
    TPanel* panel = Place<TPanel>();
    TLabel* onPanel = Place<TLabel>(panel);
    TLabel* own = Place<TLabel>();
    const TFont small{"MS Sans Serif", -8};
    const TFont big{"MS Sans Serif", -19, clBlue, fsBold};
    own->SetFont(small);
    EXPECT_TRUE(onPanel->ParentFont());
    EXPECT_FALSE(own->ParentFont());

    form->SetFont(big);
    EXPECT_EQ(onPanel->Font(), big); // through the panel
    EXPECT_EQ(QtWidgetOf(onPanel)->font().pixelSize(), 19);
    EXPECT_EQ(TextColorOf(onPanel), QColor(0, 0, 255));
    EXPECT_EQ(own->Font(), small);
    EXPECT_EQ(QtWidgetOf(own)->font().pixelSize(), 8);

    panel->SetFont(small);
    EXPECT_EQ(QtWidgetOf(onPanel)->font().pixelSize(), 8);
    own->SetParentFont(true);
    EXPECT_EQ(QtWidgetOf(own)->font().pixelSize(), 19);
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

TEST_F(ControlsTest, BoundsPlaceTheWidgetInItsParent) {
    TPanel* panel = Place<TPanel>();
    panel->SetBounds(160, 48, 151, 61);
    EXPECT_EQ(QtWidgetOf(panel)->geometry(), QRect(160, 48, 151, 61));
    EXPECT_EQ(QtWidgetOf(panel)->parentWidget(), QtWidgetOf(form.get()));
    EXPECT_EQ(panel->Left(), 160);
    EXPECT_EQ(panel->Width(), 151);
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

TEST_F(ControlsTest, LaterWindowedControlsLieInFrontAndLabelsBehindThem) {
    TPanel* panel = Place<TPanel>();
    panel->SetBounds(160, 48, 151, 61);
    TEdit* edit = Place<TEdit>();
    edit->SetBounds(168, 72, 41, 21);
    TLabel* label = Place<TLabel>(); // placed last, still behind the windowed controls
    label->SetCaption("behind");
    label->SetBounds(170, 74, 0, 0);
    QWidget* window = QtWidgetOf(form.get());
    EXPECT_EQ(window->childAt(QPoint(175, 80)), QtWidgetOf(edit));
    EXPECT_EQ(window->childAt(QPoint(300, 100)), QtWidgetOf(panel));
}

TEST_F(ControlsTest, MovingAControlToAnotherParentMovesItsWidget) {
    TPanel* first = Place<TPanel>();
    TPanel* second = Place<TPanel>();
    TLabel* label = Place<TLabel>(first);
    label->SetParent(second);
    EXPECT_EQ(QtWidgetOf(label)->parentWidget(), QtWidgetOf(second));
    EXPECT_EQ(first->ControlCount(), 0);
    EXPECT_EQ(second->Controls(0), label);
    EXPECT_THROW(first->SetParent(first), Exception);
    second->SetParent(nullptr);
    EXPECT_EQ(form->ControlCount(), 1);
    EXPECT_TRUE(QtWidgetOf(second)->isHidden()); // a control without a parent shows nowhere
}

TEST_F(ControlsTest, VisibilityShowsAndHidesTheWidget) {
    TEdit* edit = Place<TEdit>();
    form->Show();
    EXPECT_TRUE(QtWidgetOf(edit)->isVisible());
    edit->SetVisible(false);
    EXPECT_FALSE(edit->Visible());
    EXPECT_FALSE(QtWidgetOf(edit)->isVisible());
    auto* unplaced = new TLabel(form.get());
    EXPECT_TRUE(unplaced->Visible());
    EXPECT_FALSE(QtWidgetOf(unplaced)->isVisible());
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

namespace {

// The lightness of the panel's pixels at its top-left edge, middle and bottom-right edge.
struct Edges {
    int topLeft, middle, bottomRight;
};

Edges EdgesOf(TPanel* panel) {
    const QImage image = QtWidgetOf(panel)->grab().toImage();
    auto light = [&](int x, int y) { return image.pixelColor(x, y).lightness(); };
    const int w = image.width() - 1, h = image.height() - 1;
    return {light(0, h / 2), light(w / 2, h / 2), light(w, h / 2)};
}

} // namespace

TEST_F(ControlsTest, APanelsOuterBevelIsDrawnRaisedOrLowered) {
    TPanel* panel = Place<TPanel>();
    panel->SetBounds(10, 10, 60, 40);
    panel->SetColor(clBtnFace);
    EXPECT_EQ(panel->BevelOuter(), bvRaised);
    Edges raised = EdgesOf(panel);
    EXPECT_GT(raised.topLeft, raised.middle);
    EXPECT_LT(raised.bottomRight, raised.middle);

    panel->SetBevelOuter(bvLowered);
    Edges lowered = EdgesOf(panel);
    EXPECT_LT(lowered.topLeft, lowered.middle);
    EXPECT_GT(lowered.bottomRight, lowered.middle);

    panel->SetBevelOuter(bvNone);
    Edges none = EdgesOf(panel);
    EXPECT_EQ(none.topLeft, none.middle);
    EXPECT_EQ(none.bottomRight, none.middle);
}

namespace {

template <class Base>
class Recorded : public Base {
public:
    Recorded(TComponent* owner, const char* name, std::vector<std::string>& log)
        : Base(owner), log_(log) {
        this->SetName(name);
    }
    ~Recorded() override { log_.push_back(this->Name()); }

private:
    std::vector<std::string>& log_;
};

struct Handlers : TObject {
    void Ran(TObject*) { ++runs; }
    int runs = 0;
};

} // namespace

TEST(FormDestruction, DestroysItsControlsLastPlacedFirstThenItsComponentsAndRunsNoHandler) {
    std::vector<std::string> log;
    Handlers handlers;
    auto* form = new TForm(nullptr);
    auto place = [&](TControl* control, TWinControl* parent) {
        control->SetParent(parent);
        return control;
    };
    place(new Recorded<TLabel>(form, "Label1", log), form);
    auto* panel = new Recorded<TPanel>(form, "Panel1", log);
    place(panel, form);
    place(new Recorded<TLabel>(form, "Label7", log), panel);
    auto* timer = new Recorded<TTimer>(form, "Timer1", log);
    timer->SetInterval(1);
    timer->OnTimer = TNotifyEvent(&handlers, &Handlers::Ran);
    place(new Recorded<TEdit>(form, "Edit1", log), form);
    new Recorded<TComponent>(form, "Ping1", log);
    auto* button = new Recorded<TButton>(form, "Button1", log);
    place(button, form);
    button->OnClick = TNotifyEvent(&handlers, &Handlers::Ran);
    place(new Recorded<TRichEdit>(form, "RichEdit1", log), form);

    ASSERT_TRUE(ShowActive(*form));
    QtWidgetOf(button)->setFocus();
    const QPointer<QWidget> window = QtWidgetOf(form);
    const QPointer<QWidget> label7 =
        QtWidgetOf(static_cast<TControl*>(form->FindComponent("Label7")));
    const QPointer<QTimer> countdown = QtTimerOf(timer);
    handlers.runs = 0;
    delete form;

    EXPECT_EQ(handlers.runs, 0);
    // A component's own destructor runs before it destroys what it holds.
    EXPECT_EQ(log, (std::vector<std::string>{"RichEdit1", "Button1", "Edit1", "Panel1", "Label7",
                                             "Label1", "Ping1", "Timer1"}));
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(label7.isNull());
    EXPECT_TRUE(countdown.isNull());
}

TEST_F(ControlsTest, DestroyingAContainerDestroysTheControlsOnItAndTheirOwnersForgetThem) {
    TPanel* panel = Place<TPanel>();
    TLabel* label = Place<TLabel>(panel);
    label->SetName("onPanel");
    const QPointer<QWidget> labelWidget = QtWidgetOf(label);
    ASSERT_EQ(form->ComponentCount(), 2);
    delete panel;
    EXPECT_TRUE(labelWidget.isNull());
    EXPECT_EQ(form->ComponentCount(), 0);
    EXPECT_EQ(form->FindComponent("onPanel"), nullptr);

    TEdit* edit = Place<TEdit>();
    delete edit;
    EXPECT_EQ(form->ControlCount(), 0);
    EXPECT_TRUE(
        QtWidgetOf(form.get())->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
}
