// The monitor's real window, offscreen, driven with the keyboard and the mouse as a user
// drives it: echoes go to a responder on loopback, names to the tests' own name server.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "BackgroundPinger.h"
#include "MonitorTesting.h"
#include "Ping2_ZUX_200710_v02p.h"
#include "PrivateNetwork.h"
#include "TickPaints.h"
#include "VclQt.h"

using namespace std::chrono_literals;

namespace {

std::vector<String> lines(TRichEdit* pane) {
    std::vector<String> all;
    for (int i = 0; i < pane->Lines().Count(); ++i)
        all.push_back(pane->Lines().Strings(i));
    return all;
}

class MonitorWindowTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(testProcess().whyNot);
        testProcess().responder->setBehaviour({});
        SentCount = LostCount = TakenCount = CurrentRtt = MinRtt = MaxRtt = 0;
        form_ = new TForm1(Application);
        form_->Show();
        window_ = QtWidgetOf(form_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    }
    void TearDown() override { delete form_; }

    void click(TButton* button) { QTest::mouseClick(QtWidgetOf(button), Qt::LeftButton); }
    void type(TEdit* edit, const char* text) {
        edit->SetText(""); // as selecting all and typing over it
        QTest::keyClicks(QtWidgetOf(edit), QString::fromUtf8(text));
    }

    TForm1* form_ = nullptr;
    QWidget* window_ = nullptr;
};

TEST_F(MonitorWindowTest, FreshWindowShowsItsDescription) {
    EXPECT_EQ(form_->Caption(), "ping  v02p");
    EXPECT_EQ(form_->ClientWidth(), 495);
    EXPECT_EQ(form_->ClientHeight(), 165);
    EXPECT_EQ(form_->Edit1->Text(), "127.0.0.1");
    EXPECT_EQ(form_->Edit2->Text(), "56");
    EXPECT_EQ(form_->Edit4->Text(), "log1.txt");
    EXPECT_EQ(form_->Edit10->Text(), "3");
    for (TEdit* count : {form_->Edit3, form_->Edit5, form_->Edit6})
        EXPECT_EQ(count->Text(), "0");
    for (TEdit* rtt : {form_->Edit7, form_->Edit8, form_->Edit9})
        EXPECT_EQ(rtt->Text(), "000");
    EXPECT_EQ(lines(form_->RichEdit1), std::vector<String>{"Место вывода результатов "});
    EXPECT_EQ(form_->Label7->Parent(), form_->Panel1);
    EXPECT_EQ(form_->Label7->Caption(), "Min         Max         Curent");
    EXPECT_FALSE(form_->Timer1->Enabled());
    EXPECT_EQ(form_->Timer1->Interval(), 3000u);
    EXPECT_EQ(form_->Ping1->Size(), 56);
    EXPECT_EQ(form_->Ping1->Timeout(), 4000);
    EXPECT_TRUE(form_->Edit1->Focused());
}

// Places read from the live widgets. Labels size themselves to their captions and edit boxes
// take their height from their fonts, so for them only the place and the width count.
TEST_F(MonitorWindowTest, ControlsStandWhereTheDescriptionPutsThem) {
    const struct {
        const char* name;
        int left, top, width, height; // height -1: taken from the font; width -1: from the text
    } places[] = {
        {"Label1", 56, 56, -1, -1},      {"Label8", 24, 0, -1, -1},   {"Panel1", 160, 48, 151, 61},
        {"Label7", 16, 8, -1, -1},       {"Edit1", 8, 72, 145, -1},   {"Edit2", 328, 24, 41, -1},
        {"RichEdit1", 8, 120, 473, 185}, {"Button1", 16, 24, 57, 25}, {"Edit3", 320, 72, 49, -1},
        {"Edit4", 296, 0, 121, -1},      {"Button2", 88, 24, 57, 25}, {"Edit7", 168, 72, 41, -1},
        {"Edit10", 432, 0, 25, -1},
    };
    for (const auto& place : places) {
        const QWidget* widget =
            QtWidgetOf(static_cast<TControl*>(form_->FindComponent(place.name)));
        ASSERT_NE(widget, nullptr) << place.name;
        EXPECT_EQ(widget->x(), place.left) << place.name;
        EXPECT_EQ(widget->y(), place.top) << place.name;
        if (place.width >= 0) {
            EXPECT_EQ(widget->width(), place.width) << place.name;
        }
        if (place.height >= 0) {
            EXPECT_EQ(widget->height(), place.height) << place.name;
        }
    }
    // The round-trip fields lie in front of the panel, on the window.
    EXPECT_EQ(QtWidgetOf(form_->Edit7)->parentWidget(), window_);
}

