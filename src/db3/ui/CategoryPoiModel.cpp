#include "db3/ui/CategoryPoiModel.h"

#include "common/ui/UiText.h"
#include "db3/Db3Database.h"
#include "common/Error.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace ardelon {

namespace {

int clampRows(long long n) { return static_cast<int>(std::min<long long>(n, INT_MAX)); }

} // namespace

// What the model and its worker thread share: the worker's connection, so that a new
// category or a change of the file interrupts a count or a read at once.
struct CategoryPoiModel::Worker {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    sqlite3* connection = nullptr;

    void interrupt() {
        cancel = true;
        const std::lock_guard<std::mutex> lock(mutex);
        if (connection)
            sqlite3_interrupt(connection);
    }
};

CategoryPoiModel::CategoryPoiModel(Db3Database& db, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_query(db) {}

CategoryPoiModel::~CategoryPoiModel() { stopWorker(); }

void CategoryPoiModel::setCategory(std::optional<int> categoryId) {
    m_category = categoryId;
    if (categoryId)
        m_query.setCategory(*categoryId);
    restart();
}

void CategoryPoiModel::setSearchText(const std::string& text) {
    m_query.setSearchText(text);
    load();
}

void CategoryPoiModel::reload() {
    restart();
}

void CategoryPoiModel::clear() {
    stopWorker();
    ++m_generation;
    beginResetModel();
    m_category.reset();
    m_rows = 0;
    m_complete = true;
    m_pages.clear();
    m_total.reset();
    m_index.reset();
    m_selection.clear();
    m_fromIndex = false;
    endResetModel();
}

void CategoryPoiModel::restart() {
    // Whatever was counted or read belongs to the list before.
    stopWorker();
    ++m_generation;
    m_total.reset();
    load(true);
    if (m_category && m_db.isOpen() && !m_total && !m_query.searchText().empty()) {
        // A search list does not count the category: a small one is counted here.
        PoiListQuery all(m_db);
        all.setCategory(*m_category);
        m_total = all.countWithin(m_countBudget);
    }
    if (!m_category || !m_db.isOpen() || (m_total && *m_total < m_indexMinRows))
        return;
    // A worker reads the file as it is committed: inside an open transaction the file
    // is counted here, and no index is read.
    if (sqlite3_get_autocommit(m_db.connection().handle()) == 0) {
        if (!m_total) {
            PoiListQuery all(m_db);
            all.setCategory(*m_category);
            countArrived(all.count());
        }
        return;
    }
    startWorker(!m_total);
}

void CategoryPoiModel::stopWorker() {
    m_indexPending = false;
    if (m_worker)
        m_worker->interrupt();
    if (m_thread.joinable())
        m_thread.join();
    m_worker.reset();
}

std::pair<long long, long long> CategoryPoiModel::dataStamp() const {
    // Changes over this connection, and commits of any other connection to the file.
    sqlite3* db = m_db.connection().handle();
    long long version = 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "pragma data_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return {sqlite3_total_changes64(db), version};
}

bool CategoryPoiModel::indexCurrent() const {
    return m_index && m_db.isOpen() && dataStamp() == m_indexStamp;
}

void CategoryPoiModel::startWorker(bool needsCount) {
    m_worker = std::make_shared<Worker>();
    m_indexStamp = dataStamp();
    const std::string path = m_db.connection().path();
    const PoiQueryKind kind = m_db.poiQueryKind();
    const int category = *m_category;
    const long long minRows = m_indexMinRows;
    const unsigned generation = m_generation;
    m_indexPending = true;
    m_thread = std::thread([this, worker = m_worker, path, kind, category, minRows, needsCount, generation] {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
        if (db)
            sqlite3_busy_timeout(db, 3000);
        {
            const std::lock_guard<std::mutex> lock(worker->mutex);
            worker->connection = db;
        }
        try {
            if (!db)
                throw Error(path);
            long long count = -1;
            if (needsCount && !worker->cancel) {
                count = countPoiList(db, kind, category);
                QMetaObject::invokeMethod(
                    this, [this, count, generation] {
                        if (generation == m_generation)
                            countArrived(count);
                    },
                    Qt::QueuedConnection);
            }
            if ((count < 0 || count >= minRows) && !worker->cancel) {
                std::shared_ptr<const PoiNameIndex> index = PoiNameIndex::read(db, kind, category, worker->cancel);
                if (index)
                    QMetaObject::invokeMethod(
                        this, [this, index, generation] {
                            if (generation == m_generation)
                                indexArrived(index);
                        },
                        Qt::QueuedConnection);
            }
        } catch (const std::exception&) {
            // Interrupted, or the file could not be read: the queries go on answering.
        }
        {
            const std::lock_guard<std::mutex> lock(worker->mutex);
            worker->connection = nullptr;
        }
        sqlite3_close(db);
        QMetaObject::invokeMethod(
            this, [this, generation] {
                if (generation != m_generation)
                    return;
                m_indexPending = false;
                emit backgroundDone();
            },
            Qt::QueuedConnection);
    });
}

void CategoryPoiModel::countArrived(long long count) {
    m_total = count;
    if (m_category && !m_fromIndex && m_query.searchText().empty() && !m_complete) {
        if (count >= m_rows) {
            // The first rows are on screen already: the rest joins behind them.
            if (clampRows(count) > m_rows) {
                beginInsertRows({}, m_rows, clampRows(count) - 1);
                m_rows = clampRows(count);
                endInsertRows();
            }
            m_complete = true;
        } else {
            try {
                load();
            } catch (const std::exception&) {
            }
        }
    }
    emit totalKnown();
}

void CategoryPoiModel::indexArrived(std::shared_ptr<const PoiNameIndex> index) {
    if (!m_category || !m_db.isOpen() || dataStamp() != m_indexStamp)
        return; // the file changed while it was read
    m_index = std::move(index);
    const bool counted = m_total.has_value();
    m_total = static_cast<long long>(m_index->size());
    if (!m_fromIndex) {
        std::vector<uint32_t> selection = selectFromIndex({});
        // The index lists what the queries list, in the same order: the rows shown are
        // its beginning, and the rest joins behind them without a reset.
        bool same = static_cast<long long>(selection.size()) >= m_rows;
        for (auto p = m_pages.begin(); same && p != m_pages.end(); ++p)
            for (size_t i = 0; same && i < p->second.size(); ++i) {
                const long long row = p->first * kPageSize + static_cast<long long>(i);
                same = row < static_cast<long long>(selection.size()) &&
                       m_index->row(selection[static_cast<size_t>(row)]).poiId == p->second[i].poiId;
            }
        if (same) {
            m_selection = std::move(selection);
            m_fromIndex = true;
            m_complete = true;
            m_pages.clear();
            if (clampRows(static_cast<long long>(m_selection.size())) > m_rows) {
                beginInsertRows({}, m_rows, clampRows(static_cast<long long>(m_selection.size())) - 1);
                m_rows = clampRows(static_cast<long long>(m_selection.size()));
                endInsertRows();
            }
        } else {
            load();
        }
    }
    if (!counted)
        emit totalKnown();
    emit indexReady();
}

std::vector<uint32_t> CategoryPoiModel::selectFromIndex(std::vector<uint32_t>&& before) {
    const std::string& text = m_query.searchText();
    // Narrowing a list of millions costs more than a fresh search, which finds its
    // candidates without matching every name.
    const bool narrower = !before.empty() && before.size() <= m_index->size() / 16 &&
                          m_selectionOrder == m_query.order() &&
                          m_selectionDescending == m_query.descending() &&
                          text.compare(0, m_selectionText.size(), m_selectionText) == 0;
    std::vector<uint32_t> out =
        m_index->select(text, m_query.order(), m_query.descending(), narrower ? &before : nullptr);
    m_selectionText = text;
    m_selectionOrder = m_query.order();
    m_selectionDescending = m_query.descending();
    return out;
}

void CategoryPoiModel::load(bool dropIndex) {
    beginResetModel();
    // Dropped only now: until the reset begins, the rows shown are the index's.
    if (dropIndex)
        m_index.reset();
    m_rows = 0;
    m_complete = true;
    m_pages.clear();
    std::vector<uint32_t> before;
    if (m_fromIndex)
        before.swap(m_selection);
    m_selection.clear();
    m_fromIndex = false;
    struct End {
        CategoryPoiModel* m;
        ~End() { m->endResetModel(); }
    } end{this};
    if (!m_category || !m_db.isOpen())
        return;
    if (m_index && !indexCurrent())
        m_index.reset(); // the file changed without a reload
    if (m_index) {
        m_selection = selectFromIndex(std::move(before));
        m_rows = clampRows(static_cast<long long>(m_selection.size()));
        m_fromIndex = true;
        return;
    }
    if (m_query.searchText().empty()) {
        if (!m_total)
            m_total = m_query.countWithin(m_countBudget);
        if (m_total) {
            m_rows = clampRows(*m_total);
            return;
        }
        // Counting takes longer than the first rows may: they come first, the length
        // once the worker has counted.
        std::vector<PoiListRow> first = m_query.fetch(0, kPageSize);
        m_rows = static_cast<int>(first.size());
        m_complete = m_rows < kPageSize;
        if (m_complete)
            m_total = m_rows;
        store(0, std::move(first));
        return;
    }
    // A search: the first page now, the rest as the view scrolls.
    std::vector<PoiListRow> first = m_query.fetch(0, kPageSize);
    m_rows = static_cast<int>(first.size());
    m_complete = m_rows < kPageSize;
    store(0, std::move(first));
}

const std::vector<PoiListRow>* CategoryPoiModel::page(long long index) const {
    auto it = m_pages.find(index);
    if (it != m_pages.end())
        return &it->second;
    if (!m_category || !m_db.isOpen())
        return nullptr;
    std::vector<PoiListRow> rows;
    try {
        rows = m_query.fetch(index * kPageSize, kPageSize);
    } catch (const std::exception&) {
        // A view asking for rows cannot be answered with a message box; the rows stay
        // empty and the next action on the list reports what is wrong.
        return nullptr;
    }
    return store(index, std::move(rows));
}

const std::vector<PoiListRow>* CategoryPoiModel::store(long long index,
                                                       std::vector<PoiListRow>&& rows) const {
    if (m_pages.size() >= kMaxPages && !m_pages.count(index)) {
        // Keep the pages around the one in use; the farthest goes.
        auto farthest = m_pages.begin();
        for (auto p = m_pages.begin(); p != m_pages.end(); ++p)
            if (std::llabs(p->first - index) > std::llabs(farthest->first - index))
                farthest = p;
        m_pages.erase(farthest);
    }
    auto& slot = m_pages[index];
    slot = std::move(rows);
    return &slot;
}

const PoiListRow* CategoryPoiModel::rowAt(int row) const {
    if (row < 0 || row >= m_rows)
        return nullptr;
    if (m_fromIndex && m_index) {
        m_indexRow = m_index->row(m_selection[static_cast<size_t>(row)]);
        return &m_indexRow;
    }
    const std::vector<PoiListRow>* p = page(row / kPageSize);
    const size_t at = static_cast<size_t>(row % kPageSize);
    return p && at < p->size() ? &(*p)[at] : nullptr;
}

bool CategoryPoiModel::ensureRow(int row) {
    // A row far down a list not yet counted: one count now, rather than reading every
    // page before it.
    if (row >= m_rows && !m_complete && !m_fromIndex && m_query.searchText().empty() && m_category &&
        m_db.isOpen()) {
        try {
            countArrived(m_query.count());
        } catch (const std::exception&) {
            // The pages below report nothing either; the list stays as it is.
        }
    }
    while (row >= m_rows && canFetchMore({}))
        fetchMore({});
    return row >= 0 && row < m_rows;
}

void CategoryPoiModel::forEachRow(const std::function<bool(const PoiListRow&)>& visit) const {
    if (m_fromIndex && indexCurrent()) {
        for (uint32_t at : m_selection)
            if (!visit(m_index->row(at)))
                break;
        return;
    }
    if (m_category && m_db.isOpen())
        m_query.forEach(visit);
}

int CategoryPoiModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int CategoryPoiModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CategoryPoiModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::TextAlignmentRole && role != Qt::ToolTipRole))
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == NameColumn ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    const PoiListRow* r = rowAt(index.row());
    if (!r)
        return {};
    switch (index.column()) {
    case NameColumn:
        // Stored as UTF-8 bytes; broken bytes show as replacement characters.
        return QString::fromUtf8(r->name.data(), static_cast<qsizetype>(r->name.size()));
    case LatColumn:
        return role == Qt::ToolTipRole ? QVariant() : QString::number(r->lat, 'f', 6);
    case LonColumn:
        return role == Qt::ToolTipRole ? QVariant() : QString::number(r->lon, 'f', 6);
    default:
        return {};
    }
}

