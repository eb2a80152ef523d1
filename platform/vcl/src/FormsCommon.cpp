// What the application object does the same on every platform: its main form and its title.
#include "ErrorText.h"
#include "Forms.hpp"
#include "VclPlatform.h"

TForm* TApplication::MainForm() const {
    return impl_->mainForm;
}

String TApplication::Title() const {
    return impl_->titleSet ? impl_->title : DefaultTitle(impl_->programPath);
}

void TApplication::SetTitle(const String& ATitle) {
    impl_->title = ATitle;
    impl_->titleSet = true;
}