// The design's widths are those its captions take in its faces; the faces that stand in for
// them have the same metrics, so every caption keeps to its width (within 3 pixels) and never
// runs under the field beside it.
TEST_F(MonitorWindowTest, EveryCaptionFitsItsDesignedWidth) {
    const struct {
        TLabel* label;
        int designedWidth;
    } captions[] = {
        {form_->Label1, 34}, {form_->Label2, 66},  {form_->Label3, 45}, {form_->Label4, 22},
        {form_->Label5, 31}, {form_->Label10, 59}, {form_->Label8, 86}, {form_->Label7, 122},
    };
    for (const auto& caption : captions) {
        const QWidget* widget = QtWidgetOf(caption.label);
        EXPECT_GT(widget->width(), 0) << caption.label->Name();
        EXPECT_LE(widget->width(), caption.designedWidth + 3)
            << caption.label->Name() << " \"" << caption.label->Caption() << "\"";
    }
    // "File name" ends before the box of the log file's name begins.
    EXPECT_LE(QtWidgetOf(form_->Label3)->geometry().right(), QtWidgetOf(form_->Edit4)->x());
}

// The heading "Min         Max         Curent" is as wide as designed, and each word starts where
// it starts in the design (at 176, 220 and 267 in the window), over its box: read from the ink
// of the drawn heading.
TEST_F(MonitorWindowTest, TheRoundTripHeadingStandsOverItsThreeBoxes) {
    QWidget* heading = QtWidgetOf(form_->Label7);
    EXPECT_NEAR(heading->width(), 122, 3);
    EXPECT_EQ(heading->height(), 13);
    const QImage image = heading->grab().toImage();
    const QColor background = heading->palette().color(QPalette::Window);
    const auto inked = [&](int x) {
        for (int y = 0; y < image.height(); ++y)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background.rgb())) > 64)
                return true;
        return false;
    };
    // A word starts at ink after a blank run wider than the gaps between letters.
    std::vector<int> wordStarts;
    int blank = image.width();
    for (int x = 0; x < image.width(); ++x) {
        if (!inked(x)) {
            ++blank;
            continue;
        }
        if (blank > 6)
            wordStarts.push_back(heading->mapTo(window_, QPoint(x, 0)).x());
        blank = 0;
    }
    const int designedStarts[] = {176, 220, 267};
    ASSERT_EQ(wordStarts.size(), 3u);
    const TEdit* boxes[] = {form_->Edit7, form_->Edit8, form_->Edit9};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(wordStarts[i], designedStarts[i], 3) << "word " << i;
        EXPECT_GE(wordStarts[i], boxes[i]->Left()) << boxes[i]->Name();
        EXPECT_LT(wordStarts[i], boxes[i]->Left() + boxes[i]->Width()) << boxes[i]->Name();
    }
}

// The bounds of the pixels of about the colour (a text's strokes) in the area of the image.
QRect inkOf(const QImage& image, QRect area, QColor colour) {
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel(image.pixel(x, y));
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                150)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

