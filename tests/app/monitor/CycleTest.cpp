// The monitor's cycle as a user runs it, on both systems: "Ping" clicked, the timer's ticks,
// "Ping" clicked again, through the real window and its handlers. The echo library beside the
// test is the tests' fake: each echo gets the round-trip time the row gives it, or no reply,
// so every figure the window shows is known exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CycleTesting.h"
#include "FakeIcmpModule.h"
#include "Ping2_ZUX_200710_v02p.h"
#include "Requirement.h"
#include "SysUtils.hpp"
#include "TempFolder.h"

namespace {

// What a row does next.
struct Step {
    enum class Kind {
        Reply,     // a tick whose echo is answered after `value` ms
        Lost,      // a tick whose echo gets no reply
        PingAgain, // "Ping" clicked again
        SentSoFar, // the run has sent `value` echoes already, as after years of ticks
    } kind;
    std::uint32_t value = 0;
};
Step Reply(std::uint32_t milliseconds) {
    return {Step::Kind::Reply, milliseconds};
}
const Step Lost{Step::Kind::Lost};
const Step PingAgain{Step::Kind::PingAgain};
Step SentSoFar(std::uint32_t echoes) {
    return {Step::Kind::SentSoFar, echoes};
}

// The six read-outs after a step: Sent, Taken, Lost, Min, Max, Current.
struct Shown {
    const char* sent;
    const char* taken;
    const char* lost;
    const char* min;
    const char* max;
    const char* current;
};

struct Row {
    const char* name;
    const char* address;
    std::vector<std::pair<Step, Shown>> steps;
    bool linesPass40 = false; // whether its reply lines are longer than 40 before the cut
};
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// Each row starts as the program does: all figures 0, the read-outs showing their initial
// texts ("0", and "000" for the round-trip times), and "Ping" clicked once.
// clang-format off
const Row kRows[] = {
    {"RepliesOf30Then10Then50Ms", "127.0.0.1", {
        {Reply(30), {"1", "1", "0", "30", "30", "30"}},
        {Reply(10), {"2", "2", "0", "10", "30", "10"}},
        {Reply(50), {"3", "3", "0", "10", "50", "50"}},
        {Reply(10), {"4", "4", "0", "10", "50", "10"}}, // equal to Min: nothing moves
        {Reply(50), {"5", "5", "0", "10", "50", "50"}}, // equal to Max
    }},
    {"TwoLossesInARowBetweenReplies", "127.0.0.1", {
        {Reply(20), {"1", "1", "0", "20", "20", "20"}},
        {Lost,      {"2", "1", "1", "20", "20", "20"}},
        {Lost,      {"3", "1", "2", "20", "20", "20"}},
        {Reply(40), {"4", "2", "2", "20", "40", "40"}},
        {Lost,      {"5", "2", "3", "20", "40", "40"}},
    }},
    // A new run resets the counts; the round-trip figures stay until its first reply seeds
    // them.
    {"AReplyThenPingAgain", "127.0.0.1", {
        {Reply(30), {"1", "1", "0", "30", "30", "30"}},
        {Lost,      {"2", "1", "1", "30", "30", "30"}},
        {PingAgain, {"0", "0", "0", "30", "30", "30"}},
        {Reply(50), {"1", "1", "0", "50", "50", "50"}},
        {Reply(40), {"2", "2", "0", "40", "50", "40"}},
    }},
    // The run's first reply seeds Min and Max, whichever echo it answers.
    {"FirstEchoLost", "127.0.0.1", {
        {Lost,      {"1", "0", "1", "000", "000", "000"}},
        {Reply(30), {"2", "1", "1", "30", "30", "30"}},
        {Reply(20), {"3", "2", "1", "20", "30", "20"}},
        {Reply(40), {"4", "3", "1", "20", "40", "40"}},
    }},
    {"SecondRunsFirstEchoLost", "127.0.0.1", {
        {Reply(10), {"1", "1", "0", "10", "10", "10"}},
        {Reply(60), {"2", "2", "0", "10", "60", "60"}},
        {PingAgain, {"0", "0", "0", "10", "60", "60"}},
        {Lost,      {"1", "0", "1", "10", "60", "60"}},
        {Lost,      {"2", "0", "2", "10", "60", "60"}},
        {Reply(30), {"3", "1", "2", "30", "30", "30"}},
        {Reply(35), {"4", "2", "2", "30", "35", "35"}},
    }},
    // The longest address and ten-digit counts and times pass 40 characters whatever the
    // tick's time; the line keeps its first 40. The time is unsigned in the line and signed in
    // the figures.
    {"ALineLongerThan40Characters", "127.255.255.254", {
        {SentSoFar(999999999), {"0",         "0", "0", "000", "000", "000"}},
        {Reply(2147483647), {"1000000000", "1", "0", "2147483647", "2147483647", "2147483647"}},
        {Reply(4294967295), {"1000000001", "2", "0", "-1", "2147483647", "-1"}},
    }, true},
};
// clang-format on

std::vector<String> PaneLines(TForm1& form) {
    std::vector<String> lines;
    for (int i = 0; i < form.RichEdit1->Lines().Count(); ++i)
        lines.push_back(form.RichEdit1->Lines().Strings(i));
    return lines;
}

// The log's lines, each ended by CR LF.
std::vector<std::string> LogLines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

class CycleTest : public testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(cycletest::PrepareApplication());
        // The figures as at program start.
        SentCount = LostCount = TakenCount = CurrentRtt = MinRtt = MaxRtt = 0;
        form_ = new TForm1(Application);
        ASSERT_TRUE(cycletest::ShowOnScreen(*form_));
        // The engine has loaded the fake already; this is its state.
        echoLibrary_ = LoadLibraryA("icmp.dll");
        ASSERT_NE(echoLibrary_, nullptr);
        const auto state = reinterpret_cast<FakeIcmpStateProc>(
            reinterpret_cast<void (*)()>(GetProcAddress(echoLibrary_, "FakeIcmpState")));
        ASSERT_NE(state, nullptr) << "the echo library beside the test is not the fake";
        fake_ = state();
        *fake_ = FakeIcmpState{};
    }
    void TearDown() override {
        delete form_;
        if (echoLibrary_ != nullptr)
            FreeLibrary(echoLibrary_);
    }

    // One tick, its echo answered as the fake was told.
    void Tick() { form_->Timer1->OnTimer(form_->Timer1); }

    testsupport::TempFolder folder_{"cycle"};
    TForm1* form_ = nullptr;
    HMODULE echoLibrary_ = nullptr;
    FakeIcmpState* fake_ = nullptr;
};

