/*
 * Collects the data for a new POI category and checks it before the dialog may close. The caller
 * first passes the proposed ID, the existing icon names and two lookups through setProposal(); the
 * widgets then keep three pieces of state up to date: the "idFree" property of the ID box,
 * m_pictureLoaded from the last picture shown, and m_dataList from the POI preview. request()
 * turns the widgets into a NewCategoryRequest, and done() checks that request against the form
 * rules when the user accepts. Only the three link and list checkboxes are remembered between
 * runs, through FormStorage.
 */
#include "mapdisc/ui/TAddNewPOIDlg.h"

#include "common/MessageText.h"
#include "common/Prompter.h"
#include "common/ui/DialogButtons.h"
#include "common/ui/FileFilters.h"
#include "common/ui/FormStorage.h"
#include "common/ui/Named.h"
#include "common/ui/PathEdit.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/UiText.h"
#include "mapdisc/IconName.h"
#include "mapdisc/NewCategoryForm.h"
#include "poifiles/ui/TPoiListDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ardelon::mapdisc {

// Builds every widget and gives the ones that matter an object name with named(); FormStorage
// finds its stored checkboxes by these names, so they must stay as written.
TAddNewPOIDlg::TAddNewPOIDlg(Settings& settings, Prompter& prompter, PreviewProvider preview, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_prompter(prompter), m_preview(std::move(preview)) {
    setObjectName(QStringLiteral("TAddNewPOIDlg"));
    setWindowTitle(trq("New POI category"));
    setSizeGripEnabled(true);

    // The ID cannot be typed or stepped here; its only source is setProposal(), so no signal of
    // the ID box is connected.
    m_id = named(new QSpinBox, "RxSpinEditCatID");
    m_id->setRange(0, 999999);
    m_id->setReadOnly(true);
    m_id->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_id->setAutoFillBackground(true);
    m_name = named(new QLineEdit, "EditCatName");
    // Each edit of the category name rebuilds the icon name with makeIconName(), replacing
    // anything typed into the icon name field.
    connect(m_name, &QLineEdit::textChanged, this, [this] { EditCatNameChange(); });
    m_group = named(new QCheckBox(trq("Group category")), "CheckBoxGroupCat");
    connect(m_group, &QCheckBox::clicked, this, [this] { CheckBoxGroupCatClick(); });

    m_iconFile = named(new QRadioButton(trq("New from file")), "RadioButtonIcon1");
    m_iconFile->setChecked(true);
    m_iconExisting = named(new QRadioButton(trq("Existing")), "RadioButtonIcon2");
    connect(m_iconFile, &QRadioButton::clicked, this, [this] { RadioButtonIcon1Click(); });
    connect(m_iconExisting, &QRadioButton::clicked, this, [this] { RadioButtonIcon2Click(); });
    m_iconEdit = named(new PathEdit(PathEdit::Mode::OpenFile), "FilenameEditIcon");
    m_iconEdit->setFilter(trq("PNG images (*.png)") + QStringLiteral(";;") + trq("All files") + QStringLiteral(" (*)"));
    m_iconEdit->setFileKind(QStringLiteral("icon"));
    connect(m_iconEdit, &PathEdit::afterDialog, this, &TAddNewPOIDlg::FilenameEditIconAfterDialog);
    m_iconNameLabel = new QLabel(trq("Name:"));
    m_iconName = named(new QLineEdit, "EIconName");
    m_iconName->setMaxLength(32);
    m_iconNameLabel->setBuddy(m_iconName);
    m_iconHint = new QLabel(trq("(34x39px)"));
    m_iconList = named(new QComboBox, "ComboIconNameList");
    // Hidden at first because "New from file" starts checked; the two radio handlers switch
    // between the file picker widgets and this list.
    m_iconList->setVisible(false);
    connect(m_iconList, &QComboBox::currentIndexChanged, this, [this] { ComboIconNameListChange(); });
    m_image = named(new QLabel, "ImageCat");
    // The frame is exactly the size the hint asks for, and showPicture() scales into this size.
    m_image->setFixedSize(34, 39);
    m_image->setFrameShape(QFrame::StyledPanel);
    m_image->setAlignment(Qt::AlignCenter);

    m_mms = named(new QSpinBox, "RxSpinEditMMS");
    m_mms->setRange(0, 9999999);
    m_mms->setValue(4000);
    m_mms->setSuffix(QStringLiteral(" m"));
    connect(m_mms, &QSpinBox::valueChanged, this, [this] { RxSpinEditCatIDChange(); });
    m_poiFile = named(new PathEdit(PathEdit::Mode::OpenFile), "FilenameEditPOI");
    m_poiFile->setFilter(poiFileFilter());
    m_poiFile->setFileKind(QStringLiteral("poi"));
    m_poiFile->setMinimumWidth(320);
    connect(m_poiFile, &PathEdit::afterDialog, this, &TAddNewPOIDlg::FilenameEditPOIAfterDialog);
    m_preview_ = named(new QCheckBox(trq("Show POI preview dialog")), "CheckBoxPreviewPOI");
    m_preview_->setChecked(true);
    m_add2List = named(new QCheckBox(trq("Append poi file to the list for future multiple rebuilding")),
                       "CheckBoxAdd2PoiList");
    m_add2List->setChecked(true);
    m_alpha = named(new QCheckBox(trq("Auto link to alpha sort category")), "CheckBoxAlhaSort");
    m_alpha->setChecked(true);
    m_brand = named(new QCheckBox(trq("Auto link to similar group category (different brand)")),
                    "CheckBoxAutoBrnadLink");
    m_brand->setChecked(true);

    auto* top = new QFormLayout;
    top->addRow(trq("ID:"), m_id);
    top->addRow(trq("Name:"), m_name);
    top->addRow(QString(), m_group);

    auto* iconBox = new QGroupBox(trq("Icon"));
    auto* radios = new QHBoxLayout;
    radios->addWidget(m_iconFile);
    radios->addWidget(m_iconExisting);
    radios->addStretch(1);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_iconNameLabel);
    nameRow->addWidget(m_iconName, 1);
    nameRow->addWidget(m_iconHint);
    auto* iconLeft = new QVBoxLayout;
    iconLeft->addLayout(radios);
    iconLeft->addWidget(m_iconEdit);
    iconLeft->addLayout(nameRow);
    iconLeft->addWidget(m_iconList);
    auto* iconRow = new QHBoxLayout(iconBox);
    iconRow->addLayout(iconLeft, 1);
    iconRow->addWidget(m_image, 0, Qt::AlignTop);

    m_poiDetail = named(new QGroupBox(trq("POI detail")), "GroupBoxPOI");
    auto* poi = new QVBoxLayout(m_poiDetail);
    auto* mmsRow = new QHBoxLayout;
    mmsRow->addWidget(new QLabel(trq("Max map scale:")));
    mmsRow->addWidget(m_mms);
    mmsRow->addStretch(1);
    poi->addLayout(mmsRow);
    auto* fileLabel = new QLabel(trq("POI data file (asc|gpx|kml|ov2):"));
    fileLabel->setBuddy(m_poiFile);
    poi->addWidget(fileLabel);
    poi->addWidget(m_poiFile);
    poi->addWidget(m_preview_);
    poi->addWidget(m_add2List);
    poi->addWidget(m_alpha);

    auto* extra = new QGroupBox(trq("Extra options"));
    auto* extraLayout = new QVBoxLayout(extra);
    extraLayout->addWidget(m_brand);

    m_problem = named(new QLabel, "LabelProblem");
    m_problem->setWordWrap(true);
    // Stays hidden until setToolProblem() gives it text.
    m_problem->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_problem->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_problem);
    layout->addLayout(top);
    layout->addWidget(iconBox);
    layout->addWidget(m_poiDetail);
    layout->addWidget(extra);
    layout->addStretch(1);
    layout->addWidget(okCancelButtons(this));
    m_name->setFocus();

    // Only the three checkbox states are stored, and the keys hold the object names set above.
    m_storage = new FormStorage(this, settings, QStringLiteral("TAddNewPOIDlg"), FormStorage::NoPlacement, &prompter);
    m_storage->add({QStringLiteral("CheckBoxAdd2PoiList.Checked"), QStringLiteral("CheckBoxAlhaSort.Checked"),
                    QStringLiteral("CheckBoxAutoBrnadLink.Checked")});
}