// A text that does not fit its box is scrolled or cut off by the box's margins: its ink in the
// box is then smaller than the ink of the same text drawn alone in the box's font and colour.
// Every initial text fits, and so do the longest address and the largest payload size.
TEST_F(MonitorWindowTest, EveryEditsTextFitsItsBox) {
    form_->Button1->SetFocus(); // no text cursor in the boxes
    const auto expectFits = [](TEdit* edit) {
        QWidget& box = *QtWidgetOf(edit);
        const QColor colour = box.palette().color(QPalette::Text);
        const QFontMetrics metrics(box.font());
        QImage alone(metrics.horizontalAdvance(box.property("text").toString()) + 20,
                     metrics.height() + 20, QImage::Format_RGB32);
        alone.fill(box.palette().color(QPalette::Base));
        {
            QPainter painter(&alone);
            painter.setFont(box.font());
            painter.setPen(colour);
            painter.drawText(10, 10 + metrics.ascent(), box.property("text").toString());
        }
        const QRect expected = inkOf(alone, alone.rect(), colour);
        const QImage shown = box.grab().toImage();
        const QRect ink = inkOf(shown, shown.rect(), colour);
        EXPECT_GE(ink.width(), expected.width() - 1)
            << edit->Name() << " \"" << edit->Text() << "\" in " << box.width() << " px";
        EXPECT_GE(ink.height(), expected.height() - 1) << edit->Name();
    };
    for (TEdit* edit : {form_->Edit1, form_->Edit2, form_->Edit3, form_->Edit4, form_->Edit5,
                        form_->Edit6, form_->Edit7, form_->Edit8, form_->Edit9, form_->Edit10})
        expectFits(edit);
    form_->Edit1->SetText("255.255.255.255");
    expectFits(form_->Edit1);
    form_->Edit2->SetText("65507");
    expectFits(form_->Edit2);
}

// Whatever the desktop's style (QT_STYLE_OVERRIDE: the look tests run under several, one of
// them dark) the window draws in its own, with the platform's default system colours: light
// boxes and pane, the button face behind the controls, the design's text colours.
TEST_F(MonitorWindowTest, TheWindowDrawsInTheDesignsColours) {
    const QString desktopStyle = qEnvironmentVariable("QT_STYLE_OVERRIDE");
    REQUIRE_OR_SKIP(desktopStyle.isEmpty() || QStyleFactory::keys().contains(desktopStyle)
                        ? ""
                        : "no Qt style " + desktopStyle.toStdString() + " (scripts/install-deps)");
    EXPECT_EQ(QApplication::style()->name().toStdString(), "fusion");
    const QImage image = window_->grab().toImage();
    const QColor buttonFace(240, 240, 240), white(255, 255, 255);
    const auto at = [&](QPoint point) { return QColor(image.pixel(point)); };
    // Whether the area holds a pixel of about the colour (a glyph's stroke).
    const auto holds = [&](QRect area, QColor colour) {
        return !inkOf(image, area, colour).isEmpty();
    };
    EXPECT_EQ(at(QPoint(485, 60)), buttonFace) << "the window";
    EXPECT_EQ(at(QPoint(163, 100)), buttonFace) << "the panel";
    EXPECT_EQ(at(QPoint(200, 48)), white) << "the panel's raised bevel, lit";
    EXPECT_EQ(at(QPoint(200, 108)), QColor(160, 160, 160)) << "the panel's raised bevel, shaded";
    EXPECT_EQ(at(QPoint(470, 150)), white) << "the pane";
    EXPECT_TRUE(holds(QRect(8, 120, 473, 45), QColor(0, 0, 128))) << "the pane's navy text";
    EXPECT_TRUE(holds(QtWidgetOf(form_->Label1)->geometry(), Qt::black)) << "Label1's text";
    const struct {
        TEdit* edit;
        QColor text;
    } boxes[] = {
        {form_->Edit1, Qt::red},   {form_->Edit2, Qt::black},           {form_->Edit3, Qt::blue},
        {form_->Edit4, Qt::black}, {form_->Edit5, QColor(0, 128, 128)}, {form_->Edit6, Qt::red},
        {form_->Edit7, Qt::blue},  {form_->Edit9, QColor(0, 128, 128)}, {form_->Edit10, Qt::black},
    };
    for (const auto& box : boxes) {
        const QRect area = QtWidgetOf(box.edit)->geometry();
        EXPECT_EQ(at(QPoint(area.right() - 5, area.center().y())), white) << box.edit->Name();
        EXPECT_TRUE(holds(area.adjusted(3, 3, -3, -3), box.text)) << box.edit->Name();
    }
}

