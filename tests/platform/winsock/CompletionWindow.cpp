/*
 * Creates a hidden popup window and turns each lookup-done message it receives into a Completion
 * record. The constructor stores the object's address in the window's extra bytes, and the static
 * window procedure reads it back to find the object to record into. Other messages get the default
 * handling.
 */
#include "CompletionWindow.h"

namespace {

const char* completionClassName(WNDPROC procedure) {
    static const char name[] = "WinsockTestCompletionWindow";
    // The static initializer runs once, so the class is registered a single time however many
    // windows are made. A failed registration is remembered too, and later calls return null
    // again.
    static const ATOM registered = [procedure] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.cbWndExtra = sizeof(LONG_PTR);
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = name;
        return RegisterClassA(&windowClass);
    }();
    return registered != 0 ? name : nullptr;
}

} // namespace

CompletionWindow::CompletionWindow() {
    handle_ = CreateWindowExA(WS_EX_TOOLWINDOW, completionClassName(procedure), "", WS_POPUP, 0, 0,
                              0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (handle_ != nullptr) {
        // Messages sent during CreateWindowExA arrive before this store. The procedure then reads
        // zero and leaves them to DefWindowProcA.
        SetWindowLongPtrA(handle_, 0, reinterpret_cast<LONG_PTR>(this));
    }
}

CompletionWindow::~CompletionWindow() {
    destroy();
}

void CompletionWindow::destroy() {
    // handle_ keeps its value after destruction, so IsWindow is what lets the destructor follow an
    // explicit destroy().
    if (handle_ != nullptr && IsWindow(handle_)) {
        DestroyWindow(handle_);
    }
}

LRESULT CALLBACK CompletionWindow::procedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    auto* self = reinterpret_cast<CompletionWindow*>(GetWindowLongPtrA(window, 0));
    if (self != nullptr && message == lookupDoneMessage) {
        const Completion completion{reinterpret_cast<HANDLE>(wParam), WSAGETASYNCERROR(lParam),
                                    WSAGETASYNCBUFLEN(lParam)};
        self->completions_.push_back(completion);
        if (self->onCompletion) {
            self->onCompletion(completion);
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
