#include "db3/ui/CategoryPoiModel.h"

#include "common/ui/UiText.h"
#include "db3/Db3Database.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>

namespace ardelon {

CategoryPoiModel::CategoryPoiModel(Db3Database& db, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_query(db) {}

void CategoryPoiModel::setCategory(std::optional<int> categoryId) {
    m_category = categoryId;
    if (categoryId)
        m_query.setCategory(*categoryId);
    load();
}

void CategoryPoiModel::setSearchText(const std::string& text) {
    m_query.setSearchText(text);
    load();
}

void CategoryPoiModel::reload() {
    load();
}

void CategoryPoiModel::clear() {
    beginResetModel();
    m_category.reset();
    m_rows = 0;
    m_complete = true;
    m_pages.clear();
    endResetModel();
}

void CategoryPoiModel::load() {
    beginResetModel();
    m_rows = 0;
    m_complete = true;
    m_pages.clear();
    struct End {
        CategoryPoiModel* m;
        ~End() { m->endResetModel(); }
    } end{this};
    if (!m_category || !m_db.isOpen())
        return;
    if (m_query.searchText().empty()) {
        m_rows = static_cast<int>(std::min<long long>(m_query.count(), INT_MAX));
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
    const std::vector<PoiListRow>* p = page(row / kPageSize);
    const size_t at = static_cast<size_t>(row % kPageSize);
    return p && at < p->size() ? &(*p)[at] : nullptr;
}

bool CategoryPoiModel::ensureRow(int row) {
    while (row >= m_rows && canFetchMore({}))
        fetchMore({});
    return row >= 0 && row < m_rows;
}

void CategoryPoiModel::forEachRow(const std::function<bool(const PoiListRow&)>& visit) const {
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