QVariant CategoryPoiModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A first click on a caption sorts A to Z (the view's own default would be Z to A).
    if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole)
        return QVariant::fromValue(Qt::AscendingOrder);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The fields' display labels; the name field has none of its own.
    switch (section) {
    case NameColumn:
        return trq("Name");
    case LatColumn:
        return trq("Latitude");
    case LonColumn:
        return trq("Longitude");
    default:
        return {};
    }
}

Qt::ItemFlags CategoryPoiModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void CategoryPoiModel::sort(int column, Qt::SortOrder order) {
    PoiListOrder by = PoiListOrder::Import;
    switch (column) {
    case NameColumn:
        by = PoiListOrder::Name;
        break;
    case LatColumn:
        by = PoiListOrder::Latitude;
        break;
    case LonColumn:
        by = PoiListOrder::Longitude;
        break;
    default:
        break;
    }
    const bool descending = by != PoiListOrder::Import && order == Qt::DescendingOrder;
    if (by == m_query.order() && descending == m_query.descending())
        return;
    m_query.setOrder(by, descending);
    try {
        load();
    } catch (const std::exception&) {
        // A view sorting cannot show a message; the list stays empty until the next load.
    }
}

bool CategoryPoiModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_complete;
}

void CategoryPoiModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    // Rows so far fill whole pages: the next page starts where the list ends.
    const long long next = m_rows / kPageSize;
    std::vector<PoiListRow> rows;
    try {
        rows = m_query.fetch(next * kPageSize, kPageSize);
    } catch (const std::exception&) {
        m_complete = true;
        return;
    }
    const int n = static_cast<int>(rows.size());
    if (n < kPageSize)
        m_complete = true;
    if (n == 0)
        return;
    beginInsertRows({}, m_rows, m_rows + n - 1);
    store(next, std::move(rows));
    m_rows += n;
    endInsertRows();
}

} // namespace ardelon
