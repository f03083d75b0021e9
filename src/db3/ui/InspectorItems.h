#pragma once

#include "common/ui/UiText.h"

#include <QFont>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace ardelon {

// The rows of the read-mostly "inspector" trees on the DB3 pages (category and POI
// details): bold group captions spanning both columns, and field rows captioned with the
// field's display label in the user-interface language.

namespace detail {
inline QTreeWidgetItem* styleInspectorGroup(QTreeWidgetItem* item, const QString& caption) {
    item->setText(0, caption);
    item->setFlags(Qt::ItemIsEnabled);
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    item->setFirstColumnSpanned(true);
    return item;
}
} // namespace detail

inline QTreeWidgetItem* inspectorGroup(QTreeWidget* tree, const QString& caption) {
    return detail::styleInspectorGroup(new QTreeWidgetItem(tree), caption);
}

inline QTreeWidgetItem* inspectorGroup(QTreeWidgetItem* parent, const QString& caption) {
    return detail::styleInspectorGroup(new QTreeWidgetItem(parent), caption);
}

// Read-only until the owner says otherwise, but the text can be selected and copied.
// `label` is the English display label, translated here.
inline QTreeWidgetItem* inspectorField(QTreeWidgetItem* group, const char* label) {
    auto* item = new QTreeWidgetItem(group);
    item->setText(0, trq(label));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace ardelon