// Must run before the dialog is shown; without it no ID check runs and the icon list stays empty.
void TAddNewPOIDlg::setProposal(const NewCategoryProposal& proposal, IdCheck idFree, IconLookup iconPath) {
    m_idFree = std::move(idFree);
    m_iconPath = std::move(iconPath);
    m_iconNames = proposal.iconNames;
    {
        // Blocks the list's signals while it is filled, so ComboIconNameListChange() does not load
        // pictures for items that are only being added.
        const QSignalBlocker block(m_iconList);
        m_iconList->clear();
        for (const auto& n : m_iconNames)
            m_iconList->addItem(qs(n));
        // An empty name list leaves no current item (-1), so request() reports an empty
        // existingIcon.
        m_iconList->setCurrentIndex(m_iconList->count() > 0 ? 0 : -1);
    }
    m_id->setValue(proposal.id);
    // setValue() starts no check, since nothing listens to the ID box, so the check is run here by
    // hand.
    RxSpinEditCatIDChange();
}

void TAddNewPOIDlg::setToolProblem(const QString& problem) {
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
}

// Gives done() the widget that should take the focus for a missing field; a number outside the
// field enum gives null.
QWidget* TAddNewPOIDlg::fieldWidget(int field) const {
    switch (static_cast<NewCategoryField>(field)) {
    case NewCategoryField::Id:
        return m_id;
    case NewCategoryField::Name:
        return m_name;
    case NewCategoryField::IconPicture:
        // The picture is asked for in whichever place the radio buttons show: the file picker, or
        // the list of existing icons.
        return m_iconFile->isChecked() ? static_cast<QWidget*>(m_iconEdit) : m_iconList;
    case NewCategoryField::IconName:
        return m_iconName;
    case NewCategoryField::ExistingIcon:
        return m_iconList;
    case NewCategoryField::PoiData:
        return m_poiFile;
    }
    return nullptr;
}

