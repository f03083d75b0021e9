#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

#include <string>
#include <vector>

namespace ardelon {

// The tree's 20x23 pictures: six built-in ones, then the categories' own icons. A
// category icon loses its transparency, is resampled to 20x23 and shows black as
// transparent. Pictures read once are kept, so rebuilding the tree after an edit does
// not read thousands of files again.
class DiscTreeImages {
public:
    static constexpr int kWidth = 20;
    static constexpr int kHeight = 23;

    // One icon per image index of `files` ("" for the built-in images).
    void update(const std::vector<std::string>& files);
    QIcon icon(int index) const;
    void clearCache() { m_cache.clear(); }

    static QIcon builtinImage(int index);
    static QPixmap treeImage(const QString& file);

private:
    std::vector<QIcon> m_icons;
    QHash<QString, QIcon> m_cache;
};

} // namespace ardelon
