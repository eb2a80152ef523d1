// Top-level windows: border styles, maximising, placing, caption and icon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "ComCtrls.hpp"
#include "Forms.hpp"
#include "StdCtrls.hpp"
#include "VclQt.h"
#include "VclTesting.h"

namespace {

// Default member initialisers run in the order of declaration and before the constructor's body,
// so `form` exists when `pane` is made with it and both exist when the body sets them up. The
// fixture itself never deletes `pane`.
class FormTest : public ::testing::Test {
protected:
    FormTest() {
        form->SetCaption("ping  v02p");
        form->SetBorderStyle(bsSingle);
        form->SetClientWidth(495);
        form->SetClientHeight(165);
        // The client size is set first and the resulting outer size passed back in, so this call
        // moves the window without resizing it.
        form->SetBounds(421, 411, form->Width(), form->Height());
        pane->SetParent(form.get());
        // Its lower edge is at 120 + 185 = 305, while the client area ends at 165.
        pane->SetBounds(8, 120, 473, 185); // reaches past the client area
    }

    QWidget& Window() { return *QtWidgetOf(form.get()); }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TRichEdit* pane = new TRichEdit(form.get());
};

} // namespace

TEST_F(FormTest, TakesCaptionClientSizeAndDesignedPlace) {
    ASSERT_TRUE(ShowActive(*form));
    EXPECT_EQ(Window().windowTitle(), "ping  v02p");
    EXPECT_EQ(form->Caption(), "ping  v02p");
    EXPECT_EQ(Window().size(), QSize(495, 165));
    EXPECT_EQ(form->ClientWidth(), 495);
    EXPECT_EQ(form->ClientHeight(), 165);
    // The frame's corner is compared, not the client area's: the designed place includes the
    // border and caption.
    EXPECT_EQ(Window().frameGeometry().topLeft(), QPoint(421, 411));
    EXPECT_TRUE(form->Visible());
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(Window().isVisible());
}

// The window manager sees no size limits (it would refuse to maximise a window whose least
// and greatest sizes are equal); the window undoes other sizes itself.
TEST_F(FormTest, ASingleBorderKeepsTheSizeButASizeableOneFollows) {
    ASSERT_TRUE(ShowActive(*form));
    EXPECT_EQ(Window().minimumSize(), QSize(0, 0));
    EXPECT_EQ(Window().maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    Window().resize(700, 400); // what dragging the border does
    // The size is put back through the event loop, so the check polls for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window().size() == QSize(495, 165); }, 5000))
        << Window().width() << "x" << Window().height();
    EXPECT_TRUE(Window().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // The kept width has to move from 495 to 300 with this call. The wait gives the window time to
    // undo the change if it still held the old one.
    form->SetClientWidth(300); // the program itself may change it
    QTest::qWait(300);
    EXPECT_EQ(Window().size(), QSize(300, 165));

    form->SetBorderStyle(bsSizeable);
    Window().resize(700, 400);
    QTest::qWait(300);
    EXPECT_EQ(Window().size(), QSize(700, 400));
    // Qt hides a window whose flags change, so a new border style on a shown form must leave it
    // shown.
    EXPECT_TRUE(form->Visible());
}

TEST_F(FormTest, MaximisingASingleBorderWindowEnlargesTheClientAreaOnly) {
    ASSERT_TRUE(ShowActive(*form));
    Window().setWindowState(Qt::WindowMaximized);
    // 305 is the pane's lower edge, so any greater height brings all of it into view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window().height() > 305; }, 5000))
        << "the offscreen screen is " << Window().screen()->geometry().height() << " high";
    EXPECT_EQ(QtWidgetOf(pane)->geometry(), QRect(8, 120, 473, 185)); // now wholly in view
    EXPECT_FALSE(QtWidgetOf(pane)->visibleRegion().isEmpty());

    Window().setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window().size() == QSize(495, 165); }, 5000));
    Window().resize(700, 400); // fixed again
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window().size() == QSize(495, 165); }, 5000));
}

// The pane ends 140 pixels below the client area, which would give a scrolling container reason to
// add widgets of its own.
TEST_F(FormTest, ShowsNoScrollBarsForAControlPastItsEdge) {
    ASSERT_TRUE(ShowActive(*form));
    // Nothing but the controls' own widgets lies on the window.
    for (QWidget* child : Window().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_EQ(child, QtWidgetOf(pane));
}

TEST_F(FormTest, AnIconFileBecomesTheWindowsAndTheApplicationsIcon) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("icon.xpm");
    QImage picture(32, 32, QImage::Format_Indexed8);
    picture.setColorCount(2);
    picture.setColor(0, qRgb(255, 0, 0));
    picture.setColor(1, qRgb(0, 0, 255));
    picture.fill(1);
    ASSERT_TRUE(picture.save(path, "XPM"));

    form->SetIcon(path.toStdString());
    EXPECT_FALSE(Window().windowIcon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(Window().windowIcon().availableSizes().value(0), QSize(32, 32));

    // The cache key identifies an icon's contents. Both later checks use the application's key, so
    // the window and the application must share one icon and keep it after the failed load.
    const qint64 before = QApplication::windowIcon().cacheKey();
    form->SetIcon("no-such-icon.xpm"); // beside the test program: missing, nothing changes
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), before);
    EXPECT_EQ(Window().windowIcon().cacheKey(), before);
}
