// What the component library's shared tests read from the live controls, and the few things a
// user does to them, answered by each back end's toolkit (Qt's widgets, the system's windows):
// the tests that include it are written once and run on both.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Controls.hpp"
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

// Puts the text into the control as a user typing it would (not through the library).
void TypeText(TControl& control, const std::string& text);

// Shows the form and waits until its window is active (keys then reach it); false when it
// never became active.
bool ShowActive(TForm& form);

// Presses Tab (Shift+Tab when backwards) in the active window.
void PressTab(bool backwards = false);

// What a message box showed.
struct SeenBox {
    bool seen = false;
    std::string title;
    std::string text;
    bool errorIcon = false; // the system's icon for errors (a stop sign)
    int buttonCount = 0;
};

// From delayMs on, waits for the next message box of this thread, records it into `seen`,
// runs `beforeClosing` and presses its OK button. `seen` must outlive the box.
void CloseNextMessageBox(SeenBox& seen, int delayMs, std::function<void()> beforeClosing = {});

} // namespace vclprobe
