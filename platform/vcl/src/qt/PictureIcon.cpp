#include "PictureIcon.h"

#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

namespace {

// The sizes a window manager shows an icon at; Qt offers a window manager every size an
// icon names.
constexpr int kShownSizes[] = {16, 24, 32, 48, 64, 128};

class PictureIconEngine : public QIconEngine {
public:
    explicit PictureIconEngine(std::map<int, QString> files) : files_(std::move(files)) {}

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height()); // drawn at any size, square
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const auto& entry : files_)
            if (std::find(std::begin(kShownSizes), std::end(kShownSizes), entry.first) !=
                std::end(kShownSizes))
                sizes.append(QSize(entry.first, entry.first));
        if (sizes.isEmpty()) // none of the usual sizes: all it has
            for (const auto& entry : files_)
                sizes.append(QSize(entry.first, entry.first));
        return sizes;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (size.isEmpty())
            return {};
        QPixmap picture = Picture(Nearest(std::max(size.width(), size.height())));
        if (picture.isNull())
            return {};
        if (picture.size() != size)
            picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) // Qt's own look of a disabled or selected icon
            return QIcon(picture).pixmap(size, mode, state);
        return picture;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device()->devicePixelRatioF();
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QIconEngine* clone() const override { return new PictureIconEngine(*this); }
    QString key() const override { return QStringLiteral("PictureIconEngine"); }
    bool isNull() override { return files_.empty(); }

private:
    // The side of the smallest picture at least `side` wide, else of the largest.
    int Nearest(int side) const {
        const auto found = files_.lower_bound(side);
        return found != files_.end() ? found->first : files_.rbegin()->first;
    }

    QPixmap Picture(int side) {
        QPixmap& picture = read_[side];
        if (picture.isNull())
            picture = QPixmap(files_.at(side));
        return picture;
    }

    std::map<int, QString> files_; // by side
    std::map<int, QPixmap> read_;
};

// The size of the picture in the file, from its header. PNG's is read here: Qt's image
// reader loads all of its format plugins before it reads any file.
QSize PictureSize(const QString& fileName) {
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        const QSize size = PngSize(file.read(24));
        if (size.isValid())
            return size;
    }
    return QImageReader(fileName).size();
}

} // namespace

QSize PngSize(const QByteArray& head) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (head.size() < 24 || !head.startsWith(signature) || head.mid(12, 4) != "IHDR")
        return {};
    const auto number = [&head](int at) { return qFromBigEndian<quint32>(head.constData() + at); };
    const quint32 width = number(16);
    const quint32 height = number(20);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return {};
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

QIcon PictureIcon(const QStringList& files) {
    std::map<int, QString> bySide;
    for (const QString& file : files) {
        const QSize size = PictureSize(file);
        if (size.isValid() && !size.isEmpty())
            bySide.emplace(std::max(size.width(), size.height()), file);
    }
    if (bySide.empty())
        return {};
    return QIcon(new PictureIconEngine(std::move(bySide)));
}