void TAddNewPOIDlg::RxSpinEditCatIDChange() {
    // With no check set, every ID counts as free.
    const bool free = !m_idFree || m_idFree(m_id->value());
    QPalette p = m_id->palette();
    p.setColor(QPalette::Base, free ? palette().color(QPalette::Highlight).lighter(170) : QColor(Qt::red));
    m_id->setPalette(p);
    // done() reads this stored result and does not ask the check again, so it always reflects the
    // last call here.
    m_id->setProperty("idFree", free);
}

void TAddNewPOIDlg::EditCatNameChange() {
    m_iconName->setText(qs(makeIconName(ss(m_name->text()))));
}

void TAddNewPOIDlg::CheckBoxGroupCatClick() {
    // Group categories hold no POI data, so the POI detail box is hidden and the dialog shrinks to
    // fit.
    m_poiDetail->setVisible(!m_group->isChecked());
    adjustSize();
}

bool TAddNewPOIDlg::showPicture(const QString& file) {
    QPixmap pixmap;
    // An empty path or an unreadable file clears the image and marks that no picture is loaded;
    // done() passes this flag on to the form rules.
    if (file.isEmpty() || !pixmap.load(file)) {
        m_image->clear();
        m_pictureLoaded = false;
        return false;
    }
    // Kept in proportion: a 68x78 picture becomes 34x39, while a 100x50 one becomes 34x17.
    m_image->setPixmap(pixmap.scaled(m_image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_pictureLoaded = true;
    return true;
}

void TAddNewPOIDlg::RadioButtonIcon1Click() {
    m_iconEdit->setVisible(true);
    m_iconName->setVisible(true);
    m_iconNameLabel->setVisible(true);
    m_iconHint->setVisible(true);
    m_iconList->setVisible(false);
    // Shows the chosen file again, so m_pictureLoaded once more describes the file and not the
    // last existing icon shown.
    showPicture(m_iconEdit->text());
}

void TAddNewPOIDlg::RadioButtonIcon2Click() {
    m_iconList->setVisible(true);
    m_iconEdit->setVisible(false);
    m_iconName->setVisible(false);
    m_iconNameLabel->setVisible(false);
    m_iconHint->setVisible(false);
    ComboIconNameListChange();
}

void TAddNewPOIDlg::ComboIconNameListChange() {
    // When "New from file" is checked, a change of the hidden list must not replace the file
    // picture or its flag.
    if (!m_iconExisting->isChecked())
        return;
    // With no lookup or no current item the path is empty, and showPicture() clears the image.
    std::string path = m_iconPath && m_iconList->currentIndex() >= 0 ? m_iconPath(ss(m_iconList->currentText())) : "";
    showPicture(qs(path));
}

void TAddNewPOIDlg::FilenameEditIconAfterDialog(const QString& path) {
    m_iconEdit->setText(path);
    // The path stays in the field even when the picture cannot be read; only the warning and the
    // cleared flag show the failure.
    if (!showPicture(path))
        m_prompter.warning(fmt(ardelon::tr("Can't read the picture %s"), quoteShort(ss(path))));
}

void TAddNewPOIDlg::FilenameEditPOIAfterDialog(const QString& path) {
    // Cleared first, so a new choice never keeps lines from the file chosen before; with an empty
    // path or no preview source the list stays empty and the field is left as it is.
    m_dataList.clear();
    if (path.isEmpty() || !m_preview)
        return;
    TPoiListDlg* preview = readIntoPreview(m_preview, path, m_preview_->isChecked(), m_prompter);
    if (!preview) {
        // A file that could not be read is taken out of the field, so the form rules see no POI
        // file.
        m_poiFile->setText(QString());
        return;
    }
    preview->getAscFormat(m_dataList);
    // The field shows the file name the preview reports.
    m_poiFile->setText(qs(preview->GetFileName()));
}

NewCategoryRequest TAddNewPOIDlg::request() const {
    NewCategoryRequest r;
    r.id = m_id->value();
    r.name = ss(m_name->text());
    r.group = m_group->isChecked();
    r.iconFromFile = m_iconFile->isChecked();
    r.iconFile = ss(m_iconEdit->text());
    r.iconName = ss(m_iconName->text());
    r.existingIcon = m_iconList->currentIndex() >= 0 ? ss(m_iconList->currentText()) : std::string();
    // The scale goes out as decimal text, so the default 4000 becomes "4000".
    r.maxMapScale = std::to_string(m_mms->value());
    r.poiFile = ss(m_poiFile->text());
    r.dataList = m_dataList;
    r.add2PoiList = m_add2List->isChecked();
    r.alphaLink = m_alpha->isChecked();
    r.brandLink = m_brand->isChecked();
    return r;
}

void TAddNewPOIDlg::done(int result) {
    // Only acceptance is checked; every other result closes the dialog at once.
    if (result == QDialog::Accepted) {
        NewCategoryRequest r = request();
        NewCategoryForm form;
        form.idFree = m_id->property("idFree").toBool();
        form.name = r.name;
        form.groupCategory = r.group;
        form.iconFromFile = r.iconFromFile;
        form.iconName = r.iconName;
        form.existingIcon = r.existingIcon;
        form.pictureLoaded = m_pictureLoaded;
        form.poiFile = r.poiFile;
        form.poiLines = r.dataList.size();
        form.existingIconNames = m_iconNames;
        // The form rules may refuse and report missing fields at the same time; the list of
        // missing fields is added to the refusal text.
        std::string refusal = newCategoryFormRefusal(form);
        const std::vector<NewCategoryField> missing = missingNewCategoryFields(form);
        if (!missing.empty()) {
            // Which values are missing, and the first of them gets the focus; everything
            // typed stays as it is.
            std::string names;
            for (NewCategoryField f : missing)
                names += (names.empty() ? "" : ", ") + newCategoryFieldCaption(f);
            refusal += " " + fmt(ardelon::tr("Missing: %s."), names);
        } else if (refusal.empty() && !r.group && !m_problem->text().isEmpty()) {
            refusal = ss(m_problem->text());
        }
        if (!refusal.empty()) {
            m_prompter.warning(refusal);
            if (!missing.empty())
                if (QWidget* w = fieldWidget(static_cast<int>(missing.front())))
                    w->setFocus(Qt::OtherFocusReason);
            // Returning without QDialog::done() keeps the dialog open with everything that was
            // typed.
            return;
        }
    }
    QDialog::done(result);
}

} // namespace ardelon::mapdisc
