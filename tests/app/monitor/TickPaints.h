// What a tick of the monitor repaints, on whichever platform the test's window is: the pane
// once, a count box only when its text changed, never the panel or the window under them.
#pragma once

#include <QAbstractScrollArea>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "PaintCounter.h"
#include "Ping2_ZUX_200710_v02p.h"
#include "VclQt.h"

// Turns the event loop until done() or the timeout (ms); whether done.
using LoopWait = std::function<bool(const std::function<bool()>& done, int timeoutMs)>;

// Pings 127.0.0.1 once a second and counts the paints of two ticks after the first two.
inline void expectTicksRepaintOnlyWhatChanged(TForm1& form, const LoopWait& waitFor) {
    const auto settle = [&] { waitFor([] { return false; }, 100); };
    QWidget* window = QtWidgetOf(&form);
    form.Edit10->SetText("1");
    form.Button1->OnClick(form.Button1);
    const auto taken = [&](const char* count) { return form.Edit5->Text() == count; };
    ASSERT_TRUE(waitFor([&] { return taken("2"); }, 5000));
    settle(); // the second tick's paints are done

    PaintCounter counter;
    counter.watch(*window);
    TEdit* const boxes[] = {form.Edit3, form.Edit5, form.Edit6, form.Edit7, form.Edit8, form.Edit9};
    std::map<TEdit*, int> changes;
    for (TEdit* box : boxes)
        QObject::connect(static_cast<QLineEdit*>(QtWidgetOf(box)), &QLineEdit::textChanged,
                         [&changes, box] { ++changes[box]; });
    ASSERT_TRUE(waitFor([&] { return taken("4"); }, 5000));
    settle();
    form.Button2->OnClick(form.Button2);

    auto* pane = static_cast<QAbstractScrollArea*>(QtWidgetOf(form.RichEdit1));
    EXPECT_EQ(counter.paints(pane->viewport()), 2); // one a tick, its clearing included
    EXPECT_EQ(counter.paints(QtWidgetOf(form.Panel1)), 0);
    EXPECT_EQ(counter.paints(window), 0);
    EXPECT_EQ(changes[form.Edit3], 2);
    EXPECT_EQ(changes[form.Edit6], 0); // nothing lost
    for (TEdit* box : boxes)
        EXPECT_LE(counter.paints(QtWidgetOf(box)), changes[box]) << box->Name();
}
