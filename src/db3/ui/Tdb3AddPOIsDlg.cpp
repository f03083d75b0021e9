/*
 * Builds the "Add POIs" dialog: partition properties in three spin boxes, a POI file read through
 * the shared preview window, and the options for deleting current POIs and checking duplicates. A
 * path chosen in the picker, fetched by the online source or passed in directly goes to
 * readPoiFile, which reads it through readIntoPreview. On success the dialog keeps pointers to the
 * preview and its POI list, and records the file the preview actually read. request() packs the
 * spin values and the options, plus the preview's filter or column mapping as batch options.
 * done() lets the POI rules veto OK, and the destructor empties the preview's list inside a model
 * reset.
 */
#include "db3/ui/Tdb3AddPOIsDlg.h"

#include "common/Settings.h"
#include "common/ui/DialogButtons.h"
#include "common/ui/FormStorage.h"
#include "common/ui/FileFilters.h"
#include "common/ui/PathEdit.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/UiText.h"
#include "poifiles/ui/PoiListModel.h"
#include "poifiles/ui/TPoiListDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ardelon {

namespace {

// Creates a named, right-aligned spin box. The value is set after the range, so it is clamped to
// [minimum, maximum].
QSpinBox* spinBox(const char* name, int minimum, int maximum, int value) {
    auto* box = new QSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setAlignment(Qt::AlignRight);
    return box;
}

} // namespace

