// Loads each shared object named on the command line as the program loads its modules
// (dlopen with immediate binding), so a symbol that nothing defines fails here, not at a
// user's first call. Prints the loader's reason for each that fails; exits 1 if any did.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        void* handle = dlopen(argv[i], RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::fprintf(stderr, "%s\n", dlerror());
            ++failures;
            continue;
        }
        dlclose(handle);
    }
    return failures == 0 ? 0 : 1;
}
