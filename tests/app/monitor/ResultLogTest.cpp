// The result log through the real window: real files in a folder of the test's own.
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "MonitorTesting.h"
#include "Ping2_ZUX_200710_v02p.h"
#include "PrivateNetwork.h"
#include "TempFolder.h"
#include "VclQt.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> logLines(const fs::path& file) {
    std::vector<std::string> lines;
    const std::string text = contentOf(file);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

class ResultLogTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(testProcess().whyNot);
        testProcess().responder->setBehaviour({});
        folder_.emplace("pm-log");
        form_ = new TForm1(Application);
        form_->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(QtWidgetOf(form_)));
        form_->Edit10->SetText("1");
    }
    void TearDown() override {
        delete form_;
        folder_.reset();
    }

    void start() { QTest::mouseClick(QtWidgetOf(form_->Button1), Qt::LeftButton); }
    void stop() { QTest::mouseClick(QtWidgetOf(form_->Button2), Qt::LeftButton); }
    bool waitForSent(const char* count) {
        return testsupport::RunEventsUntil([&] { return form_->Edit3->Text() == count; }, 6s);
    }
    // Runs until the tick after the present one has written.
    void waitTicks(int ticks) {
        testsupport::RunEventsUntil([] { return false; }, ticks * 1000ms + 300ms);
    }

    std::optional<testsupport::TempFolder> folder_;
    TForm1* form_ = nullptr;
};

TEST_F(ResultLogTest, MissingFileIsCreatedThenAppendedToLineByLine) {
    const fs::path log = folder_->path() / "log.txt";
    form_->Edit4->SetText(log.string());
    start();
    ASSERT_TRUE(waitForSent("2"));
    stop();
    const auto lines = logLines(log);
    ASSERT_EQ(lines.size(), 2u); // the window's initial line never reaches the file
    EXPECT_EQ(lines[0].substr(0, 2), "1;");
    EXPECT_EQ(lines[1].substr(0, 2), "2;");
    EXPECT_EQ(lines[1], form_->RichEdit1->Lines().Strings(0));
}

TEST_F(ResultLogTest, ExistingContentIsKeptAndAFileDeletedBetweenTicksIsMadeAnew) {
    const fs::path log = folder_->path() / "log.txt";
    std::ofstream(log, std::ios::binary) << "earlier\r\n";
    form_->Edit4->SetText(log.string());
    start();
    ASSERT_TRUE(waitForSent("1"));
    const auto first = logLines(log);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "earlier");
    fs::remove(log);
    ASSERT_TRUE(waitForSent("2"));
    stop();
    const auto again = logLines(log);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].substr(0, 2), "2;");
}

TEST_F(ResultLogTest, LostEchoAddsNothing) {
    testnet::Behaviour silent;
    silent.dropPattern = {true};
    testProcess().responder->setBehaviour(silent);
    form_->Ping1->SetTimeout(200);
    const fs::path log = folder_->path() / "log.txt";
    form_->Edit4->SetText(log.string());
    start();
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return form_->Edit6->Text() == "1"; }, 6s));
    stop();
    EXPECT_EQ(contentOf(log), ""); // opened (so created), nothing written
}

TEST_F(ResultLogTest, NameIsCutToEightyCharactersAndANewNameTakesTheNextTick) {
    const std::string stem = (folder_->path() / "").string();
    ASSERT_LT(stem.size(), 60u);
    // Letters of two bytes each: the cut counts characters.
    std::string name = stem;
    while (name.size() < 200)
        name += "ж";
    form_->Edit4->SetText(name);
    start();
    ASSERT_TRUE(waitForSent("1"));
    std::string expected = stem;
    for (std::size_t characters = stem.size(); characters < 80; ++characters)
        expected += "ж";
    EXPECT_EQ(logLines(expected).size(), 1u);

    const fs::path other = folder_->path() / "other.txt";
    form_->Edit4->SetText(other.string());
    ASSERT_TRUE(waitForSent("2"));
    stop();
    EXPECT_EQ(logLines(expected).size(), 1u); // left untouched
    EXPECT_EQ(logLines(other).size(), 1u);
}

// A FIFO without a reader among them: the tick must not wait for one.
TEST_F(ResultLogTest, NamesThatCanBeNeitherOpenedNorCreatedShowTheBoxAndNothingElse) {
    fs::create_directories(folder_->path() / "a-folder");
    ASSERT_EQ(::mkfifo((folder_->path() / "fifo").c_str(), 0600), 0) << strerror(errno);
    const std::string names[] = {"", (folder_->path() / "no-such-folder" / "log.txt").string(),
                                 (folder_->path() / "a-folder").string(),
                                 (folder_->path() / "fifo").string()};
    for (const std::string& name : names) {
        BoxWatcher boxes;
        form_->Edit4->SetText(name);
        start();
        ASSERT_TRUE(testsupport::RunEventsUntil([&] { return boxes.texts.size() >= 2; }, 8s))
            << name;
        stop();
        testsupport::RunEventsUntil([&] { return openBoxes().empty(); }, 2s);
        EXPECT_EQ(boxes.texts[0], "Ошибка создания файла ") << name;
        EXPECT_EQ(boxes.mostOpen, 1u) << name;
        // The tick did nothing else: the pane was not cleared, no lookup or echo happened.
        EXPECT_EQ(form_->RichEdit1->Lines().Count(), 1);
        EXPECT_EQ(form_->Edit3->Text(), "0"); // only "Ping" reset it
    }
    EXPECT_TRUE(fs::is_directory(folder_->path() / "a-folder"));
    EXPECT_TRUE(fs::is_empty(folder_->path() / "a-folder"));
    EXPECT_FALSE(fs::exists(folder_->path() / "no-such-folder"));
}

