/*
 * Finds a fixed-pitch font in three steps: the preferred font, then a fixed list of families, then
 * every installed family the database marks as fixed. Every candidate is checked against the font
 * actually matched.
 */
#include "FixedFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace ardelon {

namespace {

bool isFixed(const QFont& font) {
    // QFontInfo describes the font the system really matched, which may differ from the family
    // that was asked for.
    return QFontInfo(font).fixedPitch();
}

} // namespace

QFont fixedPitchFont(const QFont& preferred) {
    QFont font = preferred;
    if (isFixed(font))
        return font;
    const int size = font.pointSize();
    for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Ubuntu Mono", "Cousine",
                               "Source Code Pro", "Hack", "Courier New", "FreeMono", "Courier", "Monospace"}) {
        QFont candidate(QString::fromLatin1(family), size);
        if (isFixed(candidate))
            return candidate;
    }
    // The database's flag alone is not trusted; the matched font must agree.
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isFixedPitch(family))
            continue;
        QFont candidate(family, size);
        if (isFixed(candidate))
            return candidate;
    }
    // Nothing on this machine answers as fixed-pitch: ask for the kind and hope.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

QFont fixedPitchFont() {
    return fixedPitchFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

} // namespace ardelon