Tdb3AddPOIsDlg::Tdb3AddPOIsDlg(Db3Pois& pois, Settings& settings, Prompter& prompter, PreviewProvider preview,
                               QWidget* parent)
    : QDialog(parent), m_pois(pois), m_prompter(prompter), m_preview(std::move(preview)) {
    setObjectName(QStringLiteral("db3AddPOIsDlg"));
    setWindowTitle(trq("POIs"));

    // A default-constructed PartitionProperties supplies the starting values. setPartition
    // overwrites them later.
    const PartitionProperties defaults;
    m_zoom = spinBox("JvSpinEditMapZoomLevel", 0, 9999999, defaults.zoom);
    m_zoom->setGroupSeparatorShown(true);
    m_priority = spinBox("JvSpinEditMapPriority", 0, 9999, defaults.priority);
    m_alert = spinBox("JvSpinEditAlertDistance", 0, 999999, defaults.alertDistance);
    m_alert->setToolTip(trq("Used only for some Discover units (value >0)"));
    m_alertShown = new QCheckBox(trq("Alert"));
    m_alertShown->setObjectName(QStringLiteral("CheckBoxW"));
    // It shows the alert distance's state; it is not a control of its own.
    m_alertShown->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Together with the mouse transparency above, this means neither mouse nor keyboard can change
    // the box, so its state follows alertChanged alone.
    m_alertShown->setFocusPolicy(Qt::NoFocus);
    connect(m_alert, &QSpinBox::valueChanged, this, &Tdb3AddPOIsDlg::alertChanged);
    // Called once by hand so the box matches the initial alert value before any change signal
    // arrives.
    alertChanged(m_alert->value());

    auto* alertRow = new QHBoxLayout;
    alertRow->addWidget(m_alert);
    alertRow->addWidget(new QLabel(trq("meters")));
    alertRow->addSpacing(12);
    alertRow->addWidget(m_alertShown);
    alertRow->addStretch(1);

    auto* note = new QLabel(trq("*Only for some Discover units. Value >0 makes it warnable."));
    note->setObjectName(QStringLiteral("LabelNote"));
    note->setWordWrap(true);
    QFont small = note->font();
    small.setItalic(true);
    note->setFont(small);

    m_file = new PathEdit(PathEdit::Mode::OpenFile);
    m_file->setObjectName(QStringLiteral("FilenameEditPOI"));
    m_file->setFilter(poiFileFilter());
    m_file->setFileKind(QStringLiteral("poi"));
    m_file->setDialogTitle(trq("Open POI data file"));
    m_file->setMinimumWidth(360);
    // The picker's afterDialog passes the chosen path straight to readPoiFile, so a file is read
    // as soon as it is picked.
    connect(m_file, &PathEdit::afterDialog, this, &Tdb3AddPOIsDlg::readPoiFile);
    m_online = new QPushButton(trq("Online"));
    m_online->setObjectName(QStringLiteral("btnOnline"));
    // Not auto-default, so pressing Enter while the button has focus does not start a download.
    m_online->setAutoDefault(false);
    // Shown once there is a catalogue to open (setOnlineSource).
    m_online->setVisible(false);
    connect(m_online, &QPushButton::clicked, this, &Tdb3AddPOIsDlg::btnOnlineClick);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_online);
    auto* fileLabel = new QLabel(trq("POI data file (asc|gpx|kml|ov2):"));
    fileLabel->setBuddy(m_file);

    m_showPreview = new QCheckBox(trq("Show POI preview dialog"));
    m_showPreview->setObjectName(QStringLiteral("CheckBoxPreviewPOI"));
    m_showPreview->setChecked(true);
    m_deleteCurrent = new QCheckBox(trq("Delete current POIs before add!"));
    m_deleteCurrent->setObjectName(QStringLiteral("CheckBoxDelCurrent"));
    // Stays disabled until setPartition reports an existing partition, since without one there are
    // no current POIs to delete.
    m_deleteCurrent->setEnabled(false);
    // clicked fires only for the user's clicks, not for setChecked calls. setPartition re-enables
    // the duplicates box itself.
    connect(m_deleteCurrent, &QCheckBox::clicked, this, &Tdb3AddPOIsDlg::deleteCurrentClicked);
    m_duplicates = new QCheckBox(trq("Check for duplicate coordinates"));
    m_duplicates->setObjectName(QStringLiteral("CheckBoxDuplicates"));

    auto* form = new QFormLayout;
    form->addRow(trq("Map zoom level:"), m_zoom);
    form->addRow(trq("Map priority:"), m_priority);
    form->addRow(trq("Alert distance:"), alertRow);
    form->addRow(note);

    QDialogButtonBox* buttons = okCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addWidget(fileLabel);
    layout->addLayout(fileRow);
    layout->addWidget(m_showPreview);
    layout->addSpacing(6);
    layout->addWidget(m_deleteCurrent);
    layout->addWidget(m_duplicates);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The file comes first: everything else has its defaults.
    m_file->setFocus();

    // FormStorage keeps the dialog's state and position under "db3AddPOIsDlg". The added keys also
    // keep the preview checkbox's checked state and the picker's filter index.
    m_storage = new FormStorage(this, settings, QStringLiteral("db3AddPOIsDlg"),
                                FormStorage::StateAndPosition, &prompter);
    m_storage->add(
        {QStringLiteral("CheckBoxPreviewPOI.Checked"), QStringLiteral("FilenameEditPOI.FilterIndex")});
}

Tdb3AddPOIsDlg::~Tdb3AddPOIsDlg() {
    // The records belong to the preview; an import is over once this dialog goes, and
    // a list of 100,000 POIs is not kept for nothing.
    if (m_datalist && m_previewUsed) {
        m_previewUsed->model()->beginReset();
        m_datalist->clear();
        m_previewUsed->model()->endReset();
    }
}

void Tdb3AddPOIsDlg::setPartition(const std::optional<CategoryPartition>& partition) {
    // "Delete current" is offered only for an existing partition and always starts unchecked, so
    // an earlier choice never carries over.
    m_deleteCurrent->setEnabled(partition.has_value());
    m_deleteCurrent->setChecked(false);
    m_duplicates->setEnabled(true);
    // Without a partition, the defaults are shown and the boxes stay editable. With one, its
    // stored properties are shown and locked.
    const PartitionProperties shown = partition ? partition->properties : PartitionProperties{};
    m_zoom->setValue(shown.zoom);
    m_priority->setValue(shown.priority);
    m_alert->setValue(shown.alertDistance);
    for (QSpinBox* box : {m_zoom, m_priority, m_alert})
        box->setEnabled(!partition);
}

