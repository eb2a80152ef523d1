// The boxes the library opens: the default error report (of a handler, of a click) and
// ShowMessage, captioned with the application's title.
#include <gtest/gtest.h>

#include "Dialogs.hpp"
#include "StdCtrls.hpp"
#include "SysUtils.hpp"
#include "VclTestFixture.h"

namespace {

using BoxesTest = VclTest;
using Icon = vclprobe::SeenBox::Icon;

TEST_F(BoxesTest, TheErrorReportShowsTheMessageWithAFullStopUnderTheErrorIcon) {
    vclprobe::SeenBox box;
    // Armed before the error is raised, because a message box is modal: the reporting call would
    // otherwise wait for someone to close it.
    vclprobe::CloseNextMessageBox(box, 0);
    vclprobe::RunUnderErrorReport([] { throw Exception("Unable to start the lookup"); });
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, Application->Title());
    // The report adds the full stop; the exception's own text ends without one.
    EXPECT_EQ(box.text, "Unable to start the lookup.");
    EXPECT_EQ(box.icon, Icon::Error);
    EXPECT_EQ(box.buttonCount, 1);

    vclprobe::SeenBox other;
    vclprobe::CloseNextMessageBox(other, 0);
    vclprobe::RunUnderErrorReport([] { throw 42; }); // not a standard exception: no message
    ASSERT_TRUE(other.seen);
    // An empty message stays empty and gets no full stop.
    EXPECT_EQ(other.text, "");
}

// Unlike the error report, ShowMessage leaves its text as given: no full stop is added, and the
// angle brackets appear literally, not as markup.
TEST_F(BoxesTest, ShowMessageShowsThePlainTextWithOneOkButtonAndNoIcon) {
    vclprobe::SeenBox box;
    vclprobe::CloseNextMessageBox(box, 0);
    ShowMessage("Can't create <log1.txt>");
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, Application->Title());
    EXPECT_EQ(box.text, "Can't create <log1.txt>");
    EXPECT_EQ(box.icon, Icon::None);
    EXPECT_EQ(box.buttonCount, 1);
}

TEST_F(BoxesTest, AnErrorInAClickHandlerGoesToTheErrorBoxAndTheClickIsTheButtons) {
    struct Failing : TObject {
        void Click(TObject* sender) {
            // Stored before the throw, so the sender is still known after the exception has left
            // the handler.
            clickedBy = sender;
            throw Exception("'x' is not a valid integer value");
        }
        TObject* clickedBy = nullptr;
    } failing;
    auto* button = Place<TButton>();
    button->SetBounds(16, 24, 75, 25);
    button->OnClick = TNotifyEvent(&failing, &Failing::Click);
    ASSERT_TRUE(vclprobe::ShowActive(*form));
    vclprobe::SeenBox box;
    // Armed after the form is shown and before the click, which raises the error box from inside
    // the handler.
    vclprobe::CloseNextMessageBox(box, 0);
    vclprobe::Click(*button);
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(failing.clickedBy, button);
    EXPECT_EQ(box.text, "'x' is not a valid integer value.");
    EXPECT_EQ(box.icon, Icon::Error);
}

} // namespace
