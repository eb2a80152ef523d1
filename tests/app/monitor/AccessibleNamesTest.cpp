// What a screen reader announces for the window's controls: each box its caption, the three
// round-trip boxes their parts of the heading above them, the pane the line it first shows,
// the buttons and the window their texts. Read through Qt's accessibility interface, which
// its AT-SPI bridge hands on.
#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

#include "BoxNames.h"
#include "MonitorTesting.h"
#include "Ping2_ZUX_200710_v02p.h"
#include "Requirement.h"
#include "VclQt.h"

namespace {

QString accessibleName(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString("(none)");
}

TEST(AccessibleNamesTest, EachBoxIsNamedByItsCaptionThePaneByItsFirstLineAndTheRestByTheirTexts) {
    REQUIRE_OR_SKIP(testProcess().whyNot);
    auto* form = new TForm1(Application);
    form->Show();
    std::vector<NamedControl> cases = BoxNames(*form);
    cases.insert(cases.end(),
                 {{form->Button1, "Ping"}, {form->Button2, "Stop"}, {form, "ping  v02p"}});
    for (const auto& c : cases)
        EXPECT_EQ(accessibleName(QtWidgetOf(c.control)).toStdString(), c.name) << c.control->Name();
    delete form;
}

// Shown again after results have replaced its first line, the pane keeps its name.
TEST(AccessibleNamesTest, ThePaneKeepsItsNameWhenTheWindowIsShownAgain) {
    REQUIRE_OR_SKIP(testProcess().whyNot);
    auto* form = new TForm1(Application);
    form->Show();
    form->RichEdit1->Lines().Clear();
    form->RichEdit1->Lines().Add("a result");
    form->SetVisible(false);
    form->Show();
    EXPECT_EQ(accessibleName(QtWidgetOf(form->RichEdit1)).toStdString(),
              "Место вывода результатов ");
    delete form;
}

} // namespace
