#pragma once

#include "db3/Db3Database.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ardelon {

// "Category": the name and icon of a new or changed category. The icon list holds the
// icons of the image set chosen in the main window, then the program's built-in icons the
// file does not have yet; a built-in icon is imported into the file when OK is pressed.
// The dialog decides nothing itself: whether OK may close it is the database's rule
// (validateCategoryDialog).
class Tdb3AddCategoryDlg : public QDialog {
    Q_OBJECT
public:
    // `current`: the category being changed (its name and icon are preset); null to add.
    Tdb3AddCategoryDlg(Db3Database& db, const CategoryRow* current, QWidget* parent = nullptr);

    QString name() const;
    // The Image_ID of the chosen icon; 0 when none is chosen.
    int imageId() const;

    void accept() override;

private:
    Db3Database& m_db;
    std::vector<IconEntry> m_choices; // DB3iconlistHashSet: list position -> icon
    std::vector<std::string> m_builtins; // list positions after m_choices
    int m_importedImageId = 0;        // the built-in icon imported by OK
    QLineEdit* m_name;
    QComboBox* m_icons;
    QCheckBox* m_translate;
};

} // namespace ardelon
