// What the component library's shared tests read from the live controls, and the few things a
// user does to them, answered by each back end's toolkit (Qt's widgets, the system's windows):
// the tests that include it are written once and run on both.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "Controls.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"

namespace vclprobe {

// "" once the application object is up and windows can be shown (the first call makes it where
// the test program's main() has not), else why not (for REQUIRE_OR_SKIP).
std::string PrepareApplication();

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

// How the control's font is drawn: the character height in pixels and its styles.
struct ShownFont {
    int pixelHeight = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
ShownFont FontShownBy(const TControl& control);

// The colour the control draws its text in, and the one it fills its background with.
Rgb TextColourShownBy(const TControl& control);
Rgb BackgroundShownBy(const TControl& control);

// What a colour of the library (plain or the system's) is on this desktop.
Rgb RgbOf(TColor color);

// Whether the control's window is on screen now (its own and all its parents' shown).
bool OnScreen(const TControl& control);

// Where the control's window lies in its parent window's client area.
struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Bounds&) const = default;
};
void PrintTo(const Bounds& bounds, std::ostream* out);
Bounds BoundsShown(const TControl& control);
// The size of a form's client area as its window has it now.
Bounds ClientAreaShown(const TForm& form);
// Where the form's window, its frame included, lies on the screen (width and height 0).
Bounds FramePlaceShown(const TForm& form);
std::string CaptionShown(const TForm& form);

// Whether the child's window lies directly in the parent's.
bool ShownInside(const TControl& child, const TControl& parent);
// How many windows lie directly in the control's.
int WindowsInside(const TControl& control);
// The control of the form's whose window is the topmost at (x, y) of the form's client area;
// null for none.
const TControl* ControlAt(const TForm& form, int x, int y);
// The colour of the control's pixel at (x, y) of its own area, as it draws itself.
Rgb PixelOf(const TControl& control, int x, int y);

// Maximises the form's window as the user does from its title bar, and waits until its size
// has changed; false when it did not in time. Restore asks for the window's normal state, which
// may come later.
bool Maximise(TForm& form);
bool Restore(TForm& form);

// Whether a control's (or a timer's) window, or countdown, has gone.
class Watch {
public:
    explicit Watch(const TControl& control);
    explicit Watch(const TTimer& timer);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    bool Gone() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Runs the code as the library runs a handler: whatever it throws goes to the error report.
void RunUnderErrorReport(const std::function<void()>& code);

// Puts the text into the control as a user typing it would (not through the library).
void TypeText(TControl& control, const std::string& text);

// Shows the form and waits until its window is active (keys then reach it); false when it
// never became active.
bool ShowActive(TForm& form);

// Presses Tab (Shift+Tab when backwards) in the active window.
void PressTab(bool backwards = false);

// Presses and releases a key on the focused control, as the user's keyboard does: through the
// event loop's handling of keys (the library's first, then the control's).
enum class Key { Enter, KeypadEnter, Escape, Space, A, B };
void PressKey(Key key);

// Clicks the control with the mouse's left button, as a user does.
void Click(TControl& control);

// What a message box showed.
struct SeenBox {
    bool seen = false;
    std::string title;
    std::string text;
    enum class Icon { None, Error, Other } icon = Icon::None;
    int buttonCount = 0;
};

// From delayMs on, waits for the next message box of this thread, records it into `seen`,
// runs `beforeClosing` and presses its OK button. `seen` must outlive the box.
void CloseNextMessageBox(SeenBox& seen, int delayMs, std::function<void()> beforeClosing = {});

} // namespace vclprobe
