// The library's modal message boxes, and whether one is open.
#pragma once

#include <QMessageBox>

#include "OpenBoxes.h"
#include "System.hpp"

// Shows a modal box with one OK button and waits until it is closed; the event loop turns
// meanwhile. Without a QApplication the caption and text go to standard error instead.
void ShowMessageBox(const String& caption, const String& text, QMessageBox::Icon icon);
