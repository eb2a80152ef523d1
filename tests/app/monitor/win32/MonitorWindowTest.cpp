// The monitor's window on the system's own controls, under Wine: its description as the
// user first sees it, the tab order, and a run of ticks echoing to loopback inside the tests'
// own network namespace, with the system's own echo library.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../BoxNames.h"
#include "Ping2_ZUX_200710_v02p.h"
#include "TempFolder.h"
#include "VclWin32.h"
#include "WineTesting.h"

using namespace std::chrono_literals;

namespace {

// Gives each test a newly built and shown form, which TearDown deletes. The first two tests read
// that form as it stands: its texts, sizes and window style, then the path of the focus. The last
// one drives it through the buttons' OnClick handlers, lets the event loop fire the timer, and
// compares the boxes, the pane and the log file with the shared counters.
class MonitorWindowTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(winetest::display());
        TApplication::Startup(0, nullptr);
        Application->Initialize();
        // These counters outlive a form, so without the reset a test would start from the counts
        // and times an earlier one left.
        SentCount = LostCount = TakenCount = CurrentRtt = MinRtt = MaxRtt = 0;
        form = new TForm1(Application);
        form->Show();
    }
    void TearDown() override { delete form; }

    // Stays null when SetUp ends early; TearDown still runs then, and deleting null does nothing.
    TForm1* form = nullptr;
};

TEST_F(MonitorWindowTest, FreshWindowShowsItsDescription) {
    EXPECT_EQ(form->Caption(), "ping  v02p");
    EXPECT_EQ(form->ClientWidth(), 495);
    EXPECT_EQ(form->ClientHeight(), 165);
    EXPECT_EQ(form->Left(), 421);
    EXPECT_EQ(form->Top(), 411);
    EXPECT_EQ(form->Edit1->Text(), "127.0.0.1");
    EXPECT_EQ(form->Edit2->Text(), "56");
    EXPECT_EQ(form->Edit4->Text(), "log1.txt");
    EXPECT_EQ(form->Edit10->Text(), "3");
    for (TEdit* count : {form->Edit3, form->Edit5, form->Edit6})
        EXPECT_EQ(count->Text(), "0");
    for (TEdit* rtt : {form->Edit7, form->Edit8, form->Edit9})
        EXPECT_EQ(rtt->Text(), "000");
    ASSERT_EQ(form->RichEdit1->Lines().Count(), 1);
    EXPECT_EQ(form->RichEdit1->Lines().Strings(0), "Место вывода результатов ");
    EXPECT_EQ(form->Label7->Parent(), form->Panel1);
    EXPECT_EQ(form->Label2->Width(), 66) << "\"Package Size\" in its designed width";
    EXPECT_EQ(form->Edit2->Height(), 21);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_TRUE(form->Edit1->Focused());
    const auto style = GetWindowLongPtrW(VclInternals::Of(*form).window.Get(), GWL_STYLE);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_NE(style & WS_MAXIMIZEBOX, 0);
}

TEST_F(MonitorWindowTest, TabVisitsTheFieldsInTheDesignsOrderAndSkipsThePanel) {
    // Edit1 holds the focus at the start, so it comes last: thirteen steps close the circle.
    const std::vector<TWinControl*> expected = {
        form->Edit2, form->RichEdit1, form->Button1, form->Edit3, form->Edit4,
        form->Edit5, form->Edit6,     form->Button2, form->Edit7, form->Edit8,
        form->Edit9, form->Edit10,    form->Edit1};
    ASSERT_TRUE(form->Edit1->Focused());
    for (TWinControl* next : expected) {
        ASSERT_TRUE(MoveFocus(GetFocus(), false));
        EXPECT_TRUE(next->Focused()) << next->Name();
    }
}

