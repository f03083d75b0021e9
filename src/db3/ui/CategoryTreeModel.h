#pragma once

#include "db3/Db3Database.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <optional>
#include <unordered_map>
#include <vector>

namespace ardelon {

// The category tree over the rows of the category query: one node per category, under
// the node of its parent category, in the query's order (parent name, then name). Each
// node shows the category's name and its 20 x 23 picture from the icon list.
//
// The model keeps its own copy of what it shows, so the core may rerun its query at any
// time; setCategories() rebuilds it.
class CategoryTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit CategoryTreeModel(QObject* parent = nullptr);

    // `icons` is the icon list by position; a row's picture is icons[row.iconaTrans].
    void setCategories(const std::vector<CategoryRow>& rows, const std::vector<QIcon>& icons);

    QModelIndex indexOf(int categoryId) const;
    std::optional<int> categoryId(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node {
        int categoryId = 0;
        QString text;
        QIcon icon;
        int parent = -1; // node index, -1 for a top-level node
        int row = 0;     // position among its siblings
        std::vector<int> children;
    };
    const Node* node(const QModelIndex& index) const;

    std::vector<Node> m_nodes;
    std::vector<int> m_roots;
    std::unordered_map<int, int> m_byId; // Category_ID -> node index
};

} // namespace ardelon
