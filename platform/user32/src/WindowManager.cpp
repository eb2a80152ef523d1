// The window manager's calls: a table of window classes, a table of windows, and delivery of
// posted messages through the event loop.
//
// Windows belong to the event loop's thread: they are created, destroyed and sent their
// messages there. Only PostMessageA and IsWindow are meant for other threads; the tables are
// guarded by one mutex all the same, so no call can corrupt them. Window procedures are always
// called with the mutex released: they may use every call here again.
#include "winuser.h"

#include "EventLoop.h"
#include "WindowSlots.h"

#include "winbase.h"
#include "winerror.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// Below this a name pointer is the platform's atom form, which this stand-in does not have.
constexpr std::uintptr_t firstNameAddress = 0x10000;

// The text of a class name, or empty for no usable name.
std::optional<std::string_view> classNameText(LPCSTR name) {
    if (reinterpret_cast<std::uintptr_t>(name) < firstNameAddress || *name == '\0') {
        return std::nullopt;
    }
    return std::string_view(name);
}

// Class names compare as the platform compares them: without regard to (ASCII) case.
std::string foldedName(std::string_view name) {
    std::string folded(name);
    for (char& letter : folded) {
        if (letter >= 'A' && letter <= 'Z') {
            letter = static_cast<char>(letter - 'A' + 'a');
        }
    }
    return folded;
}

// Atoms of registered classes lie in the platform's range for them, 0xC000 to 0xFFFF.
constexpr unsigned firstClassAtom = 0xC000;
constexpr unsigned lastClassAtom = 0xFFFF;

struct WindowClass {
    std::string name; // as registered; the stored record's lpszClassName points here
    WNDCLASSA record{};
};

struct Window {
    WNDPROC procedure;
    user32::WindowSlots slots;
    bool destroying = false;
};

enum class DestroyStart { noWindow, alreadyUnderWay, begun };

