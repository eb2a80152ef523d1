// Loads the module named by its argument and prints the module's tag, or "error <code>" when
// it does not load.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
        return 2;
    }
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr) {
        std::printf("error %u\n", static_cast<unsigned>(GetLastError()));
        return 0;
    }
    // Through void(*)(), the one function type a cast between function types may pass silently.
    auto moduleTag = reinterpret_cast<const char* (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "ModuleTag")));
    if (moduleTag == nullptr) {
        std::printf("no tag, error %u\n", static_cast<unsigned>(GetLastError()));
    } else {
        std::printf("%s\n", moduleTag());
    }
    FreeLibrary(module);
    return 0;
}
