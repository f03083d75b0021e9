#pragma once

#include <QDialog>

class QTreeWidget;

namespace ardelon {

namespace mapdisc {
class DiscNode;
}

// "Select item": a copy of the category tree to pick the category to link.
class TCatListTreeDlg : public QDialog {
    Q_OBJECT
public:
    // `source` is the main tree; its items (texts, pictures, nodes) are copied.
    explicit TCatListTreeDlg(const QTreeWidget* source, QWidget* parent = nullptr);

    mapdisc::DiscNode* selectedNode() const;
    QTreeWidget* treeView() const { return m_tree; }

    // "OK" closes only with a category selected (not a top-level node).
    void done(int result) override;

private:
    QTreeWidget* m_tree;
};

} // namespace ardelon