// The system's accessibility layer names a classic edit box by the static text just before
// it among its siblings, windows counted from the topmost down. Each box with a caption of
// its own beside it has that caption there; the round-trip boxes, whose one heading inside
// the panel is no sibling of theirs, and the pane, which has no caption, have a hidden one.
TEST_F(MonitorWindowTest, EachBoxHasItsNameInTheStaticTextJustBeforeIt) {
    const auto staticTextBefore = [](TControl* box) -> std::string {
        HWND before = GetWindow(HwndOf(*box), GW_HWNDPREV);
        wchar_t className[32] = {};
        if (before == nullptr || GetClassNameW(before, className, 32) == 0 ||
            lstrcmpiW(className, L"Static") != 0)
            return "(no static text)";
        return WindowTextUtf8(before) + (IsWindowVisible(before) ? "" : " (hidden)");
    };
    const std::vector<TControl*> hidden = {form->Edit7, form->Edit8, form->Edit9, form->RichEdit1};
    for (const NamedControl& box : BoxNames(*form)) {
        const bool isHidden = std::find(hidden.begin(), hidden.end(), box.control) != hidden.end();
        EXPECT_EQ(staticTextBefore(box.control),
                  box.name + std::string(isHidden ? " (hidden)" : ""))
            << box.control->Name();
    }
}

// What a screen reader reads through the system's accessibility layer (oleacc, as a client
// asks it): each edit box by the static text before it (the layer looks back past other
// boxes, so without the hidden ones the round-trip boxes took "Ping delay S"), the buttons and
// the window by their texts. Wine's layer names the rich edit pane by the text it holds, as
// any window it serves as no edit box, so the pane is left out here.
TEST_F(MonitorWindowTest, AScreenReaderReadsEachBoxByItsCaption) {
    std::vector<NamedControl> cases = BoxNames(*form);
    std::erase_if(cases, [&](const NamedControl& c) { return c.control == form->RichEdit1; });
    cases.insert(cases.end(),
                 {{form->Button1, "Ping"}, {form->Button2, "Stop"}, {form, "ping  v02p"}});
    for (const auto& c : cases)
        EXPECT_EQ(winetest::accessibleName(HwndOf(*c.control)), c.name) << c.control->Name();
}

TEST_F(MonitorWindowTest, TicksEchoToLoopbackAndLogTheirLines) {
    REQUIRE_OR_SKIP(winetest::privateNetwork());
    const testsupport::TempFolder folder("monitor-log");
    const std::filesystem::path log = folder.path() / "log.txt";
    form->Edit4->SetText(log.string());
    form->Edit10->SetText("1");
    form->Button1->OnClick(form->Button1);
    ASSERT_TRUE(form->Timer1->Enabled());
    // The timer fires only while events run. More than two echoes may be in by the time the wait
    // ends, so the boxes are compared with the counters, not with 2.
    ASSERT_TRUE(testsupport::RunEventsUntil([] { return TakenCount >= 2; }, 15s));
    EXPECT_EQ(form->Edit3->Text(), std::to_string(SentCount));
    EXPECT_EQ(form->Edit5->Text(), std::to_string(TakenCount));
    EXPECT_EQ(form->Edit6->Text(), "0");
    // Still one line after at least two ticks: a new result replaces the one before it in the
    // pane, while the log gathers them.
    ASSERT_EQ(form->RichEdit1->Lines().Count(), 1);
    const std::regex resultLine(R"(\d+;\d+:\d+:\d+;127\.0\.0\.1;\d+)");
    EXPECT_TRUE(std::regex_match(form->RichEdit1->Lines().Strings(0), resultLine))
        << form->RichEdit1->Lines().Strings(0);
    form->Button2->OnClick(form->Button2);
    EXPECT_FALSE(form->Timer1->Enabled());

    // Binary, as text mode would turn CR LF into LF on reading and hide the line ends checked
    // below.
    std::ifstream file(log, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    file.close();
    EXPECT_NE(bytes.find("1;"), std::string::npos) << bytes;
    // A CR LF written through a text-mode stream would come out as CR CR LF.
    EXPECT_EQ(bytes.find("\r\r"), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

} // namespace
