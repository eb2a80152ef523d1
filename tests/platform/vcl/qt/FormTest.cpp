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
#include <utility>

#include "ComCtrls.hpp"
#include "Forms.hpp"
#include "PictureIcon.h"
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

// The window's first paint is done; an icon set from then on is the window's at once.
bool ShowPainted(TForm& form) {
    if (!ShowActive(form))
        return false;
    QTest::qWait(50);
    return true;
}

TEST_F(FormTest, AnIconSetBeforeTheFirstPaintIsGivenAfterIt) {
    form->SetIcon("formtest-icon.xpm");
    EXPECT_FALSE(Window().testAttribute(Qt::WA_SetWindowIcon));
    ASSERT_TRUE(ShowActive(*form));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window().testAttribute(Qt::WA_SetWindowIcon); }));
    EXPECT_EQ(Window().windowIcon().availableSizes(), QList<QSize>{QSize(16, 16)});
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), Window().windowIcon().cacheKey());
}

TEST_F(FormTest, TheIconComesFromTheProgramsResourcesElseFromTheTheme) {
    TestIconTheme theme;
    ASSERT_TRUE(ShowPainted(*form));
    // Only the resources hold it (at 16x16): the picture's extension is no part of its name.
    form->SetIcon("formtest-icon.xpm");
    EXPECT_EQ(Window().windowIcon().availableSizes(), QList<QSize>{QSize(16, 16)});
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), Window().windowIcon().cacheKey());

    // The theme holds it too (at 32x32): the program's own pictures still come first.
    ASSERT_TRUE(theme.Add("formtest-icon"));
    form->SetIcon("formtest-icon.xpm");
    EXPECT_EQ(Window().windowIcon().availableSizes(), QList<QSize>{QSize(16, 16)});

    // Only the theme holds it.
    ASSERT_TRUE(theme.Add("formtest-theme-icon"));
    form->SetIcon("formtest-theme-icon.xpm");
    EXPECT_EQ(Window().windowIcon().name(), "formtest-theme-icon");
    EXPECT_EQ(Window().windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), Window().windowIcon().cacheKey());
}

// Pictures of 16, 22 and 256 pixels, each of its own colour, and a file that is none.
TEST(PictureIconTest, NamesTheShownSizesAmongItsPicturesAndDrawsFromTheNearestLarger) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList files;
    for (const auto& [side, colour] :
         {std::pair{16, Qt::red}, std::pair{22, Qt::green}, std::pair{256, Qt::blue}}) {
        QImage picture(side, side, QImage::Format_ARGB32);
        picture.fill(colour);
        files.append(folder.filePath(QString::number(side) + ".png"));
        ASSERT_TRUE(picture.save(files.back()));
    }
    QFile notAPicture(folder.filePath("notes.png"));
    ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("not a picture");
    notAPicture.close();
    files.append(notAPicture.fileName());

    const QIcon icon = PictureIcon(files);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)}); // 22 and 256 are shown nowhere
    struct Drawn {
        int side;
        QColor colour;
    };
    for (const Drawn& drawn : {Drawn{16, Qt::red}, Drawn{22, Qt::green}, Drawn{20, Qt::green},
                               Drawn{48, Qt::blue}, Drawn{300, Qt::blue}}) {
        const QImage image = icon.pixmap(QSize(drawn.side, drawn.side)).toImage();
        EXPECT_EQ(image.size(), QSize(drawn.side, drawn.side)) << drawn.side;
        EXPECT_EQ(image.pixelColor(drawn.side / 2, drawn.side / 2), drawn.colour) << drawn.side;
    }
    // Without a picture of a shown size it names the sizes it has.
    EXPECT_EQ(PictureIcon({files[1]}).availableSizes(), QList<QSize>{QSize(22, 22)});
    EXPECT_TRUE(PictureIcon({notAPicture.fileName()}).isNull());
    EXPECT_TRUE(PictureIcon({}).isNull());
}

TEST(PictureIconTest, APngHeaderGivesItsSizeAndNothingElseDoes) {
    const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    const QByteArray chunkLength("\0\0\0\x0d", 4);
    const auto header = [&](const QByteArray& width, const QByteArray& height) {
        return signature + chunkLength + "IHDR" + width + height;
    };
    const QByteArray w48("\0\0\0\x30", 4);
    const QByteArray h300("\0\0\x01\x2c", 4);
    const QByteArray zero(4, '\0');
    EXPECT_EQ(PngSize(header(w48, h300)), QSize(48, 300));
    EXPECT_EQ(PngSize(header(w48, h300) + "more"), QSize(48, 300));
    for (const QByteArray& bytes :
         {header(w48, h300).left(23), QByteArray(), header(zero, h300), header(w48, zero),
          header(QByteArray("\x80\0\0\0", 4), h300), // past the largest int
          QByteArray(header(w48, h300)).replace(12, 4, "IDAT"),
          QByteArray(header(w48, h300)).replace(1, 1, "Q")})
        EXPECT_FALSE(PngSize(bytes).isValid()) << bytes.toHex().constData();
}

TEST_F(FormTest, AnIconNeitherTheThemeNorTheResourcesHoldLeavesTheIcon) {
    TestIconTheme theme;
    ASSERT_TRUE(ShowPainted(*form));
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