TEST_P(CycleTest, FiguresLinesAndLogFollowTheEchoes) {
    const Row& row = GetParam();
    const std::string log = folder_ / "log.txt";
    form_->Edit1->SetText(row.address);
    form_->Edit4->SetText(log);
    // The timer's own ticks would come an hour on: the test gives them.
    form_->Edit10->SetText("3600");
    cycletest::Click(*form_->Button1);
    ASSERT_TRUE(form_->Timer1->Enabled());

    std::vector<String> logged;
    std::size_t echoes = 0;
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
        const auto& [step, shown] = row.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const std::vector<String> paneBefore = PaneLines(*form_);
        std::optional<String> line;
        switch (step.kind) {
        case Step::Kind::Reply: {
            fake_->result = 1;
            fake_->lastError = 0;
            fake_->record = {};
            fake_->record.Status = IP_SUCCESS;
            fake_->record.RoundTripTime = step.value;
            Tick();
            ++echoes;
            // Sent count; the tick's hour:minute:second; the address; the round-trip time.
            const String full = String(shown.sent) + ";" + IntToStr(TickHour) + ":" +
                                IntToStr(TickMinute) + ":" + IntToStr(TickSecond) + ";" +
                                row.address + ";" + std::to_string(step.value);
            EXPECT_EQ(full.size() > 40, row.linesPass40) << full;
            line = full.substr(0, 40);
            break;
        }
        case Step::Kind::Lost:
            fake_->result = 0;
            fake_->lastError = IP_REQ_TIMED_OUT;
            Tick();
            ++echoes;
            break;
        case Step::Kind::PingAgain:
            cycletest::Click(*form_->Button1);
            break;
        case Step::Kind::SentSoFar:
            SentCount = static_cast<int>(step.value); // its box shows it from the next echo
            break;
        }
        EXPECT_EQ(fake_->calls.size(), echoes);
        EXPECT_EQ(form_->Edit3->Text(), shown.sent);
        EXPECT_EQ(form_->Edit5->Text(), shown.taken);
        EXPECT_EQ(form_->Edit6->Text(), shown.lost);
        EXPECT_EQ(form_->Edit7->Text(), shown.min);
        EXPECT_EQ(form_->Edit8->Text(), shown.max);
        EXPECT_EQ(form_->Edit9->Text(), shown.current);
        // A tick clears the pane and adds its reply's line, or none for a lost echo; a click
        // leaves the pane as it was.
        if (step.kind == Step::Kind::Reply) {
            EXPECT_EQ(PaneLines(*form_), std::vector<String>{*line});
            EXPECT_EQ(ReplyLine, *line);
            logged.push_back(*line);
        } else if (step.kind == Step::Kind::Lost) {
            EXPECT_EQ(PaneLines(*form_), std::vector<String>{});
        } else {
            EXPECT_EQ(PaneLines(*form_), paneBefore);
        }
    }
    cycletest::Click(*form_->Button2);
    EXPECT_FALSE(form_->Timer1->Enabled());
    EXPECT_EQ(LogLines(log), logged);
}

// "Ping" with each period: the interval it gives the timer, or the conversion error of a
// period that is no number, which leaves a running cycle at its period. The interval is the
// period's milliseconds in 32 bits: a period they do not fit, or a negative one, would wrap.
TEST_F(CycleTest, PingTakesThePeriodsWhoseMillisecondsFitAndRefusesTheOthers) {
    const struct {
        const char* period;
        std::optional<unsigned> interval; // nothing: refused
    } cases[] = {
        {"0", 0u},
        {"3", 3000u},
        {"4294967", 4294967000u}, // the longest, 49.7 days
        {"4294968", std::nullopt},
        {"115964117", std::nullopt}, // would wrap to 8 ms
        {"2147483647", std::nullopt},
        {"-1", std::nullopt}, // would wrap to 49.7 days
        {"-2147483648", std::nullopt},
        {"x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        form_->Edit10->SetText("5");
        form_->Button1Click(form_->Button1);
        ASSERT_EQ(form_->Timer1->Interval(), 5000u);
        SentCount = 7;
        form_->Edit10->SetText(c.period);
        if (c.interval) {
            form_->Button1Click(form_->Button1);
            EXPECT_EQ(form_->Timer1->Interval(), *c.interval);
        } else {
            try {
                form_->Button1Click(form_->Button1);
                ADD_FAILURE() << "the period was taken";
            } catch (const EConvertError& error) {
                EXPECT_EQ(error.Message(),
                          String("'") + c.period + "' is not a valid integer value");
            }
            EXPECT_EQ(form_->Timer1->Interval(), 5000u);
        }
        // The counts are reset either way; the cycle runs on.
        EXPECT_EQ(form_->Edit3->Text(), "0");
        EXPECT_TRUE(form_->Timer1->Enabled());
        form_->Button2Click(form_->Button2);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CycleTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
