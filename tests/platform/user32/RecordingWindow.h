// Windows of a test class whose procedure logs every message it receives, reached through
// slot 0 as the system's components reach theirs.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct ReceivedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LONG_PTR slot0; // slot 0 as the message found it
    std::thread::id thread;
};

// The text and values a creation message carried, copied while they were valid.
struct CreationSeen {
    CREATESTRUCTA fields;
    std::string windowName;
    std::string className;
};

// Answers a message in place of DefWindowProcA when it returns a value.
using MessageHandler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

struct WindowLog {
    std::vector<ReceivedMessage> messages;
    std::vector<CreationSeen> creations;
    MessageHandler onMessage;

    std::vector<UINT> messageIds() const;
    std::size_t countOf(UINT message) const;
};

// The recording class: registered on first use, slot 0 plus one 32-bit slot of extra bytes.
constexpr int recordingExtraBytes = sizeof(LONG_PTR) + sizeof(LONG);
const char* recordingClassName();

// Messages that reached the recording procedure for a window with no log in slot 0 (and no
// creation parameter): a window that is gone, for one.
int messagesWithoutLog();

// A hidden recording window made as the system makes its own (WS_EX_TOOLWINDOW, WS_POPUP, size
// 0, no parent), its log handed over as the creation parameter and put in slot 0 once made.
// Destroyed with this object unless destroyed before.
class RecordingWindow {
public:
    explicit RecordingWindow(MessageHandler onMessage = {});
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    HWND handle() const { return handle_; }
    WindowLog log;

private:
    HWND handle_;
};
