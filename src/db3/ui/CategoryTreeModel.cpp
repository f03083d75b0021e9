#include "db3/ui/CategoryTreeModel.h"

namespace ardelon {

CategoryTreeModel::CategoryTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void CategoryTreeModel::setCategories(const std::vector<CategoryRow>& rows, const std::vector<QIcon>& icons) {
    beginResetModel();
    m_nodes.clear();
    m_roots.clear();
    m_byId.clear();
    m_nodes.reserve(rows.size());

    // A category with two partitions or two parent rows comes more than once; the tree
    // shows it once, as its first row says.
    std::vector<std::optional<int>> parentIds;
    for (const CategoryRow& r : rows) {
        if (m_byId.count(r.categoryId))
            continue;
        Node n;
        n.categoryId = r.categoryId;
        n.text = QString::fromUtf8(r.catname.data(), static_cast<qsizetype>(r.catname.size()));
        if (r.iconaTrans >= 0 && r.iconaTrans < static_cast<int>(icons.size()))
            n.icon = icons[static_cast<size_t>(r.iconaTrans)];
        m_byId.emplace(r.categoryId, static_cast<int>(m_nodes.size()));
        m_nodes.push_back(std::move(n));
        parentIds.push_back(r.parentCategoryId);
    }

    // Parents by node. A parent the query did not return (its icon has no picture in this
    // image set) leaves its children at the top, where they can still be reached.
    const int count = static_cast<int>(m_nodes.size());
    for (int i = 0; i < count; ++i) {
        const auto& pid = parentIds[static_cast<size_t>(i)];
        if (!pid)
            continue;
        auto it = m_byId.find(*pid);
        if (it != m_byId.end() && it->second != i)
            m_nodes[static_cast<size_t>(i)].parent = it->second;
    }
    // A damaged file may hold a parent cycle; no node of a cycle would be reachable from
    // the top, so the cycle is cut where it is found and that node becomes top-level.
    std::vector<char> state(static_cast<size_t>(count), 0); // 0 new, 1 on the current path, 2 done
    std::vector<int> path;
    for (int i = 0; i < count; ++i) {
        path.clear();
        int v = i;
        while (v != -1 && state[static_cast<size_t>(v)] == 0) {
            state[static_cast<size_t>(v)] = 1;
            path.push_back(v);
            v = m_nodes[static_cast<size_t>(v)].parent;
        }
        if (v != -1 && state[static_cast<size_t>(v)] == 1)
            m_nodes[static_cast<size_t>(v)].parent = -1;
        for (int p : path)
            state[static_cast<size_t>(p)] = 2;
    }

    for (int i = 0; i < count; ++i) {
        Node& n = m_nodes[static_cast<size_t>(i)];
        std::vector<int>& siblings = n.parent < 0 ? m_roots : m_nodes[static_cast<size_t>(n.parent)].children;
        n.row = static_cast<int>(siblings.size());
        siblings.push_back(i);
    }
    endResetModel();
}

const CategoryTreeModel::Node* CategoryTreeModel::node(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const auto i = static_cast<size_t>(index.internalId());
    return i < m_nodes.size() ? &m_nodes[i] : nullptr;
}

QModelIndex CategoryTreeModel::indexOf(int categoryId) const {
    auto it = m_byId.find(categoryId);
    if (it == m_byId.end())
        return {};
    const Node& n = m_nodes[static_cast<size_t>(it->second)];
    return createIndex(n.row, 0, static_cast<quintptr>(it->second));
}

std::optional<int> CategoryTreeModel::categoryId(const QModelIndex& index) const {
    const Node* n = node(index);
    return n ? std::optional<int>(n->categoryId) : std::nullopt;
}

QModelIndex CategoryTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    const std::vector<int>* list = &m_roots;
    if (parent.isValid()) {
        const Node* p = node(parent);
        if (!p)
            return {};
        list = &p->children;
    }
    if (row >= static_cast<int>(list->size()))
        return {};
    return createIndex(row, 0, static_cast<quintptr>((*list)[static_cast<size_t>(row)]));
}

QModelIndex CategoryTreeModel::parent(const QModelIndex& child) const {
    const Node* n = node(child);
    if (!n || n->parent < 0)
        return {};
    const Node& p = m_nodes[static_cast<size_t>(n->parent)];
    return createIndex(p.row, 0, static_cast<quintptr>(n->parent));
}

int CategoryTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(m_roots.size());
    if (parent.column() != 0)
        return 0;
    const Node* p = node(parent);
    return p ? static_cast<int>(p->children.size()) : 0;
}

int CategoryTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant CategoryTreeModel::data(const QModelIndex& index, int role) const {
    const Node* n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return n->text;
    case Qt::DecorationRole:
        return n->icon;
    default:
        return {};
    }
}

Qt::ItemFlags CategoryTreeModel::flags(const QModelIndex& index) const {
    // Read-only: names change through the category page, moves through our own drag.
    return node(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace ardelon