AddPoisRequest Tdb3AddPOIsDlg::request() const {
    AddPoisRequest r;
    r.properties.zoom = m_zoom->value();
    r.properties.priority = m_priority->value();
    r.properties.alertDistance = m_alert->value();
    // A disabled box counts as unchecked even when it shows a check. Example: while "Delete
    // current" is checked, the duplicates box is disabled, so checkDuplicates is false.
    r.deleteCurrent = m_deleteCurrent->isEnabled() && m_deleteCurrent->isChecked();
    r.checkDuplicates = m_duplicates->isEnabled() && m_duplicates->isChecked();
    // An extract's filter and a table's mapping go into the batch list with the file, so a
    // rebuild reads the same POIs.
    if (m_previewUsed) {
        // The kind comes from the file actually read (m_readFile), not from the field. Only OSM
        // extracts and tables keep extra settings; other kinds get the batch options of empty
        // encodings.
        const PoiFileKind kind = poiFileKind(ss(m_readFile));
        PoiFileEncodings kept;
        if (kind == PoiFileKind::Osm)
            kept.osm = m_previewUsed->osmQuery();
        else if (kind == PoiFileKind::Csv || kind == PoiFileKind::Tsv || kind == PoiFileKind::Xlsx ||
                 kind == PoiFileKind::Ods)
            kept.table.columns = m_previewUsed->chosenColumns();
        r.batchOptions = kept.batchOptions();
    }
    return r;
}

QString Tdb3AddPOIsDlg::fileName() const {
    return m_file->text();
}

void Tdb3AddPOIsDlg::readPoiFile(const QString& path) {
    // An empty path, from a cancelled picker or a download that fetched nothing, leaves everything
    // as it was.
    if (path.isEmpty())
        return;
    TPoiListDlg* preview = readIntoPreview(m_preview, path, m_showPreview->isChecked(), m_prompter);
    // Null means the file could not be read. The previous preview, list and file name stay in
    // place.
    if (!preview) {
        // The field keeps naming what the list holds, so OK can never import one file
        // under another's name.
        m_file->setText(m_readFile);
        return;
    }
    m_previewUsed = preview;
    // The list belongs to the preview and this dialog only points at it, which is why the
    // destructor clears it rather than deleting it.
    m_datalist = &preview->getPoiStruct();
    // The person may have picked another file in the preview.
    m_readFile = qs(preview->GetFileName());
    m_file->setText(m_readFile);
}

void Tdb3AddPOIsDlg::setOnlineSource(OnlineSource source) {
    m_onlineSource = std::move(source);
    // An empty function hides the button, so passing an empty source removes the button again.
    m_online->setVisible(static_cast<bool>(m_onlineSource));
}

void Tdb3AddPOIsDlg::btnOnlineClick() {
    // The button is hidden without a source; this check also covers a direct call with none set.
    if (!m_onlineSource)
        return;
    // A downloaded file is read like a chosen one.
    const QString path = m_onlineSource();
    if (!path.isEmpty())
        readPoiFile(path);
}

void Tdb3AddPOIsDlg::done(int result) {
    // Only OK is checked, against the field's text; Cancel always closes. A refused OK returns
    // without calling QDialog::done, so the dialog stays open.
    if (result == QDialog::Accepted && !m_pois.validateAddPoisDialog(ss(m_file->text())))
        return;
    QDialog::done(result);
}

void Tdb3AddPOIsDlg::alertChanged(int value) {
    // Example: an alert distance of 0 unchecks the box, and 150 checks it.
    m_alertShown->setChecked(value > 0);
}

void Tdb3AddPOIsDlg::deleteCurrentClicked() {
    // While "Delete current" is checked the duplicates box is disabled, and request() then reports
    // checkDuplicates as false.
    m_duplicates->setEnabled(!m_deleteCurrent->isChecked());
}

} // namespace ardelon