TEST_F(MonitorWindowTest, FontsAreTheDescriptions) {
    const struct {
        TControl* control;
        int pixels;
        bool bold, italic;
        QColor colour;
    } fonts[] = {
        {form_->Label8, 13, true, true, Qt::red},
        {form_->Edit1, 19, false, false, Qt::red},
        {form_->Edit3, 19, false, false, Qt::blue},
        {form_->Edit5, 19, false, false, QColor(0, 128, 128)},
        {form_->Edit7, 19, true, false, Qt::blue},
        {form_->Edit9, 19, true, false, QColor(0, 128, 128)},
        {form_->RichEdit1, 16, false, false, QColor(0, 0, 128)},
        {form_->Button1, 16, true, true, Qt::black},
        {form_->Label1, 11, false, false, QApplication::palette().color(QPalette::WindowText)},
        // Height -8 is drawn with the face's smallest strike.
        {form_->Label7, 11, false, false, QApplication::palette().color(QPalette::WindowText)},
    };
    for (const auto& f : fonts) {
        const QWidget* widget = QtWidgetOf(f.control);
        EXPECT_EQ(widget->font().pixelSize(), f.pixels) << f.control->Name();
        EXPECT_EQ(widget->font().bold(), f.bold) << f.control->Name();
        EXPECT_EQ(widget->font().italic(), f.italic) << f.control->Name();
        const QPalette::ColorRole role =
            dynamic_cast<TEdit*>(f.control) || dynamic_cast<TRichEdit*>(f.control) ? QPalette::Text
            : dynamic_cast<TButton*>(f.control) ? QPalette::ButtonText
                                                : QPalette::WindowText;
        EXPECT_EQ(widget->palette().color(role), f.colour) << f.control->Name();
    }
}

TEST_F(MonitorWindowTest, TabVisitsTheFieldsInOrderAndSkipsThePanel) {
    const std::vector<TWinControl*> order = {
        form_->Edit2, form_->RichEdit1, form_->Button1, form_->Edit3, form_->Edit4,
        form_->Edit5, form_->Edit6,     form_->Button2, form_->Edit7, form_->Edit8,
        form_->Edit9, form_->Edit10,    form_->Edit1};
    for (TWinControl* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(next->Focused()) << next->Name();
    }
}

TEST_F(MonitorWindowTest, RunAgainstLoopbackCountsAndWritesTheResultLine) {
    type(form_->Edit10, "1");
    click(form_->Button1);
    EXPECT_EQ(form_->Edit3->Text(), "0");
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return form_->Edit5->Text() == "2"; }, 5s));
    click(form_->Button2);
    EXPECT_EQ(form_->Edit3->Text(), "2");
    EXPECT_EQ(form_->Edit6->Text(), "0");
    const auto pane = lines(form_->RichEdit1);
    ASSERT_EQ(pane.size(), 1u);
    // Sent count; hour:minute:second without leading zeros; the address; the round-trip time.
    const String expected = "2;" + IntToStr(TickHour) + ":" + IntToStr(TickMinute) + ":" +
                            IntToStr(TickSecond) + ";127.0.0.1;" + IntToStr(CurrentRtt);
    EXPECT_EQ(pane[0], expected);
    EXPECT_EQ(form_->Edit9->Text(), IntToStr(CurrentRtt));
    EXPECT_EQ(form_->Edit7->Text(), IntToStr(MinRtt));
    EXPECT_EQ(form_->Edit8->Text(), IntToStr(MaxRtt));
}

