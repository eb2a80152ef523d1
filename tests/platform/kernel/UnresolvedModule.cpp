// A module whose loading fails: it calls a function that no library defines, and modules are
// bound in full when loaded.
extern "C" int FunctionNothingDefines();

extern "C" __attribute__((visibility("default"))) int CallsTheMissingFunction() {
    return FunctionNothingDefines();
}
