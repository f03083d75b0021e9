/*
 * Builds the file-dialog filter string from one table of captions and patterns, translating each
 * caption as it is used.
 */
#include "common/ui/FileFilters.h"

#include "common/ui/UiText.h"

#include <QStringList>

namespace ardelon {

namespace {
struct PoiFormat {
    const char* caption; // translated
    const char* pattern;
};
constexpr PoiFormat kPoiFormats[] = {
    {"POI data", "*.asc"},
    {"Garmin GPX", "*.gpx"},
    {"Google Earth, iGo", "*.kml"},
    {"TomTom", "*.ov2"},
    {"Tables", "*.csv *.tsv *.xlsx *.ods"},
};
} // namespace

QString poiFileFilter() {
    QStringList patterns;
    QStringList entries;
    for (const PoiFormat& f : kPoiFormats) {
        patterns << QString::fromLatin1(f.pattern);
        entries << QStringLiteral("%1 (%2)").arg(trq(f.caption), QString::fromLatin1(f.pattern));
    }
    // The combined entry is prepended after the loop because it needs every pattern, e.g. "All POI
    // files (*.asc *.gpx *.kml *.ov2 *.csv *.tsv *.xlsx *.ods)".
    entries.prepend(QStringLiteral("%1 (%2)").arg(trq("All POI files"), patterns.join(QLatin1Char(' '))));
    entries << QStringLiteral("%1 (*)").arg(trq("All files"));
    return entries.join(QStringLiteral(";;"));
}

} // namespace ardelon