class WindowTables {
public:
    ATOM addClass(const WNDCLASSA& record, std::string_view name) {
        std::lock_guard lock(mutex_);
        auto [entry, added] = classes_.try_emplace({foldedName(name), record.hInstance});
        if (!added) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
        if (nextAtom_ > lastClassAtom) {
            classes_.erase(entry);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        WindowClass& registered = entry->second;
        registered.name = name;
        registered.record = record;
        // Classes are never unregistered and map entries never move, so this stays valid.
        registered.record.lpszClassName = registered.name.c_str();
        return static_cast<ATOM>(nextAtom_++);
    }

    std::optional<WNDCLASSA> findClass(std::string_view name, HINSTANCE instance) const {
        std::lock_guard lock(mutex_);
        const auto entry = classes_.find({foldedName(name), instance});
        if (entry == classes_.end()) {
            return std::nullopt;
        }
        return entry->second.record;
    }

    // A new window of the class with zeroed slots, and its procedure; empty when the class
    // is not registered for that instance.
    std::optional<std::pair<HWND, WNDPROC>> addWindow(std::string_view className,
                                                      HINSTANCE instance) {
        std::lock_guard lock(mutex_);
        const auto entry = classes_.find({foldedName(className), instance});
        if (entry == classes_.end()) {
            return std::nullopt;
        }
        const WNDCLASSA& record = entry->second.record;
        // Handles count up and are never reused, so a stale handle never finds a newer window.
        const auto handle = reinterpret_cast<HWND>(nextHandle_++);
        windows_.try_emplace(
            handle, Window{record.lpfnWndProc,
                           user32::WindowSlots(static_cast<std::size_t>(record.cbWndExtra))});
        return std::pair{handle, record.lpfnWndProc};
    }

    void removeWindow(HWND handle) {
        std::lock_guard lock(mutex_);
        windows_.erase(handle);
    }

    bool contains(HWND handle) const {
        std::lock_guard lock(mutex_);
        return windows_.contains(handle);
    }

    std::optional<WNDPROC> procedureOf(HWND handle) const {
        std::lock_guard lock(mutex_);
        const auto window = windows_.find(handle);
        if (window == windows_.end()) {
            return std::nullopt;
        }
        return window->second.procedure;
    }

    DestroyStart beginDestroying(HWND handle) {
        std::lock_guard lock(mutex_);
        const auto window = windows_.find(handle);
        if (window == windows_.end()) {
            return DestroyStart::noWindow;
        }
        if (window->second.destroying) {
            return DestroyStart::alreadyUnderWay;
        }
        window->second.destroying = true;
        return DestroyStart::begun;
    }

    // Slot reads and writes set the last error on success too (to 0), so that a caller can
    // tell a slot that held 0 from a failure; the platform is not that strict, but nothing
    // relies on it leaving the error alone.
    template <typename Value>
    Value readSlot(HWND handle, int byteIndex) const {
        std::lock_guard lock(mutex_);
        const auto window = windows_.find(handle);
        if (window == windows_.end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        return valueOrIndexError(window->second.slots.read<Value>(byteIndex));
    }

    template <typename Value>
    Value writeSlot(HWND handle, int byteIndex, Value value) {
        std::lock_guard lock(mutex_);
        const auto window = windows_.find(handle);
        if (window == windows_.end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        return valueOrIndexError(window->second.slots.exchange<Value>(byteIndex, value));
    }

private:
    template <typename Value>
    static Value valueOrIndexError(std::optional<Value> value) {
        if (!value) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        SetLastError(ERROR_SUCCESS);
        return *value;
    }

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, HINSTANCE>, WindowClass> classes_;
    unsigned nextAtom_ = firstClassAtom;
    std::unordered_map<HWND, Window> windows_;
    std::uintptr_t nextHandle_ = 1;
};

WindowTables& tables() {
    static WindowTables windowTables;
    return windowTables;
}

// Calls the window's procedure, with the tables unlocked; 0 when the window is gone.
LRESULT sendToProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const std::optional<WNDPROC> procedure = tables().procedureOf(window);
    if (!procedure) {
        return 0;
    }
    return (*procedure)(window, message, wParam, lParam);
}

} // namespace

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
    if (lpWndClass == nullptr || lpWndClass->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto name = classNameText(lpWndClass->lpszClassName);
    // Negative extra bytes are refused rather than read as none: they are a caller's mistake.
    if (!name || lpWndClass->cbWndExtra < 0 || lpWndClass->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return tables().addClass(*lpWndClass, *name);
}

BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass) {
    if (lpWndClass == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto name = classNameText(lpClassName);
    const auto found = name ? tables().findClass(*name, hInstance) : std::nullopt;
    if (!found) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *lpWndClass = *found;
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam) {
    const auto className = classNameText(lpClassName);
    const auto added = className ? tables().addWindow(*className, hInstance) : std::nullopt;
    if (!added) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const auto [window, procedure] = *added;

    CREATESTRUCTA creation{};
    creation.lpCreateParams = lpParam;
    creation.hInstance = hInstance;
    creation.hMenu = hMenu;
    creation.hwndParent = hWndParent;
    creation.cy = nHeight;
    creation.cx = nWidth;
    creation.y = Y;
    creation.x = X;
    creation.style = static_cast<LONG>(dwStyle);
    creation.lpszName = lpWindowName;
    creation.lpszClass = lpClassName;
    creation.dwExStyle = dwExStyle;
    const auto creationParam = reinterpret_cast<LPARAM>(&creation);

    try {
        if (procedure(window, WM_NCCREATE, 0, creationParam) == FALSE) {
            tables().removeWindow(window);
            return nullptr;
        }
        if (!tables().contains(window)) {
            return nullptr; // the procedure destroyed its window while it was being made
        }
        if (procedure(window, WM_CREATE, 0, creationParam) == -1) {
            DestroyWindow(window);
            return nullptr;
        }
    } catch (...) {
        // A procedure that throws leaves no half-made window behind.
        tables().removeWindow(window);
        throw;
    }
    return tables().contains(window) ? window : nullptr;
}

LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    return tables().writeSlot<LONG>(hWnd, nIndex, dwNewLong);
}

LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
    return tables().readSlot<LONG>(hWnd, nIndex);
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    return tables().writeSlot<LONG_PTR>(hWnd, nIndex, dwNewLong);
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
    return tables().readSlot<LONG_PTR>(hWnd, nIndex);
}

LRESULT WINAPI DefWindowProcA(HWND, UINT Msg, WPARAM, LPARAM) {
    return Msg == WM_NCCREATE ? TRUE : 0;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    switch (tables().beginDestroying(hWnd)) {
    case DestroyStart::noWindow:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    case DestroyStart::alreadyUnderWay:
        // Called again from inside its own WM_DESTROY or WM_NCDESTROY: the outer call
        // finishes the job, and the procedure is not sent its last messages twice.
        return TRUE;
    case DestroyStart::begun:
        break;
    }
    // The window leaves the table even when its procedure throws; its slots stay readable
    // until then.
    struct RemoveWhenDone {
        HWND window;
        ~RemoveWhenDone() { tables().removeWindow(window); }
    } removeWhenDone{hWnd};
    sendToProcedure(hWnd, WM_DESTROY, 0, 0);
    sendToProcedure(hWnd, WM_NCDESTROY, 0, 0);
    return TRUE;
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!tables().contains(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    try {
        // The window is looked up again at delivery: one destroyed meanwhile gets nothing,
        // and as handles are never reused no other window gets it either.
        const bool queued =
            platform::postToLoop([=] { sendToProcedure(hWnd, Msg, wParam, lParam); });
        if (!queued) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
    return tables().contains(hWnd) ? TRUE : FALSE;
}
