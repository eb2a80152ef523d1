/*
 * Registers one window class whose procedure logs messages in the WindowLog that belongs to the
 * window. A RecordingWindow hands its log over as the creation parameter, which serves for the
 * creation messages, and then stores it in slot 0 for those that follow. A message that finds no
 * log only raises a program-wide count and gets the default answer.
 */
#include "RecordingWindow.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> messagesWithoutLogCount{0};

LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before the creation parameter is looked at, so the log shows what slot 0 really held,
    // even for creation messages.
    const LONG_PTR slot0 = GetWindowLongPtrA(window, 0);
    auto* log = reinterpret_cast<WindowLog*>(slot0);
    if (message == WM_NCCREATE || message == WM_CREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        log = static_cast<WindowLog*>(creation->lpCreateParams);
        if (log != nullptr) {
            log->creations.push_back({*creation, creation->lpszName ? creation->lpszName : "",
                                      creation->lpszClass ? creation->lpszClass : ""});
        }
    }
    if (log == nullptr) {
        ++messagesWithoutLogCount;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // Logged before the handler runs, so a message counts even if its handler throws or runs a
    // nested loop.
    log->messages.push_back({window, message, wParam, lParam, slot0, std::this_thread::get_id()});
    if (log->onMessage) {
        if (const auto answer = log->onMessage(window, message, wParam, lParam)) {
            return *answer;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

std::vector<UINT> WindowLog::messageIds() const {
    std::vector<UINT> ids;
    for (const auto& received : messages) {
        ids.push_back(received.message);
    }
    return ids;
}

std::size_t WindowLog::countOf(UINT message) const {
    return static_cast<std::size_t>(
        std::count_if(messages.begin(), messages.end(), [message](const ReceivedMessage& received) {
            return received.message == message;
        }));
}

const char* recordingClassName() {
    static const char name[] = "RecordingWindowClass";
    // Runs once, on first use. A failed registration is remembered too, and later calls then
    // return null without another try.
    static const ATOM registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = recordingProcedure;
        windowClass.cbWndExtra = recordingExtraBytes;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = name;
        return RegisterClassA(&windowClass);
    }();
    return registered != 0 ? name : nullptr;
}

int messagesWithoutLog() {
    return messagesWithoutLogCount;
}

RecordingWindow::RecordingWindow(MessageHandler onMessage) {
    // Set before the window is made, because CreateWindowExA calls the procedure before it
    // returns.
    log.onMessage = std::move(onMessage);
    handle_ = CreateWindowExA(WS_EX_TOOLWINDOW, recordingClassName(), "recording", WS_POPUP, 0, 0,
                              0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), &log);
    if (handle_ != nullptr) {
        SetWindowLongPtrA(handle_, 0, reinterpret_cast<LONG_PTR>(&log));
    }
}

RecordingWindow::~RecordingWindow() {
    // A test may have destroyed the window itself, and handle_ keeps the old value then.
    // Destroying it here, ahead of the members, means that its last messages still find the log.
    if (IsWindow(handle_)) {
        DestroyWindow(handle_);
    }
}
