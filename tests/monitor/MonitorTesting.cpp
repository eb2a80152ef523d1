/*
 * Sets up the network, name server and echo responder that the tests share, and turns the Qt event
 * loop for them. Preparation stops at the first failure and leaves its reason in whyNot, so the
 * servers are created only once the network is in place.
 */
#include "MonitorTesting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "PrivateNetwork.h"
#include "PrivateResolver.h"

TestProcess& testProcess() {
    static TestProcess process;
    return process;
}

void prepareTestProcess() {
    TestProcess& process = testProcess();
    process.whyNot = testnet::enterPrivateNetwork();
    if (process.whyNot.empty())
        process.whyNot = testnet::usePrivateResolver();
    if (!process.whyNot.empty())
        return;
    if (!testnet::allowDatagramPing(true) || !testnet::setKernelEcho(false)) {
        process.whyNot = "cannot set the namespace's ICMP settings";
        return;
    }
    process.names.emplace(testnet::SlowNameServer::Options{
        .addresses = {{"echo.test", {"127.0.0.1"}}, {"slow.test", {"127.0.0.1"}}},
        .delays = {{"slow.test", std::chrono::milliseconds(1500)}},
    });
    process.responder.emplace();
}

bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    QTimer wakeUp; // so that waiting for events never outlasts the check
    wakeUp.start(10);
    while (!done()) {
        // done() is asked before the clock, so even a zero timeout checks it once.
        if (clock.elapsed() >= timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
