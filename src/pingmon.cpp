// The program: initialise the application, create its window, run the message loop.
#include "Forms.hpp"
#include "Ping2_ZUX_200710_v02p.h"

int main(int argc, char** argv) {
    TApplication::Startup(argc, argv);
    try {
        Application->Initialize();
        Application->CreateForm<TForm1>(&Form1);
        Application->Run();
    } catch (...) {
        return Application->ShowStartupError(std::current_exception());
    }
    return 0;
}
