#pragma once

#include "db3/Db3Pois.h"
#include "poifiles/PoiFileReader.h"

#include <QDialog>

#include <vector>

class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ardelon {

class Db3Database;
class Prompter;
class Settings;

// "Batch POI rebuild": the lines of the open database's batch list, one row per imported
// file with its category, file and status. "Run batch!" replaces the POIs of every
// checked row's category by the current content of its files (Db3Pois::runBatch); the
// dialog stays open to show how each row went. A row whose category or file is gone
// cannot be checked.
class Tdb3BatchRebuildDlg : public QDialog {
    Q_OBJECT
public:
    Tdb3BatchRebuildDlg(Db3Pois& pois, Db3Database& db, const Settings& settings, Prompter& prompter,
                        QWidget* parent = nullptr);

    // "Run batch!"
    void ButtonRunClick();

    // Whether a run changed the database (the POI list must be read again).
    bool ran() const { return m_ran; }
    const std::vector<BatchRow>& rows() const { return m_rows; }
    QTreeWidget* list() const { return m_list; }

private:
    void fillList();
    void showRow(size_t index);
    // A row's check mark and status as the run left them.
    void showState(QTreeWidgetItem* item, const BatchRow& row);
    void itemChanged(QTreeWidgetItem* item, int column);

    Db3Pois& m_pois;
    Db3Database& m_db;
    Prompter& m_prompter;
    PoiFileReader m_reader;
    std::vector<BatchRow> m_rows;
    bool m_duplicates = false;
    bool m_ran = false;
    int m_filling = 0;

    QTreeWidget* m_list;
    QProgressBar* m_gauge;
    QPushButton* m_run;
};

} // namespace ardelon
