#pragma once

#include "mapdisc/AddCategory.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace ardelon {
class FormStorage;
class PathEdit;
class Prompter;
class Settings;
class TPoiListDlg;
} // namespace ardelon

namespace ardelon::mapdisc {

// "New POI category": the answers for addCategory. It decides nothing itself: whether OK
// may close it is newCategoryFormRefusal's business.
class TAddNewPOIDlg : public QDialog {
    Q_OBJECT
public:
    using PreviewProvider = std::function<TPoiListDlg&()>;
    // Whether an id is free, and where an icon of the map lies ("" when nowhere).
    using IdCheck = std::function<bool(int id)>;
    using IconLookup = std::function<std::string(const std::string& iconName)>;

    TAddNewPOIDlg(Settings& settings, Prompter& prompter, PreviewProvider preview, QWidget* parent = nullptr);

    // The proposed id and the icons of the map.
    void setProposal(const NewCategoryProposal& proposal, IdCheck idFree, IconLookup iconPath);

    // What was found wrong on opening (the IDX/URL converter missing): shown in the dialog,
    // and OK is refused for a category that needs it (not for a group category).
    void setToolProblem(const QString& problem);

    NewCategoryRequest request() const;
    bool pictureLoaded() const { return m_pictureLoaded; }

    // The handlers, public so a test can drive them as the person would.
    void EditCatNameChange();
    void CheckBoxGroupCatClick();
    void RadioButtonIcon1Click();
    void RadioButtonIcon2Click();
    void ComboIconNameListChange();
    void FilenameEditIconAfterDialog(const QString& path);
    void FilenameEditPOIAfterDialog(const QString& path);
    void RxSpinEditCatIDChange();

    void done(int result) override;

private:
    bool showPicture(const QString& file);
    QWidget* fieldWidget(int field) const;

    Prompter& m_prompter;
    PreviewProvider m_preview;
    IdCheck m_idFree;
    IconLookup m_iconPath;
    std::vector<std::string> m_iconNames;
    std::vector<std::string> m_dataList;
    bool m_pictureLoaded = false;

    QSpinBox* m_id;
    QLineEdit* m_name;
    QCheckBox* m_group;
    QRadioButton* m_iconFile;
    QRadioButton* m_iconExisting;
    PathEdit* m_iconEdit;
    QLabel* m_iconNameLabel;
    QLineEdit* m_iconName;
    QLabel* m_iconHint;
    QComboBox* m_iconList;
    QLabel* m_image;
    QSpinBox* m_mms;
    QGroupBox* m_poiDetail;
    PathEdit* m_poiFile;
    QCheckBox* m_preview_;
    QCheckBox* m_add2List;
    QCheckBox* m_alpha;
    QCheckBox* m_brand;
    FormStorage* m_storage;
    QLabel* m_problem;
};

} // namespace ardelon::mapdisc
