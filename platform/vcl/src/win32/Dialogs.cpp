/*
 * Shows a message under the application's title, if the application object exists.
 */
#include "Dialogs.hpp"

#include "Forms.hpp"
#include "VclWin32.h"

void ShowMessage(const String& Msg) {
    ShowMessageBox(Application != nullptr ? Application->Title() : String(), Msg, 0);
}
