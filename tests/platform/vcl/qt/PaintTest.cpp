// What a change repaints: only the control that changed, and an edit box not even that when
// its text stays the same.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "ComCtrls.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "PaintCounter.h"
#include "StdCtrls.hpp"
#include "VclQt.h"

namespace {

// A window as the monitor's: a red panel with an edit box over it (on the window, not on
// the panel), another box beside it, and a rich edit.
class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        form->SetClientWidth(300);
        form->SetClientHeight(200);
        panel->SetParent(form.get());
        panel->SetBounds(10, 10, 120, 60);
        panel->SetColor(clRed);
        overPanel->SetParent(form.get());
        overPanel->SetBounds(20, 20, 41, 32);
        beside->SetParent(form.get());
        beside->SetBounds(150, 20, 49, 32);
        pane->SetParent(form.get());
        pane->SetBounds(10, 80, 280, 100);
        for (TEdit* box : {overPanel, beside})
            box->SetFont(TFont{"MS Sans Serif", -19, clBlue, fsBold, DEFAULT_CHARSET});
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
        QtWidgetOf(overPanel)->clearFocus(); // no caret blinks in the boxes
        QTest::qWait(50);
        counter.watch(*Window());
    }

    QWidget* Window() { return QtWidgetOf(form.get()); }
    QWidget* Viewport() { return static_cast<QAbstractScrollArea*>(QtWidgetOf(pane))->viewport(); }
    // Lets the event loop deliver what was asked to be repainted; from then on counts anew.
    void Settle() { QTest::qWait(50); }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TPanel* panel = new TPanel(form.get());
    TEdit* overPanel = new TEdit(form.get());
    TEdit* beside = new TEdit(form.get());
    TRichEdit* pane = new TRichEdit(form.get());
    PaintCounter counter;
};

TEST_F(PaintTest, ABoxSetToTheTextItHoldsIsNotRepaintedAndKeepsItsSelection) {
    overPanel->SetText("12");
    Settle();
    auto* edit = static_cast<QLineEdit*>(QtWidgetOf(overPanel));
    edit->selectAll();
    Settle();
    counter.reset();
    overPanel->SetText("12");
    Settle();
    EXPECT_EQ(counter.total(), 0);
    EXPECT_EQ(edit->selectedText(), "12");

    overPanel->SetText("13");
    Settle();
    EXPECT_EQ(overPanel->Text(), "13");
    EXPECT_GE(counter.paints(edit), 1);
    EXPECT_EQ(counter.total(), counter.paints(edit)); // not the panel, nor the window
}

// Its frame copied from its first paint, over the panel and over the window.
TEST_F(PaintTest, ABoxLooksAsQtsOwnOverWhatLiesBehindIt) {
    for (TEdit* box : {overPanel, beside}) {
        box->SetText("12");
        Settle();
        box->SetText("000");
        Settle();
        QWidget* ours = QtWidgetOf(box);
        const QImage shown = Window()->grab(ours->geometry()).toImage();
        QLineEdit plain(Window());
        plain.setGeometry(ours->geometry());
        plain.setFont(ours->font());
        plain.setPalette(ours->palette());
        plain.setText("000");
        plain.show();
        ours->hide();
        Settle();
        EXPECT_EQ(Window()->grab(ours->geometry()).toImage(), shown) << box->Name();
        ours->show();
    }
}

TEST_F(PaintTest, ThePaneRepaintsOnceForAClearingAndTheLinesAfterIt) {
    pane->Lines().Add("before");
    Settle();
    counter.reset();
    pane->Lines().Clear();
    for (const char* line : {"1;12:0:5;127.0.0.1;0", "2;12:0:6;127.0.0.1;0", ""})
        pane->Lines().Add(line);
    Settle();
    EXPECT_EQ(counter.paints(Viewport()), 1);
    EXPECT_EQ(counter.paints(Window()), 0);
    EXPECT_EQ(counter.paints(QtWidgetOf(panel)), 0);
}

} // namespace
