/*
 * Shows a message under the application's title, or an empty title without an application.
 */
#include "Dialogs.hpp"

#include "Backend.h"
#include "Forms.hpp"

void ShowMessage(const String& Msg) {
    ShowMessageBox(Application != nullptr ? Application->Title() : String(), Msg, BoxIcon::None);
}
