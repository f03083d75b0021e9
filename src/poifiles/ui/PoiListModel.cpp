/*
 * A table model over a PoiList held by reference. Name, longitude and latitude are read from the
 * records on each cell request, so no copy is made. Whoever changes the list must bracket the
 * change with beginReset and endReset. Type-ahead in item views reaches findRow through match and
 * is always answered with a cell in the Name column.
 */
#include "poifiles/ui/PoiListModel.h"

#include "common/Translator.h"
#include "poifiles/PoiPosition.h"

#include <QPalette>

namespace ardelon {

PoiListModel::PoiListModel(const PoiList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list) {}

int PoiListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invalid root index has rows or columns.
    return parent.isValid() ? 0 : static_cast<int>(m_list.size());
}

int PoiListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PoiListModel::data(const QModelIndex& index, int role) const {
    // Rejects an index beyond the list, for example one left over after the list shrank without a
    // reset.
    if (!index.isValid() || index.row() >= static_cast<int>(m_list.size()))
        return {};
    const TPOIStruct& poi = m_list[static_cast<size_t>(index.row())];
    // A record an import would skip is listed (it is in the file) but greyed out.
    if (role == Qt::ForegroundRole)
        return poiPosition(poi) ? QVariant() : QVariant(QPalette().brush(QPalette::Disabled, QPalette::Text));
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NameColumn:
        return QString::fromStdString(poi.POIName);
    case LonColumn:
        return QString::fromStdString(poi.Lon);
    case LatColumn:
        return QString::fromStdString(poi.Lat);
    default:
        return {};
    }
}

QVariant PoiListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return QString::fromStdString(ardelon::tr("Name"));
    case LonColumn:
        return QString::fromStdString(ardelon::tr("Lon"));
    case LatColumn:
        return QString::fromStdString(ardelon::tr("Lat"));
    default:
        return {};
    }
}

int PoiListModel::findRow(const QString& text, int start, bool wrap) const {
    const int n = static_cast<int>(m_list.size());
    if (n == 0 || text.isEmpty())
        return -1;
    // A start outside the list restarts the search at row 0 instead of failing.
    if (start < 0 || start >= n)
        start = 0;
    const QString wanted = text.toUpper();
    int row = start;
    do {
        const std::string& name = m_list[static_cast<size_t>(row)].POIName;
        // Most names fail on their first letters; convert only as much as the comparison
        // can use (a UTF-8 character is at most 4 bytes, and upper-casing can lengthen a
        // text, so give it room).
        const size_t take = std::min(name.size(), static_cast<size_t>(wanted.size()) * 4 + 4);
        if (QString::fromUtf8(name.data(), static_cast<qsizetype>(take)).toUpper().startsWith(wanted))
            return row;
        // Without wrap the search stops after the last row. With wrap, the loop ends when the row
        // comes back to start, so each row is tried once.
        if (++row == n) {
            if (!wrap)
                return -1;
            row = 0;
        }
    } while (row != start);
    return -1;
}

QModelIndexList PoiListModel::match(const QModelIndex& start, int, const QVariant& value, int,
                                    Qt::MatchFlags flags) const {
    // Role, hit count and every flag but MatchWrap are ignored, and at most one index is returned.
    int row = findRow(value.toString(), start.isValid() ? start.row() : 0, flags.testFlag(Qt::MatchWrap));
    if (row < 0)
        return {};
    return {index(row, NameColumn)};
}

} // namespace ardelon
