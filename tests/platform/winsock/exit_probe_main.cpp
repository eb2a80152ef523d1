// Starts a lookup of the name in argv[1] and, after a line on its standard input, returns from
// main while the lookup is still inside the resolver: with argv[2] "cleanup" after the last
// WSACleanup, else without one. Prints "started" once the lookup is under way, and "error N"
// when it cannot start it.
#include <winsock.h>

#include "CompletionWindow.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s NAME cleanup|no-cleanup\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    WSADATA data{};
    if (const int error = WSAStartup(MAKEWORD(1, 1), &data); error != 0) {
        std::printf("error %d\n", error);
        return 1;
    }
    CompletionWindow window;
    static char buffer[MAXGETHOSTSTRUCT];
    if (WSAAsyncGetHostByName(window.handle(), lookupDoneMessage, argv[1], buffer, sizeof buffer) ==
        nullptr) {
        std::printf("error %d\n", WSAGetLastError());
        return 1;
    }
    std::printf("started\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    if (std::string(argv[2]) == "cleanup" && WSACleanup() != 0) {
        std::printf("error %d\n", WSAGetLastError());
        return 1;
    }
    return 0;
}
