#pragma once

#include "db3/Db3Database.h"

#include <QDialog>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace ardelon {

// "Icons": the icons of the image set chosen in the main window with the number of
// categories using each, adding icons from PNG files (one, or a whole folder tree) and
// dropping the unused ones. Every check and change is the database's; the dialog lists,
// asks for files and reports.
class Tdb3IconMaintainDlg : public QDialog {
    Q_OBJECT
public:
    explicit Tdb3IconMaintainDlg(Db3Database& db, QWidget* parent = nullptr);

    void refreshIconList();
    // ImageBlob_ID of a list entry (DB3iconlistHashSet); 0 for none.
    int imageBlobIdAt(int row) const;
    // Whether anything in the file changed while the dialog was open.
    bool changed() const { return m_changed; }

    // The buttons' work once a file or folder is chosen.
    void addIconFile(const QString& path);
    void importFolder(const QString& folder);

public slots:
    void OKBtnClick();   // "Add new icon"
    void Button1Click(); // "Folder import"
    void Button2Click(); // "Drop unused icons"

private:
    Db3Database& m_db;
    std::vector<int> m_blobIds;
    QListWidget* m_list;
    bool m_changed = false;
};

} // namespace ardelon
