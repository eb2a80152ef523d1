// Top-level windows: border styles, maximising, placing, caption and icon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "ComCtrls.hpp"
#include "Forms.hpp"
#include "QtPrinting.h"
#include "StdCtrls.hpp"
#include "VclQt.h"
#include "VclTesting.h"

namespace {

class FormTest : public ::testing::Test {
protected:
    FormTest() {
        form->SetCaption("ping  v02p");
        form->SetBorderStyle(bsSingle);
        form->SetClientWidth(495);
        form->SetClientHeight(165);
        form->SetBounds(421, 411, form->Width(), form->Height());
        pane->SetParent(form.get());
        pane->SetBounds(8, 120, 473, 185); // reaches past the client area
    }

    QWidget& Window() { return *QtWidgetOf(form.get()); }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TRichEdit* pane = new TRichEdit(form.get());
};

} // namespace

// The window manager sees no size limits (it would refuse to maximise a window whose least
// and greatest sizes are equal); the window undoes other sizes itself.
TEST_F(FormTest, ASingleBorderKeepsTheSizeButASizeableOneFollows) {
    ASSERT_TRUE(ShowActive(*form));
    EXPECT_EQ(Window().minimumSize(), QSize(0, 0));
    EXPECT_EQ(Window().maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    Window().resize(700, 400); // what dragging the border does
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window().size() == QSize(495, 165); }, 5000))
        << Window().width() << "x" << Window().height();
    EXPECT_TRUE(Window().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    form->SetClientWidth(300); // the program itself may change it
    QTest::qWait(300);
    EXPECT_EQ(Window().size(), QSize(300, 165));

    form->SetBorderStyle(bsSizeable);
    Window().resize(700, 400);
    QTest::qWait(300);
    EXPECT_EQ(Window().size(), QSize(700, 400));
    EXPECT_TRUE(form->Visible());
}

TEST_F(FormTest, MaximisingASingleBorderWindowEnlargesTheClientAreaOnly) {
    ASSERT_TRUE(ShowActive(*form));
    Window().setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window().height() > 305; }, 5000))
        << "the offscreen screen is " << Window().screen()->geometry().height() << " high";
    EXPECT_EQ(QtWidgetOf(pane)->geometry(), QRect(8, 120, 473, 185)); // now wholly in view
    EXPECT_FALSE(QtWidgetOf(pane)->visibleRegion().isEmpty());

    Window().setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window().size() == QSize(495, 165); }, 5000));
    Window().resize(700, 400); // fixed again
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window().size() == QSize(495, 165); }, 5000));
}

TEST_F(FormTest, ShowsNoScrollBarsForAControlPastItsEdge) {
    ASSERT_TRUE(ShowActive(*form));
    // Nothing but the controls' own widgets lies on the window.
    for (QWidget* child : Window().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_EQ(child, QtWidgetOf(pane));
}

// An icon theme of the test's own, in a folder of its own, as the theme searched while it
// lives; the search paths and theme name go back afterwards.
class TestIconTheme {
public:
    TestIconTheme() : paths(QIcon::themeSearchPaths()), name(QIcon::themeName()) {
        QDir root(folder.path());
        root.mkpath("formtest-theme/32x32/apps");
        QFile index(root.filePath("formtest-theme/index.theme"));
        if (index.open(QIODevice::WriteOnly))
            index.write("[Icon Theme]\nName=formtest-theme\nDirectories=32x32/apps\n\n"
                        "[32x32/apps]\nSize=32\nType=Fixed\n");
        QIcon::setThemeSearchPaths({folder.path()});
        QIcon::setThemeName("formtest-theme");
    }
    ~TestIconTheme() {
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(name);
    }

    // A 32x32 picture of that name in the theme.
    bool Add(const QString& iconName) {
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::red);
        return picture.save(folder.filePath("formtest-theme/32x32/apps/" + iconName + ".png"));
    }

private:
    QTemporaryDir folder;
    QStringList paths;
    QString name;
};

TEST_F(FormTest, TheIconComesFromTheThemeElseFromTheProgramsResources) {
    TestIconTheme theme;
    // Only the resources hold it (at 16x16): the picture's extension is no part of its name.
    form->SetIcon("formtest-icon.xpm");
    EXPECT_EQ(Window().windowIcon().availableSizes(), QList<QSize>{QSize(16, 16)});
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), Window().windowIcon().cacheKey());

    // The theme holds it too (at 32x32): the theme's comes first.
    ASSERT_TRUE(theme.Add("formtest-icon"));
    form->SetIcon("formtest-icon.xpm");
    EXPECT_EQ(Window().windowIcon().name(), "formtest-icon");
    EXPECT_EQ(Window().windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), Window().windowIcon().cacheKey());
}

TEST_F(FormTest, AnIconNeitherTheThemeNorTheResourcesHoldLeavesTheIcon) {
    TestIconTheme theme;
    form->SetIcon("formtest-icon.xpm");
    const qint64 before = Window().windowIcon().cacheKey();
    // A picture file, even at a full path, is not read any more.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString file = folder.filePath("formtest-file.png");
    ASSERT_TRUE(picture.save(file));
    for (const QString& name : {file, QString("no-such-icon.xpm"), QString(), QString(".xpm")}) {
        form->SetIcon(name.toStdString());
        EXPECT_EQ(Window().windowIcon().cacheKey(), before) << name.toStdString();
        EXPECT_EQ(QApplication::windowIcon().cacheKey(), before) << name.toStdString();
    }
}
