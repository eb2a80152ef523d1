/*
 * Shows a message without an icon, its title empty when Application is null.
 */
#include "Dialogs.hpp"

#include "Forms.hpp"
#include "MessageBoxes.h"

void ShowMessage(const String& Msg) {
    ShowMessageBox(Application != nullptr ? Application->Title() : String(), Msg,
                   QMessageBox::NoIcon);
}
