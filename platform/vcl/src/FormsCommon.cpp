// What the application object and the form do the same on every platform: the main form, the
// title, and the form's border style and position as recorded.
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

TFormBorderStyle TForm::BorderStyle() const {
    return borderStyle_;
}

void TForm::SetPosition(TPosition APosition) {
    position_ = APosition;
}

TPosition TForm::Position() const {
    return position_;
}
