// The planted DLLs' test's control: loads each DLL named on its command line by name, with the
// system's default search, as a program that does not restrict it would; prints each result.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const HMODULE module = LoadLibraryA(argv[i]);
        std::printf("%s: %s (error %lu)\n", argv[i], module != nullptr ? "loaded" : "not loaded",
                    module != nullptr ? 0ul : GetLastError());
    }
    return 0;
}