std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// A read-only file and a missing file in a read-only folder: a small file system of the
// test's own, remounted read-only (the test process has a mount namespace of its own, and as
// root it could write past permission bits). The box at each tick, and the log keeps what it
// held: a file that cannot be appended to is never created anew.
TEST_F(ResultLogTest, ReadOnlyFileAndFolderShowTheBoxAndKeepTheLog) {
    const fs::path readOnly = folder_->path() / "read-only";
    fs::create_directories(readOnly);
    ASSERT_EQ(::mount("tmpfs", readOnly.c_str(), "tmpfs", 0, "size=64k"), 0) << strerror(errno);
    std::ofstream(readOnly / "log.txt", std::ios::binary) << "kept\r\n";
    ASSERT_EQ(::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    for (const fs::path& name : {readOnly / "log.txt", readOnly / "missing.txt"}) {
        BoxWatcher boxes;
        form_->Edit4->SetText(name.string());
        start();
        ASSERT_TRUE(testsupport::RunEventsUntil([&] { return boxes.texts.size() >= 2; }, 8s))
            << name;
        stop();
        testsupport::RunEventsUntil([&] { return openBoxes().empty(); }, 2s);
        EXPECT_EQ(boxes.texts[0], "Ошибка создания файла ") << name;
        EXPECT_EQ(boxes.mostOpen, 1u);
    }
    EXPECT_EQ(contentOf(readOnly / "log.txt"), "kept\r\n");
    EXPECT_FALSE(fs::exists(readOnly / "missing.txt"));
    ::umount(readOnly.c_str());
}

TEST_F(ResultLogTest, TickEndedByAnErrorLeavesNoFileOpen) {
    BoxWatcher boxes;
    const std::size_t before = openDescriptors();
    form_->Edit4->SetText((folder_->path() / "log.txt").string());
    form_->Edit2->SetText("no number");
    start();
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return boxes.texts.size() >= 2; }, 8s));
    stop();
    testsupport::RunEventsUntil([&] { return openBoxes().empty(); }, 2s);
    EXPECT_EQ(boxes.texts[0], "'no number' is not a valid integer value.");
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(contentOf(folder_->path() / "log.txt"), ""); // opened, nothing written
}

TEST_F(ResultLogTest, FailedWriteIsReportedAndTheNextTickStartsAfresh) {
    BoxWatcher boxes;
    form_->Edit4->SetText("/dev/full");
    start();
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return boxes.texts.size() >= 2; }, 8s));
    stop();
    EXPECT_EQ(boxes.texts[0], "I/O error 112.");
    EXPECT_EQ(boxes.texts[1], "I/O error 112."); // the next tick went through again
    EXPECT_EQ(boxes.mostOpen, 1u);
}

TEST_F(ResultLogTest, HostNameResultsReachTheLogEachOnceInOrder) {
    const fs::path log = folder_->path() / "log.txt";
    form_->Edit4->SetText(log.string());
    form_->Edit1->SetText("echo.test");
    start();
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return form_->Edit5->Text() == "3"; }, 8s));
    stop();
    testsupport::RunEventsUntil([] { return false; }, 300ms);
    const auto lines = logLines(log);
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i].substr(0, 2), std::to_string(i + 1) + ";") << lines[i];
}

// The tick's box is open when a host name's lookup of the tick before completes: its line
// finds the log failing too, and opens no second box.
TEST_F(ResultLogTest, ALookupCompletingWhileTheBoxIsOpenOpensNoSecondBox) {
    const fs::path log = folder_->path() / "log.txt";
    form_->Edit4->SetText(log.string());
    form_->Edit1->SetText("slow.test"); // answered 1.5 s after the tick that asks
    start();
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return fs::exists(log); },
                                            3s)); // the first tick's lookup
    form_->Edit4->SetText((folder_->path() / "no-such-folder" / "log.txt").string());
    BoxWatcher boxes(2500ms); // the next tick's box stays open past the lookup's answer
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return !boxes.texts.empty(); }, 8s));
    stop();
    testsupport::RunEventsUntil([&] { return openBoxes().empty(); }, 3s);
    EXPECT_EQ(form_->Edit5->Text(), "1"); // answered while the box was open
    EXPECT_EQ(boxes.mostOpen, 1u);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Ошибка создания файла "});
}

} // namespace
