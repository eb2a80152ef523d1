// What a screen reader reads of a window, apart from the rest of the tests' helpers: only the
// programs that ask import the accessibility layer's DLLs.
#include <initguid.h> // the accessibility layer's identifiers, defined here

#include <oleacc.h>

#include "WineTesting.h"

namespace winetest {

namespace {

// A client of the accessibility layer is in a COM apartment while it asks.
class ComApartment {
public:
    ComApartment() : entered_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (entered_)
            CoUninitialize();
    }

private:
    const bool entered_;
};

} // namespace

std::string accessibleName(HWND window) {
    const ComApartment apartment;
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&accessible))))
        return "(no accessible object)";
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::string utf8;
    if (SUCCEEDED(accessible->get_accName(self, &name)) && name != nullptr) {
        const int length = static_cast<int>(SysStringLen(name));
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, name, length, nullptr, 0, nullptr, nullptr);
        utf8.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, name, length, utf8.data(), bytes, nullptr, nullptr);
    }
    SysFreeString(name);
    accessible->Release();
    return utf8;
}

} // namespace winetest
