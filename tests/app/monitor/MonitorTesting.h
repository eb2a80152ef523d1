// What the window's tests share: a process of their own (network, resolver, responder), made
// before the application object exists, and ways to drive the live window.
#pragma once

#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EchoResponder.h"
#include "EventLoopTesting.h"
#include "SlowNameServer.h"
#include "SoundSandbox.h"

struct TestProcess {
    std::string whyNot; // empty when the process has its network
    std::optional<sound_test::SoundSandbox> sound;
    std::filesystem::path played; // what the sound device received
    std::optional<testnet::SlowNameServer> names;
    std::optional<testnet::EchoResponder> responder;
};

// Called by main() before anything else: a private network with datagram ICMP sockets
// allowed and the kernel's own echo off, a resolver asking the tests' name server, and a sound
// device writing what it plays to a file, with a theme whose beep is kBeepSamples.
void prepareTestProcess();
inline constexpr std::int16_t kBeepSample = 1234;
inline constexpr std::size_t kBeepSamples = 2205;

// The bytes the sound device has received so far.
std::vector<std::uint8_t> playedSound();
// The alarm's samples as the device receives them (the data of trevoga.wav).
std::vector<std::uint8_t> alarmSound();
TestProcess& testProcess();

// The message boxes open now.
std::vector<QMessageBox*> openBoxes();

// Closes each box that opens, at its next look (every `period`), recording its text and the
// most boxes open at once.
struct BoxWatcher {
    explicit BoxWatcher(std::chrono::milliseconds period = std::chrono::milliseconds(300));
    std::vector<std::string> texts;
    std::size_t mostOpen = 0;
    QTimer timer;
};
