// The seam to Qt's event loop: posted work runs on the application object's thread, and
// nothing the system's code throws unwinds into Qt.
#include "EventLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// The report is set by the component library and read by whichever thread reaches
// runGuarded, so it lives behind a mutex; it is called outside the lock, on the caller's
// thread (the loop's thread for all posted work).
class ErrorReportSlot {
public:
    void set(ErrorReport report) {
        std::lock_guard lock(mutex_);
        report_ = std::move(report);
    }

    ErrorReport get() const {
        std::lock_guard lock(mutex_);
        return report_;
    }

private:
    mutable std::mutex mutex_;
    ErrorReport report_;
};

ErrorReportSlot& errorReportSlot() {
    static ErrorReportSlot slot;
    return slot;
}

void printError(const char* prefix, const std::exception_ptr& error) noexcept {
    if (!error) {
        std::fprintf(stderr, "%sunknown exception\n", prefix);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        std::fprintf(stderr, "%s%s\n", prefix, thrown.what());
    } catch (...) {
        std::fprintf(stderr, "%sunknown exception\n", prefix);
    }
}

void report(const std::exception_ptr& error) noexcept {
    try {
        const ErrorReport installed = errorReportSlot().get();
        if (installed) {
            installed(error);
            return;
        }
    } catch (...) {
        // The report failed (or could not be copied): the error is not lost, it goes to
        // standard error along with why the report did not take it.
        printError("error: ", error);
        printError("error: the error report failed: ", std::current_exception());
        return;
    }
    printError("error: ", error);
}

} // namespace

bool postToLoop(std::function<void()> work) {
    // The application object must outlive the threads that post: Qt gives no safe way to
    // race its destruction.
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return false;
    }
    // A queued call on the application object runs on its thread, in posting order with all
    // other posted events, and only when a loop (the main one or a nested one) processes
    // events.
    return QMetaObject::invokeMethod(
        application,
        [work = std::move(work)] {
            // Should this work run a nested loop (a modal box), that loop must still deliver
            // the work queued behind it; Qt's glib dispatcher looks at the posted events
            // again only after a wake-up, and the wake-ups of everything posted so far were
            // used up by the dispatch now running.
            if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
                dispatcher->wakeUp();
            }
            runGuarded(work);
        },
        Qt::QueuedConnection);
}

void runGuarded(const std::function<void()>& systemCode) noexcept {
    try {
        systemCode();
    } catch (...) {
        report(std::current_exception());
    }
}

void setErrorReport(ErrorReport report) {
    errorReportSlot().set(std::move(report));
}

} // namespace platform
