/*
 * Keeps the tree's icon list indexed by image index. Empty file names get the built-in badges in
 * turn, and other files are loaded, masked and cached by path. icon() maps any index to an icon,
 * using a blank picture for missing ones.
 */
#include "mapdisc/ui/DiscTreeImages.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace ardelon {

// index % 6 wraps any index. For example, 7 picks the second colour and the letter "F".
QIcon DiscTreeImages::builtinImage(int index) {
    // Simple badges for the categories the disc draws itself (ids 20, 22, 23, 39, 40, 24).
    static const QColor colours[6] = {QColor(0x1f, 0x6f, 0xc5), QColor(0xd9, 0x3b, 0x2b), QColor(0x2e, 0x9d, 0x4a),
                                      QColor(0xe0, 0x8e, 0x0b), QColor(0x7b, 0x4f, 0xb8), QColor(0x4a, 0x5b, 0x6e)};
    static const char* letters[6] = {"P", "F", "H", "R", "S", "i"};
    QPixmap pm(kWidth, kHeight);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colours[index % 6]);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 2, kWidth - 2, kHeight - 4), 4, 4);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(QRect(0, 0, kWidth, kHeight), Qt::AlignCenter, QString::fromLatin1(letters[index % 6]));
    return QIcon(pm);
}

// An unreadable file gives a null pixmap. Converting to RGB32 drops the alpha, and
// createMaskFromColor then makes every pure-black pixel transparent.
QPixmap DiscTreeImages::treeImage(const QString& file) {
    QImage image(file);
    if (image.isNull())
        return {};
    // Transparency is dropped (transparent parts turn black) and black becomes the mask.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied).convertToFormat(QImage::Format_RGB32);
    image = image.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pm = QPixmap::fromImage(image);
    pm.setMask(pm.createMaskFromColor(Qt::black));
    return pm;
}

// Only empty entries advance the built-in counter. A failed load is cached as a null icon, so it
// is not retried until clearCache.
void DiscTreeImages::update(const std::vector<std::string>& files) {
    m_icons.clear();
    m_icons.reserve(files.size());
    int builtin = 0;
    for (const std::string& f : files) {
        if (f.empty()) {
            m_icons.push_back(builtinImage(builtin++));
            continue;
        }
        const QString path = QString::fromStdString(f);
        auto it = m_cache.find(path);
        if (it == m_cache.end()) {
            const QPixmap pm = treeImage(path);
            it = m_cache.insert(path, pm.isNull() ? QIcon() : QIcon(pm));
        }
        m_icons.push_back(*it);
    }
}

QIcon DiscTreeImages::icon(int index) const {
    // Nodes without a picture get an empty one, so every name starts at the same place.
    static const QIcon blank = [] {
        QPixmap pm(kWidth, kHeight);
        pm.fill(Qt::transparent);
        return QIcon(pm);
    }();
    // Out-of-range indexes, including -1, and null icons all get the blank.
    if (index < 0 || static_cast<size_t>(index) >= m_icons.size() || m_icons[static_cast<size_t>(index)].isNull())
        return blank;
    return m_icons[static_cast<size_t>(index)];
}

} // namespace ardelon
