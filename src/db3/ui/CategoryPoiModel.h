#pragma once

#include "db3/PoiListQuery.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ardelon {

class Db3Database;

// The POI list of the selected category as a table of "Name", "Latitude" and "Longitude".
//
// A category may hold 100,000 POIs, so rows are read from the database in pages of
// kPageSize when a view asks for them, never all at once:
// - without a search the list's length is counted (milliseconds), the scroll bar is
//   right from the start, and a page is read when its first row comes into view;
// - with a search, counting would read every name of the category on each keystroke,
//   so the list starts with its first page and grows page by page as the view scrolls
//   (canFetchMore/fetchMore).
// Pages far from the rows in use are dropped again, so memory stays bounded whatever
// the size of the category.
class CategoryPoiModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, LatColumn, LonColumn, ColumnCount };
    static constexpr int kPageSize = 256;
    static constexpr size_t kMaxPages = 256;

    explicit CategoryPoiModel(Db3Database& db, QObject* parent = nullptr);

    // Shows a category (none: no rows), with the search text in force. Errors of the
    // database throw (the list is then empty).
    void setCategory(std::optional<int> categoryId);
    std::optional<int> category() const { return m_category; }
    // The search box's text; it stays in force when the category changes.
    void setSearchText(const std::string& text);
    const std::string& searchText() const { return m_query.searchText(); }
    // Reads the list again after its POIs changed.
    void reload();
    // No rows, nothing kept (the file closed).
    void clear();

    // The row's data, read when needed; nullptr outside the list (or when the database
    // fails). Valid until the next call into the model.
    const PoiListRow* rowAt(int row) const;
    // Makes sure rows 0..row are in the list as far as there are that many (a search
    // list grows as it is read). Returns whether `row` exists.
    bool ensureRow(int row);
    // The whole list in order, straight from the database (not through the pages).
    void forEachRow(const std::function<bool(const PoiListRow&)>& visit) const;
    // Whether rowCount() is the full length of the list.
    bool isComplete() const { return m_complete; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Sorting is the query's (ORDER BY), so it costs the same at any size; column -1 is
    // the order of import.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void load();
    const std::vector<PoiListRow>* page(long long index) const;
    const std::vector<PoiListRow>* store(long long index, std::vector<PoiListRow>&& rows) const;

    Db3Database& m_db;
    mutable PoiListQuery m_query;
    std::optional<int> m_category;
    int m_rows = 0;
    bool m_complete = true;
    mutable std::unordered_map<long long, std::vector<PoiListRow>> m_pages;
};

} // namespace ardelon
