// The seam between the platform's stand-ins and the application's event loop (Qt's): work
// posted from any thread runs on the loop's thread, and errors raised by the system's code
// called from the loop never unwind into the loop. Not part of the platform's API: the
// stand-ins use it, the system's code does not.
#pragma once

#include <exception>
#include <functional>

namespace platform {

// Queues work for the event loop: it runs on the loop's thread, after all work posted before
// it, whenever the loop turns (also inside the nested loop of a modal box), never inside a
// blocking call. Callable from any thread. False when there is no application object whose
// loop could run it.
bool postToLoop(std::function<void()> work);

// Calls system code on behalf of the loop: whatever it throws goes to the error report and
// the loop goes on.
void runGuarded(const std::function<void()>& systemCode) noexcept;

// Receives each error that reached the loop. The default prints its message to standard
// error; the component library installs the application's error box. Setting an empty
// report restores the default. Called on the loop's thread.
using ErrorReport = std::function<void(std::exception_ptr)>;
void setErrorReport(ErrorReport report);

} // namespace platform