TEST_F(MonitorWindowTest, ATickRepaintsThePaneOnceAndOnlyTheCountsThatChanged) {
    expectTicksRepaintOnlyWhatChanged(*form_, [](const std::function<bool()>& done, int ms) {
        return testsupport::RunEventsUntil(done, std::chrono::milliseconds(ms));
    });
}

TEST_F(MonitorWindowTest, LostEchoCountsAndAddsNoLine) {
    testnet::Behaviour silent;
    silent.dropPattern = {true};
    testProcess().responder->setBehaviour(silent);
    form_->Ping1->SetTimeout(200);
    type(form_->Edit10, "1");
    click(form_->Button1);
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return form_->Edit6->Text() == "1"; }, 5s));
    click(form_->Button2);
    EXPECT_EQ(form_->Edit3->Text(), "1");
    EXPECT_EQ(form_->Edit5->Text(), "0");
    EXPECT_TRUE(lines(form_->RichEdit1).empty());
    EXPECT_EQ(form_->Edit7->Text(), "000"); // the round-trip read-outs stay
    // The alarm reached the sound device: its samples are among what it received.
    const auto alarm = alarmSound();
    ASSERT_FALSE(alarm.empty());
    EXPECT_TRUE(testsupport::RunEventsUntil(
        [&] {
            const auto played = playedSound();
            return std::search(played.begin(), played.end(), alarm.begin(), alarm.end()) !=
                   played.end();
        },
        5s));
}

TEST_F(MonitorWindowTest, EachSuccessfulLookupBeeps) {
    type(form_->Edit10, "1");
    click(form_->Button1);
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return form_->Edit3->Text() == "1"; }, 5s));
    click(form_->Button2);
    const std::vector<std::int16_t> beep(kBeepSamples, kBeepSample);
    const auto beepBytes = sound_test::pcmBytes(beep);
    EXPECT_TRUE(testsupport::RunEventsUntil(
        [&] {
            const auto played = playedSound();
            return std::search(played.begin(), played.end(), beepBytes.begin(), beepBytes.end()) !=
                   played.end();
        },
        5s));
}

TEST_F(MonitorWindowTest, UnknownHostAddsTheFailureLineQuotingTheTarget) {
    type(form_->Edit1, "no-such-host.invalid");
    type(form_->Edit10, "1");
    click(form_->Button1);
    const std::vector<String> failure = {" Хост не найден :(('no-such-host.invalid'"};
    ASSERT_TRUE(
        testsupport::RunEventsUntil([&] { return lines(form_->RichEdit1) == failure; }, 5s));
    click(form_->Button2);
    EXPECT_EQ(form_->Edit3->Text(), "0");
}

TEST_F(MonitorWindowTest, PayloadSizeThatIsNoNumberShowsOneBoxAtATime) {
    // The box runs a loop of its own: it is watched, and closed, from a timer of the test's.
    std::size_t mostOpen = 0;
    String text, caption;
    QElapsedTimer sinceShown;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const auto boxes = openBoxes();
        mostOpen = std::max(mostOpen, boxes.size());
        if (boxes.empty())
            return;
        if (!sinceShown.isValid()) {
            sinceShown.start();
            text = boxes.front()->text().toStdString();
            caption = boxes.front()->windowTitle().toStdString();
        }
        // Ticks fall due meanwhile; after two and a half periods the user closes it.
        if (sinceShown.elapsed() > 2500)
            boxes.front()->accept();
    });
    watcher.start(50);
    type(form_->Edit2, "abc");
    type(form_->Edit10, "1");
    click(form_->Button1);
    ASSERT_TRUE(testsupport::RunEventsUntil(
        [&] { return sinceShown.isValid() && openBoxes().empty(); }, 10s));
    click(form_->Button2);
    EXPECT_EQ(text, "'abc' is not a valid integer value.");
    EXPECT_EQ(caption, Application->Title());
    EXPECT_EQ(mostOpen, 1u);
}

