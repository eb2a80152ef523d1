// What a screen reader announces for the window's controls: each box its caption, the three
// round-trip boxes their parts of the heading above them, the buttons and the window their
// texts. Read through Qt's accessibility interface, which its AT-SPI bridge hands on.
#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

#include "MonitorTesting.h"
#include "Ping2_ZUX_200710_v02p.h"
#include "Requirement.h"
#include "VclQt.h"

namespace {

QString accessibleName(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString("(none)");
}

TEST(AccessibleNamesTest, EachBoxIsNamedByItsCaptionAndTheButtonsAndWindowByTheirTexts) {
    REQUIRE_OR_SKIP(testProcess().whyNot);
    auto* form = new TForm1(Application);
    form->Show();
    const struct {
        TControl* control;
        const char* name;
    } cases[] = {
        {form->Edit1, "Ping IP"},       {form->Edit2, "Package Size"}, {form->Edit4, "File name"},
        {form->Edit10, "Ping delay S"}, {form->Edit3, "Sent"},         {form->Edit5, "Taken"},
        {form->Edit6, "Lost"},          {form->Edit7, "Min"},          {form->Edit8, "Max"},
        {form->Edit9, "Curent"},        {form->Button1, "Ping"},       {form->Button2, "Stop"},
        {form, "ping  v02p"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accessibleName(QtWidgetOf(c.control)).toStdString(), c.name) << c.control->Name();
    delete form;
}

} // namespace
