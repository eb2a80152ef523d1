// A hidden window that records the completion messages of asynchronous lookups.
#pragma once

#include <winsock.h>

#include <cstddef>
#include <functional>
#include <vector>

// The message the system's code has its lookups post.
constexpr UINT lookupDoneMessage = WM_USER + 2;

struct Completion {
    HANDLE task;
    int error;          // WSAGETASYNCERROR
    std::size_t length; // WSAGETASYNCBUFLEN
};

// Made and used on the event loop's thread (the test's main thread).
class CompletionWindow {
public:
    CompletionWindow();
    ~CompletionWindow();
    CompletionWindow(const CompletionWindow&) = delete;
    CompletionWindow& operator=(const CompletionWindow&) = delete;

    HWND handle() const { return handle_; }
    void destroy();

    // In arrival order.
    const std::vector<Completion>& completions() const { return completions_; }
    // Runs on each completion as it arrives, after it was recorded.
    std::function<void(const Completion&)> onCompletion;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND handle_ = nullptr;
    std::vector<Completion> completions_;
};