TEST_F(MonitorWindowTest, EnterAndEscPressNothing) {
    QTest::keyClick(QtWidgetOf(form_->Edit1), Qt::Key_Return);
    QTest::keyClick(QtWidgetOf(form_->Edit1), Qt::Key_Escape);
    EXPECT_FALSE(form_->Timer1->Enabled()); // "Ping" was not pressed
    type(form_->Edit10, "1");
    click(form_->Button1);
    QTest::keyClick(QtWidgetOf(form_->Edit2), Qt::Key_Escape);
    EXPECT_TRUE(form_->Timer1->Enabled()); // "Stop" was not pressed
    click(form_->Button2);
}

TEST_F(MonitorWindowTest, PingAgainWhileRunningResetsTheCountsButNotTheCountdown) {
    type(form_->Edit10, "2");
    QElapsedTimer sincePress;
    sincePress.start();
    click(form_->Button1);
    testsupport::RunEventsUntil([] { return false; }, 1200ms);
    SentCount = 5; // as if echoes had been counted
    form_->Edit3->SetText("5");
    click(form_->Button1);
    EXPECT_EQ(form_->Edit3->Text(), "0");
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return form_->Edit3->Text() == "1"; }, 5s));
    // The first tick came when the first countdown ended, not a whole period after the second
    // press.
    EXPECT_LT(sincePress.elapsed(), 2900);
    click(form_->Button2);
}

TEST_F(MonitorWindowTest, PeriodZeroResetsAndNeverTicks) {
    form_->Edit3->SetText("7");
    type(form_->Edit10, "0");
    click(form_->Button1);
    EXPECT_EQ(form_->Edit3->Text(), "0");
    EXPECT_FALSE(testsupport::RunEventsUntil([&] { return form_->Edit3->Text() != "0"; }, 1500ms));
    EXPECT_EQ(lines(form_->RichEdit1).size(), 1u); // the initial line: no tick cleared it
}

TEST_F(MonitorWindowTest, PeriodThatIsNoNumberKeepsTheOldPeriodRunning) {
    BoxWatcher closer(std::chrono::milliseconds(50));
    type(form_->Edit10, "1");
    click(form_->Button1);
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return form_->Edit3->Text() == "1"; }, 5s));
    type(form_->Edit10, "x");
    click(form_->Button1);
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return !closer.texts.empty(); }, 5s));
    EXPECT_EQ(closer.texts.front(), "'x' is not a valid integer value.");
    EXPECT_EQ(form_->Edit3->Text(), "0"); // the counts were reset before the error
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return form_->Edit3->Text() == "1"; },
                                            5s)); // ticks go on
    click(form_->Button2);
}

TEST_F(MonitorWindowTest, FirstReplyOfARunSeedsMinimumAndMaximum) {
    MinRtt = 999;
    MaxRtt = 999;
    type(form_->Edit10, "1");
    click(form_->Button1);
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return form_->Edit5->Text() == "1"; }, 5s));
    click(form_->Button2);
    EXPECT_EQ(form_->Edit7->Text(), form_->Edit9->Text());
    EXPECT_EQ(form_->Edit8->Text(), form_->Edit9->Text());
    EXPECT_EQ(MinRtt, CurrentRtt);
    EXPECT_EQ(MaxRtt, CurrentRtt);
}

