/*
 * Shows a copy of the main category tree and returns the node behind the chosen item. OK and
 * double click both pass through done, which keeps the dialog open until isLinkSelection accepts
 * the selection.
 */
#include "mapdisc/ui/TCatListTreeDlg.h"

#include "common/ui/Named.h"
#include "common/ui/UiText.h"
#include "mapdisc/MapDisc.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ardelon {

TCatListTreeDlg::TCatListTreeDlg(const QTreeWidget* source, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TCatListTreeDlg"));
    setWindowTitle(trq("Select item"));
    auto* layout = new QVBoxLayout(this);
    m_tree = named(new QTreeWidget, "TreeView");
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(source->iconSize());
    for (int i = 0; i < source->topLevelItemCount(); ++i)
        m_tree->addTopLevelItem(source->topLevelItem(i)->clone());
    layout->addWidget(m_tree);
    auto* buttons = new QDialogButtonBox;
    named(buttons->addButton(trq("OK"), QDialogButtonBox::AcceptRole), "OKBtn")->setDefault(true);
    named(buttons->addButton(trq("Cancel"), QDialogButtonBox::RejectRole), "CancelBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(360, 480);
}

mapdisc::DiscNode* TCatListTreeDlg::selectedNode() const {
    QTreeWidgetItem* item = m_tree->currentItem();
    // The node pointer is stored as an integer in column 0's UserRole. The copied items point at
    // the same nodes as the main tree, and null comes back when no item is current.
    return item ? reinterpret_cast<mapdisc::DiscNode*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

void TCatListTreeDlg::done(int result) {
    // A refused OK just returns and leaves the dialog open; Cancel always closes it.
    if (result == QDialog::Accepted && !mapdisc::isLinkSelection(selectedNode()))
        return;
    QDialog::done(result);
}

} // namespace ardelon
