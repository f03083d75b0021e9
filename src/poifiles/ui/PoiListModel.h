#pragma once

#include "poifiles/TPOIStruct.h"

#include <QAbstractTableModel>

namespace ardelon {

// The POI list of the preview as a table: name, longitude, latitude. Rows are read from
// the list on demand, so a file of 100,000 POIs is listed at once.
class PoiListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, LonColumn, LatColumn, ColumnCount };

    explicit PoiListModel(const PoiList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Type-ahead: the first row from `start` on whose name begins with `text`, compared
    // in upper case; after the last row the search goes on at the first when `wrap` is
    // set, and it ends on coming back to `start`. -1 when no name matches.
    int findRow(const QString& text, int start, bool wrap) const;
    // What item views ask for type-ahead: always answered from the names, whatever column
    // the current cell is in.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith |
                                                                Qt::MatchWrap)) const override;

    // The list changed behind the model's back (a new file, or a caller that used it as
    // scratch space).
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

private:
    const PoiList& m_list;
};

} // namespace ardelon
