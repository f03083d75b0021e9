#pragma once

#include "db3/PoiListQuery.h"

#include <QAbstractTableModel>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ardelon {

class Db3Database;

// The POI list of the selected category as a table of "Name", "Latitude" and "Longitude".
//
// A category may hold millions of POIs, so rows are read from the database in pages of
// kPageSize when a view asks for them, never all at once:
// - without a search the list's length is counted when that takes a moment; counting
//   millions takes longer than the first rows may, so the list then starts with its
//   first page and a worker thread counts on a connection of its own (totalKnown());
// - with a search, counting would read every name of the category on each keystroke,
//   so the list starts with its first page and grows page by page as the view scrolls
//   (canFetchMore/fetchMore).
// Pages far from the rows in use are dropped again, so memory stays bounded whatever
// the size of the category.
//
// A large category (indexMinRows() POIs or more) is also read into a PoiNameIndex by
// the worker, after its count. Once that is there a search or an order is answered from
// memory, with its exact length at once; until then the queries answer. A change of
// the file (reload(), or any change seen on the connection) drops the index.
class CategoryPoiModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, LatColumn, LonColumn, ColumnCount };
    static constexpr int kPageSize = 256;
    static constexpr size_t kMaxPages = 256;

    explicit CategoryPoiModel(Db3Database& db, QObject* parent = nullptr);
    ~CategoryPoiModel() override;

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
    // The category's number of POIs, once counted.
    std::optional<long long> total() const { return m_total; }
    // Whether searches and orders are answered from the index in memory.
    bool hasIndex() const { return m_index != nullptr; }
    // Whether the worker is still reading the index: a search's count is better left
    // to it than read from the file meanwhile.
    bool indexPending() const { return m_indexPending; }

    // How long the list may count before it leaves that to the worker (0: always the
    // worker), and from how many POIs on a category gets an index. For tests and tools.
    void setCountBudget(std::chrono::milliseconds budget) { m_countBudget = budget; }
    void setIndexMinRows(long long rows) { m_indexMinRows = rows; }
    long long indexMinRows() const { return m_indexMinRows; }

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

signals:
    // total() became known (after the worker's count).
    void totalKnown();
    // The index is there: searches are answered from memory from now on.
    void indexReady();
    // The worker ended, with or without an index (an error of the file leaves none).
    void backgroundDone();

private:
    struct Worker;
    void load(bool dropIndex = false);
    void restart();
    std::vector<uint32_t> selectFromIndex(std::vector<uint32_t>&& before);
    void stopWorker();
    void startWorker(bool needsCount);
    void countArrived(long long count);
    void indexArrived(std::shared_ptr<const PoiNameIndex> index);
    std::pair<long long, long long> dataStamp() const;
    bool indexCurrent() const;
    const std::vector<PoiListRow>* page(long long index) const;
    const std::vector<PoiListRow>* store(long long index, std::vector<PoiListRow>&& rows) const;

    Db3Database& m_db;
    mutable PoiListQuery m_query;
    std::optional<int> m_category;
    int m_rows = 0;
    bool m_complete = true;
    mutable std::unordered_map<long long, std::vector<PoiListRow>> m_pages;

    std::optional<long long> m_total;
    std::chrono::milliseconds m_countBudget{10};
    long long m_indexMinRows = 20000;
    std::shared_ptr<const PoiNameIndex> m_index;
    std::pair<long long, long long> m_indexStamp; // dataStamp() when the index was asked for
    std::vector<uint32_t> m_selection;  // with the index: the list's positions in it
    std::string m_selectionText;        // ... for this search text, order and direction
    PoiListOrder m_selectionOrder = PoiListOrder::Import;
    bool m_selectionDescending = false;
    bool m_fromIndex = false;
    bool m_indexPending = false;
    mutable PoiListRow m_indexRow;      // the row rowAt() last read from the index
    std::shared_ptr<Worker> m_worker;
    std::thread m_thread;
    unsigned m_generation = 0;          // results of an older worker are dropped
};

} // namespace ardelon