// On the real echo library: the responder drops the run's first echo (an earlier run's
// figures still shown), and the first reply, to echo 2, seeds both figures.
TEST_F(MonitorWindowTest, FirstReplyAfterALostFirstEchoSeedsMinimumAndMaximum) {
    MinRtt = 1;
    MaxRtt = 999;
    form_->Edit7->SetText("1");
    form_->Edit8->SetText("999");
    testnet::Behaviour dropNext;
    const std::size_t next = testProcess().responder->requestCount();
    dropNext.dropPattern.assign(next + 2, false); // indices count from the responder's start
    dropNext.dropPattern[next] = true;
    dropNext.delay = 20ms;
    testProcess().responder->setBehaviour(dropNext);
    form_->Ping1->SetTimeout(300);
    type(form_->Edit10, "1");
    click(form_->Button1);
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return form_->Edit5->Text() == "1"; }, 8s));
    click(form_->Button2);
    EXPECT_EQ(form_->Edit6->Text(), "1");
    EXPECT_EQ(form_->Edit3->Text(), "2");
    EXPECT_GE(CurrentRtt, 20);
    EXPECT_EQ(form_->Edit7->Text(), form_->Edit9->Text());
    EXPECT_EQ(form_->Edit8->Text(), form_->Edit9->Text());
}

TEST_F(MonitorWindowTest, StopWithALookupPendingStillSendsAndCountsItsEcho) {
    type(form_->Edit1, "slow.test");
    type(form_->Edit10, "1");
    click(form_->Button1);
    ASSERT_TRUE(testProcess().names->waitForQuery("slow.test", 5s) ||
                testsupport::RunEventsUntil(
                    [] { return testProcess().names->queryCount("slow.test") > 0; }, 5s));
    click(form_->Button2);
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return form_->Edit5->Text() == "1"; }, 5s));
    EXPECT_EQ(form_->Edit3->Text(), "1");
}

TEST_F(MonitorWindowTest, ClosingWithALookupPendingTouchesNoDestroyedControl) {
    type(form_->Edit1, "slow.test");
    type(form_->Edit10, "1");
    click(form_->Button1);
    ASSERT_TRUE(testsupport::RunEventsUntil(
        [] { return testProcess().names->queryCount("slow.test") > 0; }, 5s));
    delete form_; // the pending lookup is cancelled as the window goes
    form_ = nullptr;
    testsupport::RunEventsUntil([] { return false; }, 2000ms); // past the answer's delay
}

// The window as it runs where datagram ICMP sockets are refused and the program may open raw
// ones (as root, or with the capability): its echo library falls back on a raw socket, which
// sees every ICMP message of the host.
class MonitorOnRawSocketTest : public MonitorWindowTest {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(testProcess().whyNot);
        datagramRefused_ = true;
        REQUIRE_OR_SKIP(testnet::closeDatagramPing());
        ASSERT_FALSE(testnet::datagramPingAllowed());
        MonitorWindowTest::SetUp(); // the window's engine opens its echo handle now
    }
    void TearDown() override {
        MonitorWindowTest::TearDown();
        if (datagramRefused_) {
            EXPECT_TRUE(testnet::allowDatagramPing(true));
        }
    }
    bool datagramRefused_ = false;
};

// Another pinger sends 1400-byte echoes 100 times a second while the window pings at its
// default period of 3 s: no echo may be counted lost.
TEST_F(MonitorOnRawSocketTest, NoEchoIsCountedLostUnderAnotherPingersTraffic) {
    testnet::BackgroundPinger pinger({.destination = inet_addr("127.0.0.1")});
    ASSERT_TRUE(pinger.waitForReplies(1, 2s));
    ASSERT_EQ(form_->Edit10->Text(), "3");
    click(form_->Button1);
    constexpr int kEchoes = 4;
    ASSERT_TRUE(testsupport::RunEventsUntil([] { return TakenCount + LostCount >= kEchoes; }, 25s));
    click(form_->Button2);
    EXPECT_EQ(LostCount, 0);
    EXPECT_EQ(TakenCount, kEchoes);
    EXPECT_EQ(form_->Edit6->Text(), "0");
    EXPECT_GE(pinger.answered(), 300u) << "the other pinger's traffic was real";
}

} // namespace
