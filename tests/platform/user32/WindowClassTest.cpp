// Registering window classes and looking them up.
#include "RecordingWindow.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

LRESULT CALLBACK defaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Classes are never unregistered: each test takes names of its own, also when repeated.
std::string uniqueClassName(const char* stem) {
    // One number runs through all stems: "Twice" may give TwiceWindowClass1 and "Atom" after it
    // AtomWindowClass2.
    static int serial = 0;
    return std::string(stem) + "WindowClass" + std::to_string(++serial);
}

// The record only points to the name, so the caller's string must live, unchanged, until the class
// is registered.
WNDCLASSA classRecord(const char* name, HINSTANCE instance) {
    WNDCLASSA record{};
    // Style and extra bytes are not zero, so a lookup that left them out would differ from the
    // zeroed record it fills.
    record.style = 0x20;
    record.lpfnWndProc = defaultProcedure;
    record.cbWndExtra = sizeof(void*);
    record.hInstance = instance;
    record.lpszMenuName = nullptr;
    record.lpszClassName = name;
    return record;
}

std::string upperCase(std::string name) {
    for (char& letter : name) {
        // The character goes through unsigned char because std::toupper is undefined for negative
        // values other than EOF.
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    }
    return name;
}

std::string lowerCase(std::string name) {
    for (char& letter : name) {
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    }
    return name;
}

// Stands for a second module. The value is only compared as part of a class's identity and need
// not belong to a loaded module.
const auto otherInstance = reinterpret_cast<HINSTANCE>(0x5000);

TEST(WindowClass, RegisteredOncePerNameAndInstanceWhateverTheCase) {
    const std::string name = uniqueClassName("Twice");
    const std::string upperName = upperCase(name);
    const WNDCLASSA record = classRecord(name.c_str(), GetModuleHandleA(nullptr));
    EXPECT_NE(RegisterClassA(&record), 0);

    // The upper-case name has a variable of its own, since the record keeps only a pointer and a
    // temporary string would be gone by the time of registering.
    const WNDCLASSA upperRecord = classRecord(upperName.c_str(), GetModuleHandleA(nullptr));
    for (const WNDCLASSA* again : {&record, &upperRecord}) {
        // Cleared in each round, so that the code of the round before cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(RegisterClassA(again), 0);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_CLASS_ALREADY_EXISTS});
    }

    const WNDCLASSA otherRecord = classRecord(name.c_str(), otherInstance);
    EXPECT_NE(RegisterClassA(&otherRecord), 0) << "another instance has classes of its own";
}

TEST(WindowClass, AtomsDifferPerClass) {
    // The same stem still gives two names, because the number in them moves on with each call.
    const std::string first = uniqueClassName("Atom");
    const std::string second = uniqueClassName("Atom");
    const WNDCLASSA firstRecord = classRecord(first.c_str(), GetModuleHandleA(nullptr));
    const WNDCLASSA secondRecord = classRecord(second.c_str(), GetModuleHandleA(nullptr));
    const ATOM firstAtom = RegisterClassA(&firstRecord);
    const ATOM secondAtom = RegisterClassA(&secondRecord);
    EXPECT_NE(firstAtom, 0);
    EXPECT_NE(secondAtom, 0);
    EXPECT_NE(firstAtom, secondAtom);
}

TEST(WindowClass, InfoIsACopyOfTheRecordUnderAnyCase) {
    std::string name = uniqueClassName("Info");
    const std::string registeredName = name;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA found{};
    // Looked up before it is registered: the failure shows that the later success comes from this
    // test's own registration.
    SetLastError(0);
    EXPECT_EQ(GetClassInfoA(instance, name.c_str(), &found), FALSE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_CLASS_DOES_NOT_EXIST});

    const WNDCLASSA record = classRecord(name.c_str(), instance);
    ASSERT_NE(RegisterClassA(&record), 0);
    // Overwrites the very text that the record points to, at the same length. A class that had
    // kept the pointer would now be named by a row of x's.
    name.assign(name.size(), 'x'); // the caller's text is not what the class keeps

    // Found by a lower-case name, yet the name handed back below must be spelled as it was
    // registered.
    ASSERT_EQ(GetClassInfoA(instance, lowerCase(registeredName).c_str(), &found), TRUE);
    EXPECT_EQ(found.style, record.style);
    EXPECT_EQ(found.lpfnWndProc, record.lpfnWndProc);
    EXPECT_EQ(found.cbWndExtra, record.cbWndExtra);
    EXPECT_EQ(found.hInstance, instance);
    EXPECT_STREQ(found.lpszClassName, registeredName.c_str());

    // The name is right and only the instance differs, so a lookup needs both to match.
    EXPECT_EQ(GetClassInfoA(otherInstance, registeredName.c_str(), &found), FALSE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_CLASS_DOES_NOT_EXIST});
}

TEST(WindowClass, RefusesIncompleteRecords) {
    const std::string name = uniqueClassName("Refused");
    struct RefusedCase {
        const char* what;
        WNDCLASSA record;
    };
    // Each record is valid but for one field, so a refusal can be put down to that field.
    WNDCLASSA noProcedure = classRecord(name.c_str(), GetModuleHandleA(nullptr));
    noProcedure.lpfnWndProc = nullptr;
    WNDCLASSA negativeExtra = classRecord(name.c_str(), GetModuleHandleA(nullptr));
    negativeExtra.cbWndExtra = -8;
    const RefusedCase cases[] = {
        {"no procedure", noProcedure},
        {"negative extra bytes", negativeExtra},
        {"no name", classRecord(nullptr, GetModuleHandleA(nullptr))},
        {"empty name", classRecord("", GetModuleHandleA(nullptr))},
    };
    for (const auto& refused : cases) {
        // Cleared for each case, so each refusal has to set its own code.
        SetLastError(0);
        EXPECT_EQ(RegisterClassA(&refused.record), 0) << refused.what;
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER}) << refused.what;
    }
    EXPECT_EQ(RegisterClassA(nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

    // Two of the refused records carried this valid name, so a class registered in spite of the
    // reported failure would be found here.
    WNDCLASSA found{};
    EXPECT_EQ(GetClassInfoA(GetModuleHandleA(nullptr), name.c_str(), &found), FALSE)
        << "nothing refused was registered";
}

TEST(WindowClass, WindowsNeedTheirClassRegisteredForTheInstance) {
    const std::string name = uniqueClassName("Missing");
    // At first the name is registered for nobody, so creation fails for want of any class.
    SetLastError(0);
    EXPECT_EQ(CreateWindowExA(WS_EX_TOOLWINDOW, name.c_str(), "", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_CANNOT_FIND_WND_CLASS});

    // Now the class exists, but for the other instance. The same call as before must still fail,
    // with the same code.
    const WNDCLASSA record = classRecord(name.c_str(), otherInstance);
    ASSERT_NE(RegisterClassA(&record), 0);
    SetLastError(0);
    EXPECT_EQ(CreateWindowExA(WS_EX_TOOLWINDOW, name.c_str(), "", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_CANNOT_FIND_WND_CLASS});

    // With the matching instance the window is made, even by the upper-case name, so it was the
    // instance alone that stood in the way above.
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, upperCase(name).c_str(), "", WS_POPUP, 0, 0, 0,
                                  0, nullptr, nullptr, otherInstance, nullptr);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(DestroyWindow(window), TRUE);
}

} // namespace
