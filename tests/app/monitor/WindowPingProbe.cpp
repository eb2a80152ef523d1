// The monitor's window in a process of its own, pinging loopback every second as if "Ping"
// had been pressed; it says "answered" once two echoes are, and runs until it is ended. The
// privilege tests run a copy of it as an unprivileged user and look at its capabilities.
#include <QTimer>

#include <cstdio>

#include "Forms.hpp"
#include "Ping2_ZUX_200710_v02p.h"

int main(int argc, char** argv) {
    TApplication::Startup(argc, argv);
    try {
        Application->Initialize();
        Application->CreateForm<TForm1>(&Form1);
    } catch (...) {
        // No box: nobody is there to close it.
        std::printf("the window could not be created\n");
        return 2;
    }
    Form1->Edit10->SetText("1");
    Form1->Button1Click(Form1->Button1);
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [] {
        if (TakenCount >= 2) {
            std::printf("answered %d\n", TakenCount);
            std::fflush(stdout);
        }
    });
    watcher.start(200);
    Application->Run();
    return 0;
}
