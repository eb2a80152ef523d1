/*
 * Builds the environment the window's tests run in and reads back what happened there.
 * prepareTestProcess() fills the one shared TestProcess, and the sound readers and tests then work
 * from it. BoxWatcher polls openBoxes() from a timer, so it acts only while an event loop runs.
 */
#include "MonitorTesting.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "PrivateNetwork.h"
#include "PrivateResolver.h"

TestProcess& testProcess() {
    static TestProcess process;
    return process;
}

namespace {

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

std::vector<std::uint8_t> playedSound() {
    return fileBytes(testProcess().played);
}

std::vector<std::uint8_t> alarmSound() {
    // Beside the program; its data follows the 44-byte header.
    auto bytes =
        fileBytes(std::filesystem::canonical("/proc/self/exe").parent_path() / "trevoga.wav");
    // A file of 44 bytes or fewer gives no samples, so callers check for empty before searching:
    // an empty pattern would match anywhere.
    return bytes.size() > 44 ? std::vector<std::uint8_t>(bytes.begin() + 44, bytes.end())
                             : std::vector<std::uint8_t>{};
}

void prepareTestProcess() {
    TestProcess& process = testProcess();
    process.sound.emplace();
    process.played = process.sound->root() / "played.raw";
    process.sound->setDeviceWritingTo(process.played);
    const std::vector<std::int16_t> beep(kBeepSamples, kBeepSample);
    process.sound->addThemeSound("bell", beep);
    process.sound->enter();
    process.whyNot = testnet::enterPrivateNetwork();
    if (process.whyNot.empty())
        process.whyNot = testnet::usePrivateResolver();
    // names and responder stay unset here; tests must check whyNot before dereferencing them.
    if (!process.whyNot.empty())
        return;
    if (!testnet::allowDatagramPing(true) || !testnet::setKernelEcho(false)) {
        process.whyNot = "cannot set the namespace's ICMP settings";
        return;
    }
    // With a 1 s ping period, slow.test's 1500 ms delay leaves time to stop or close the window
    // while its lookup is pending.
    process.names.emplace(testnet::SlowNameServer::Options{
        .addresses = {{"echo.test", {"127.0.0.1"}}, {"slow.test", {"127.0.0.1"}}},
        .delays = {{"slow.test", std::chrono::milliseconds(1500)}},
    });
    process.responder.emplace();
}

std::vector<QMessageBox*> openBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.push_back(box);
    return boxes;
}

BoxWatcher::BoxWatcher(std::chrono::milliseconds period) {
    QObject::connect(&timer, &QTimer::timeout, [this] {
        const auto boxes = openBoxes();
        // Counted before the loop below closes them.
        mostOpen = std::max(mostOpen, boxes.size());
        for (QMessageBox* box : boxes) {
            texts.push_back(box->text().toStdString());
            box->accept();
        }
    });
    timer.start(static_cast<int>(period.count()));
}
