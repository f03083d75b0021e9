/*
 * Builds the category dialog: a name field and an icon box that lists the open file's icon choices
 * first and then the built-in icons the file lacks, and turns the user's pick into an Image_ID.
 * The constructor fills the box once, so rows below m_choices.size() are file icons, and the
 * built-in rows carry their icon name in Qt::UserRole. accept() first asks the database whether
 * the input may pass, then imports a chosen built-in icon into the file, and only then closes.
 * After that, imageId() returns either a file icon's Image_ID or the imported one.
 */
#include "db3/ui/Tdb3AddCategoryDlg.h"

#include "common/BuiltinIcons.h"
#include "common/ui/DialogButtons.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/UiText.h"
#include "db3/ui/Db3Pictures.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ardelon {

Tdb3AddCategoryDlg::Tdb3AddCategoryDlg(Db3Database& db, const CategoryRow* current, QWidget* parent)
    : QDialog(parent), m_db(db), m_name(new QLineEdit), m_icons(new QComboBox),
      m_translate(new QCheckBox(trq("Add translation to selected language"))) {
    setObjectName(QStringLiteral("db3AddCategoryDlg"));
    setWindowTitle(trq("Category"));

    m_name->setObjectName(QStringLiteral("EditName"));
    m_name->setMinimumWidth(260);
    m_icons->setObjectName(QStringLiteral("JvImageComboBoxIcons"));
    m_icons->setIconSize(QSize(kThumbnailWidth, kThumbnailHeight));
    m_icons->setMaxVisibleItems(20);
    m_icons->view()->setMinimumWidth(220);
    // Kept for the layout of older files' dialogs; translations are not added from here.
    m_translate->setObjectName(QStringLiteral("CheckBoxTranslate"));
    m_translate->setVisible(false);

    m_choices = m_db.categoryIconChoices();
    for (const IconEntry& e : m_choices) {
        const RgbaImage* pic = m_db.iconImageForBlob(e.imageBlobId);
        m_icons->addItem(pic ? toQIcon(*pic) : QIcon(), qs(e.iconName));
        // Each row gets the thumbnail height as its size hint, so the pictures are shown at their
        // full height.
        m_icons->setItemData(m_icons->count() - 1, QSize(0, kThumbnailHeight), Qt::SizeHintRole);
    }
    // The built-in icons follow the file's own, set apart by a line; their pictures come
    // from the files beside the program.
    m_builtins = m_db.builtinIconChoices(m_choices);
    // The separator goes in only when both groups exist. It takes a row of its own, so the
    // built-in rows sit past m_choices.size(), and imageId() returns 0 for those rows.
    if (!m_builtins.empty() && !m_choices.empty())
        m_icons->insertSeparator(m_icons->count());
    for (const std::string& name : m_builtins) {
        m_icons->addItem(QIcon(qs(builtinIconPath(m_db.paths(), name))), qs(name));
        const int row = m_icons->count() - 1;
        m_icons->setItemData(row, QSize(0, kThumbnailHeight), Qt::SizeHintRole);
        m_icons->setItemData(row, trq("Built-in icon: added to the file when the category is saved"),
                             Qt::ToolTipRole);
        // accept() reads this name back to tell a built-in row from a file icon. File icon rows
        // have no UserRole data, so their text comes back empty.
        m_icons->setItemData(row, qs(name), Qt::UserRole);
    }
    if (current) {
        m_name->setText(qs(current->catname));
        if (!m_choices.empty())
            m_icons->setCurrentIndex(Db3Database::iconChoiceIndex(m_choices, *current));
    } else {
        // A new category starts without an icon: the box would otherwise pick its first
        // entry, and a forgotten choice would pass as that icon.
        m_icons->setCurrentIndex(-1);
    }

    auto* form = new QFormLayout;
    form->addRow(trq("Name:"), m_name);
    form->addRow(trq("Icon:"), m_icons);
    form->addRow(m_translate);

    QDialogButtonBox* buttons = okCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_name->setFocus();
}

QString Tdb3AddCategoryDlg::name() const {
    return m_name->text();
}

// A built-in icon imported by accept() wins over the box. Otherwise the current row gives an
// Image_ID only inside the file-icon range. Example: with 3 file icons, rows 0–2 are icons, row 3
// is the separator and row 4 is the first built-in, so picking row 4 without an import returns 0.
int Tdb3AddCategoryDlg::imageId() const {
    if (m_importedImageId)
        return m_importedImageId;
    const int i = m_icons->currentIndex();
    return i >= 0 && i < static_cast<int>(m_choices.size()) ? m_choices[static_cast<size_t>(i)].imageId : 0;
}

void Tdb3AddCategoryDlg::accept() {
    // The database decides from the name and from whether any row is chosen at all. When it
    // refuses, the dialog stays open.
    if (!m_db.validateCategoryDialog(ss(name()), m_icons->currentIndex() >= 0))
        return;
    const QString builtin = m_icons->currentData(Qt::UserRole).toString();
    // A set m_importedImageId skips the import, so a built-in icon is added to the file at most
    // once per dialog.
    if (!builtin.isEmpty() && !m_importedImageId) {
        std::optional<int> imported;
        // guarded runs the import and reports an error through the prompter. `imported` stays
        // empty when the import fails.
        guarded(m_db.prompter(), [&] { imported = m_db.addBuiltinIcon(ss(builtin)); });
        if (!imported)
            return; // the message was shown; another icon may be chosen
        m_importedImageId = *imported;
    }
    QDialog::accept();
}

} // namespace ardelon
