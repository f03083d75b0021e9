#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QObject>

// Puts Qt's model tester over the item models of ours below root: an index that does
// not lead back to its parent, a row count that disagrees with the rows, or a change
// signalled out of order fails the test that caused it, where a view would only show
// it as a stray crash later.
inline void checkItemModels(QObject* root) {
    for (QAbstractItemModel* m : root->findChildren<QAbstractItemModel*>()) {
        if (m->findChild<QAbstractItemModelTester*>())
            continue; // checked already
        // Not the POI grid's lazy model: its view, connected before the tester, fetches the
        // first page in answer to a reset, which a tester attached later takes for rows
        // inserted inside the reset.
        if (m->inherits("ardelon::CategoryTreeModel") || m->inherits("ardelon::PoiListModel"))
            new QAbstractItemModelTester(m, QAbstractItemModelTester::FailureReportingMode::QtTest, m);
    }
}
