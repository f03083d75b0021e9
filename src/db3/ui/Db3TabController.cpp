/*
 * Connects the DB3 tab's named window controls to one Db3Database: the file panel (path, New,
 * Reload, language, image set), the category tree with its own drag-to-move, the category
 * inspector, and an undo history. Every database call goes through run(), which reports failures
 * through the cursor-aware prompter and then re-syncs the open/closed state and the enabled
 * actions. Changes meant to be undoable go through runUndoable(), which records a ChangeLog and
 * pushes a Db3ChangeCommand; its undo and redo call applyChange(). m_filling is held while the
 * code itself fills controls, so their change signals do not re-enter the handlers. Loading a file
 * ends in afterLoad(), which drops the history, re-reads the master data, rebuilds the tree and
 * selects a category.
 */
#include "db3/ui/Db3TabController.h"

#include "common/ui/FillingGuard.h"
#include "common/ui/PathEdit.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/RequiredChild.h"
#include "common/ui/StatusLine.h"
#include "common/ui/UiText.h"
#include "db3/Db3Database.h"
#include "common/ui/BusyCursor.h"
#include "db3/ui/CategoryTreeModel.h"
#include "db3/ui/Db3Pictures.h"
#include "db3/ui/InspectorItems.h"
#include "db3/ui/Tdb3AddCategoryDlg.h"
#include "db3/ui/Tdb3IconMaintainDlg.h"

#include <QAction>
#include <QComboBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUndoStack>
#include <QUrl>

#include <cstdlib>

namespace ardelon {

namespace {

// Looks up a child of the window by objectName through requiredChild and names "The DB3 tab" as
// the owner; every control in the constructor's initialiser list is found this way.
template <class T> T* required(QWidget* window, const char* name) {
    return requiredChild<T>(window, name, "The DB3 tab");
}

// The category page's inspector edits values only, never the captions.
class ValueColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Returns no editor for column 0, so a double click or the edit key on a caption opens
    // nothing; column 1 gets the default editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        return index.column() == 1 ? QStyledItemDelegate::createEditor(parent, option, index) : nullptr;
    }
};

// The category page's rows: the field's display label (its name where it has no label
// of its own) and its value.
struct InspectorField {
    // The caption shown in column 0; buildInspectorGroups passes it to inspectorField.
    const char* label;
    // A plain function pointer: the captureless lambdas in the tables below convert to it, so the
    // tables can be constant arrays.
    QString (*value)(const CategoryRow&);
};
// Shown under "Icon details"; each value is read from the CategoryRow by fillInspector.
const InspectorField kIconFields[] = {
    {"Icon ID", [](const CategoryRow& r) { return QString::number(r.iconId); }},
    {"Image ID", [](const CategoryRow& r) { return QString::number(r.imageBlobId); }},
    {"Icon Name", [](const CategoryRow& r) { return qs(r.iconName); }},
};
// Shown in the "Image dimensions" group nested under "Icon details", which starts collapsed.
const InspectorField kDimensionFields[] = {
    {"Width", [](const CategoryRow& r) { return QString::number(r.w); }},
    {"Height", [](const CategoryRow& r) { return QString::number(r.h); }},
    {"X", [](const CategoryRow& r) { return QString::number(r.x); }},
    {"Y", [](const CategoryRow& r) { return QString::number(r.y); }},
    {"HotSpotX", [](const CategoryRow& r) { return QString::number(r.hotSpotX); }},
    {"HotSpotY", [](const CategoryRow& r) { return QString::number(r.hotSpotY); }},
};
// Keep "Category name" and "Alert" as the last two entries in this order: buildInspectorGroups
// picks those two items by their position from the end of m_inspectorFields.
const InspectorField kCategoryFields[] = {
    {"Category ID", [](const CategoryRow& r) { return QString::number(r.categoryId); }},
    {"Category name", [](const CategoryRow& r) { return qs(r.catname); }},
    {"Alert", [](const CategoryRow& r) { return r.alert ? trq("Yes") : trq("No"); }},
};

// One step of the history: what a handler changed in the file. Pushing it does nothing
// (the change is made already); undo takes it back, redo does it again.
class Db3ChangeCommand : public QUndoCommand {
public:
    // Holds the ChangeLog by value together with the category that was current before the change,
    // so that undoing or redoing can select that category again.
    Db3ChangeCommand(Db3TabController& tab, ChangeLog log, const QString& text, std::optional<int> category)
        : QUndoCommand(text), m_tab(tab), m_log(std::move(log)), m_category(category) {}
    // Undo and redo both call applyChange with the same log, which it passes by reference to
    // revertChange.
    void undo() override { m_tab.applyChange(m_log, m_category); }
    // QUndoStack::push calls redo() once straight away; that first call is swallowed because the
    // change is already in the file, and only later redos apply the log.
    void redo() override {
        if (m_pushed) {
            m_pushed = false;
            return;
        }
        m_tab.applyChange(m_log, m_category);
    }

private:
    Db3TabController& m_tab;
    ChangeLog m_log;
    std::optional<int> m_category;
    // True only until the redo() that push makes.
    bool m_pushed = true;
};

} // namespace

// The database is built on the cursor-aware prompter, so its questions and errors go through the
// same prompter that run() uses.
Db3TabController::Db3TabController(QWidget* window, const AppContext& context)
    : QObject(window), m_window(window), m_paths(context.paths),
      m_prompter(std::make_unique<CursorAwarePrompter>(context.prompter)),
      m_db(std::make_unique<Db3Database>(context.paths, context.settings, *m_prompter)),
      m_tabPage(required<QWidget>(window, "TabSheetDB3")),
      m_file(required<PathEdit>(window, "JvFilenameEditDB3")),
      m_newButton(required<QPushButton>(window, "SpeedButtonDb3New")),
      m_reloadButton(required<QPushButton>(window, "ButtonDB3Load")),
      m_lang(required<QComboBox>(window, "ComboBoxLangDB3")),
      m_imageSet(required<QComboBox>(window, "ComboBoxDB3ImageSet")),
      m_labelId(required<QLabel>(window, "LabelDBID")),
      m_labelCreated(required<QLabel>(window, "LabelDBCREATED")),
      m_labelCore(required<QLabel>(window, "LabelDBCORE")),
      m_labelPoi(required<QLabel>(window, "LabelDBPOI")),
      m_actSibling(required<QAction>(window, "tocurrenttreelevel1")),
      m_actChild(required<QAction>(window, "aschild1")),
      m_actEdit(required<QAction>(window, "Editcategory1")),
      m_actDelete(required<QAction>(window, "Deletecategory1")),
      m_actIcons(required<QAction>(window, "Icons1")),
      m_actVacuum(required<QAction>(window, "VacuuncurrentDB1")),
      m_tree(required<QTreeView>(window, "JvDBTreeViewDB3")), m_model(new CategoryTreeModel(this)),
      m_catName(required<QLabel>(window, "DBText1")), m_catImage(required<QLabel>(window, "ImageDB3Cat")),
      m_inspector(required<QTreeWidget>(window, "JvInspector1")), m_undo(new QUndoStack(this)) {
    // --- top panel
    connect(m_file, &PathEdit::textChanged, this, &Db3TabController::JvFilenameEditDB3Change);
    // The textChanged handler records a path it has loaded in m_changeLoaded. When the dialog then
    // reports that same path, it is not loaded a second time, and the marker is used up. Any other
    // path, or an empty one, goes to ButtonDB3LoadClick.
    connect(m_file, &PathEdit::afterDialog, this, [this](const QString& path) {
        // The change handler has opened it already when the window was active.
        if (!path.isEmpty() && path == m_changeLoaded) {
            m_changeLoaded.clear();
            return;
        }
        ButtonDB3LoadClick();
    });
    connect(m_newButton, &QPushButton::clicked, this, &Db3TabController::SpeedButtonDb3NewClick);
    connect(m_reloadButton, &QPushButton::clicked, this, &Db3TabController::ButtonDB3LoadClick);
    connect(m_lang, &QComboBox::currentIndexChanged, this, &Db3TabController::ComboBoxLangDB3Change);
    connect(m_imageSet, &QComboBox::currentIndexChanged, this, &Db3TabController::ComboBoxDB3ImageSetChange);
    // These three stay usable with no file open; updateActions decides the enabled state of the
    // other controls.
    for (QWidget* w : std::initializer_list<QWidget*>{m_file, m_newButton, m_reloadButton})
        w->setEnabled(true);
    // A single .db3 file dropped anywhere on the tab page is opened; eventFilter routes those
    // events to takeDroppedDb3File.
    m_tabPage->setAcceptDrops(true);
    m_tabPage->installEventFilter(this);

    // --- category tree
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(25);
    // Tree icons are drawn at the thumbnail size that startCategoryDrag also uses for the drag
    // pixmap.
    m_tree->setIconSize(QSize(kThumbnailWidth, kThumbnailHeight));
    m_tree->setUniformRowHeights(true);
    // Categories are renamed only through the inspector's name row.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Moving is ours (threshold, rules, refusals); the view's own drag and drop stays off.
    m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Mouse and drag events on the viewport reach eventFilter, which hands them to treeMouseEvent
    // and treeDragEvent.
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->viewport()->installEventFilter(this);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // While rebuildModel or refreshMasterData runs, current-index changes are ignored;
                // selectOrShow shows the right category afterwards.
                if (!m_filling)
                    showCategory(m_model->categoryId(current));
            });

    // --- menus
    connect(m_actSibling, &QAction::triggered, this, &Db3TabController::tocurrenttreelevel1Click);
    connect(m_actChild, &QAction::triggered, this, &Db3TabController::aschild1Click);
    connect(m_actEdit, &QAction::triggered, this, &Db3TabController::Editcategory1Click);
    connect(m_actDelete, &QAction::triggered, this, &Db3TabController::Deletecategory1Click);
    connect(m_actIcons, &QAction::triggered, this, &Db3TabController::Icons1Click);
    connect(m_actVacuum, &QAction::triggered, this, &Db3TabController::VacuuncurrentDB1Click);

    // --- category page
    buildInspectorGroups();
    // itemChanged also fires when fillInspector writes values; inspectorItemChanged ignores those
    // because m_filling is set then.
    connect(m_inspector, &QTreeWidget::itemChanged, this, &Db3TabController::inspectorItemChanged);
    // From the keyboard the caption column is usually current: Enter there works on the value.
    connect(m_inspector, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int column) {
        // Column 1 is left to the view's own edit triggers.
        if (column != 0)
            return;
        // The flags test follows fillInspector: the name is editable and the alert is checkable
        // only while a category is shown, so Enter does nothing on an empty page.
        if (item == m_inspectorCatname && (item->flags() & Qt::ItemIsEditable))
            m_inspector->editItem(item, 1);
        else if (item == m_inspectorAlert && (item->flags() & Qt::ItemIsUserCheckable))
            item->setCheckState(1, item->checkState(1) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });

    // Undo and redo are the main window's (Edit menu, Ctrl+Z and Ctrl+Shift+Z): one
    // binding, so the keys are never ambiguous.

    syncConnectionState();
}

// QUndoStack::clear deletes the commands without undoing them, so the file keeps its changes.
Db3TabController::~Db3TabController() {
    // The steps refer to this controller; they go first.
    m_undo->clear();
}

// Returns false without running the work when no file is open. The category is read before the
// work so the command can reselect it later. An empty log, meaning the work changed nothing or was
// cancelled, pushes no step, but the call still returns true when run succeeded.
bool Db3TabController::runUndoable(const QString& text, const std::function<void()>& work) {
    if (!isOpen())
        return false;
    const std::optional<int> category = currentCategoryId();
    ChangeLog log;
    // ok is the result run takes from guarded; log stays empty when the work did not finish.
    const bool ok = run([&] { log = m_db->recordChange(work); });
    if (ok && !log.empty())
        m_undo->push(new Db3ChangeCommand(*this, std::move(log), text, category));
    return ok;
}

void Db3TabController::clearUndo() {
    // Clearing deletes every step and also leaves undo and redo with nothing to offer.
    m_undo->clear();
}

// Applies one history step in either direction under a busy cursor, then rebuilds the tree.
void Db3TabController::applyChange(ChangeLog& log, std::optional<int> select) {
    const bool ok = run([&] {
        BusyCursor busy;
        m_db->revertChange(log);
    });
    // QTimer::singleShot with a zero delay runs the clear only once control is back in the event
    // loop.
    if (!ok) {
        // The file no longer matches the history (changed by another program?): it is
        // forgotten once the stack has finished this step.
        QTimer::singleShot(0, m_undo, &QUndoStack::clear);
    }
    // A failed revert may have closed the file; run has already synced the empty view in that
    // case.
    if (!isOpen())
        return;
    // The recorded category is selected only if it still exists. For example, undoing the addition
    // of a category recorded while category 12 was current selects 12 again if 12 is still in the
    // file; otherwise the current one is kept.
    const std::optional<int> target = select && m_db->findCategory(*select) ? select : currentCategoryId();
    refreshTree(target);
    // Emitted after the tree is rebuilt, so listeners of the tab read the reverted data.
    emit historyApplied();
}

bool Db3TabController::isOpen() const {
    return m_db->isOpen();
}

// The same type marks the dragged id in startCategoryDrag and is recognised in treeDragEvent.
QString Db3TabController::categoryMimeType() {
    return QStringLiteral("application/x-ardelon-db3-category");
}

// Every call re-syncs the connection state and the actions, whether or not the work failed.
template <class F> bool Db3TabController::run(F&& work) {
    const bool ok = guarded(*m_prompter, std::forward<F>(work));
    syncConnectionState();
    return ok;
}

// ---- the connection and the top panel --------------------------------------------------

void Db3TabController::syncConnectionState() {
    // Acts only on a change of state, so connectionChanged is emitted once per open or close,
    // while updateActions runs on every call.
    const bool open = isOpen();
    if (open != m_lastOpen) {
        m_lastOpen = open;
        if (!open) {
            clearUndo();
            // Nothing of a closed file stays on screen.
            refreshMasterData();
            rebuildModel();
            showCategory(std::nullopt);
        }
        emit connectionChanged(open);
    }
    updateActions();
}

// Adding at the current level, icons and vacuum need only an open file; adding a child, editing
// and deleting also need a selected category.
void Db3TabController::updateActions() {
    const bool open = isOpen();
    const bool selected = open && currentCategoryId().has_value();
    m_lang->setEnabled(open);
    m_imageSet->setEnabled(open);
    m_actSibling->setEnabled(open);
    m_actChild->setEnabled(selected);
    m_actEdit->setEnabled(selected);
    m_actDelete->setEnabled(selected);
    m_actIcons->setEnabled(open);
    m_actVacuum->setEnabled(open);
}

// Held under m_filling because clearing and refilling the combo boxes emits currentIndexChanged,
// which must not select a language or image set again.
void Db3TabController::refreshMasterData() {
    const FillingGuard filling(m_filling);
    const bool open = isOpen();
    // The ID label is emptied when closed; the other three labels show whatever info() holds at
    // that moment.
    m_labelId->setText(open ? qs(m_db->labelDbId()) : QString());
    m_labelCreated->setText(qs(m_db->info().created));
    m_labelCore->setText(qs(m_db->info().core));
    m_labelPoi->setText(qs(m_db->info().poi));

    m_lang->clear();
    for (const Db3NamedId& l : m_db->languages())
        m_lang->addItem(qs(l.name));
    // An empty list gets index -1; otherwise the index the database reports as selected.
    m_lang->setCurrentIndex(m_lang->count() ? m_db->languageIndex() : -1);
    m_imageSet->clear();
    for (const Db3NamedId& s : m_db->imageSets())
        m_imageSet->addItem(qs(s.name));
    m_imageSet->setCurrentIndex(m_imageSet->count() ? m_db->imageSetIndex() : -1);

    // m_icons is the picture list the tree model uses; rebuildModel rebuilds it only when the
    // count differs.
    m_icons = toIcons(m_db->iconImages());
}

void Db3TabController::afterLoad(bool selectFirst) {
    // Another file, or the same one read again (it may have changed meanwhile), or
    // vacuumed (which may renumber rows): the history no longer applies.
    clearUndo();
    // Read before rebuildModel, because the rebuild resets the model and with it the tree's
    // current index.
    const std::optional<int> keep = currentCategoryId();
    refreshMasterData();
    rebuildModel();
    // selectFirst picks the first top-level row; with an empty model selectOrShow receives
    // whatever categoryId gives for an invalid index and clears the page.
    if (selectFirst)
        selectOrShow(m_model->categoryId(m_model->index(0, 0)));
    else
        selectOrShow(keep);
    if (isOpen())
        emit fileOpened(qs(m_db->fileName()));
}

// Clearing the marker here keeps an old path from stopping a later afterDialog load.
void Db3TabController::ButtonDB3LoadClick() {
    m_changeLoaded.clear();
    if (m_file->text().trimmed().isEmpty()) {
        // Nothing to load is a state, not a fault: said where the eye already is.
        showStatus(m_window, trq("No database chosen: type its path, pick it with the button or create a new one."));
        return;
    }
    const bool wasOpen = isOpen();
    Db3Database::LoadResult result = Db3Database::LoadResult::Nothing;
    run([&] {
        BusyCursor busy;
        // reload receives the trimmed-or-not text exactly as typed, converted by ss.
        result = m_db->reload(ss(m_file->text()));
    });
    // No file chosen, or a missing one: nothing changed, the view stays as it is.
    if (result == Db3Database::LoadResult::Nothing && isOpen() == wasOpen)
        return;
    afterLoad(true);
}

void Db3TabController::JvFilenameEditDB3Change() {
    // Only a choice made while the window is in front opens the file: the stored file
    // name put back at start-up is just shown.
    if (m_filling || !m_window->isActiveWindow())
        return;
    ButtonDB3LoadClick();
    // Set after the load so the afterDialog that follows for the same path skips its second load.
    m_changeLoaded = m_file->text();
}

void Db3TabController::openFile(const QString& path) {
    {
        // The text is set under m_filling so JvFilenameEditDB3Change does not load; the explicit
        // call below loads it once.
        const FillingGuard filling(m_filling);
        m_file->setText(path);
    }
    ButtonDB3LoadClick();
}

void Db3TabController::SpeedButtonDb3NewClick() {
    std::optional<std::string> path;
    const bool wasOpen = isOpen();
    const std::string before = m_db->fileName();
    // newDatabase returns a path only when a database was created.
    run([&] { path = m_db->newDatabase(m_paths.newDatabaseDir()); });
    if (path) {
        const FillingGuard filling(m_filling);
        m_file->setText(qs(*path));
    }
    // Without a new path the view is refreshed only if the earlier file was closed or replaced
    // during the attempt. For example, a cancelled dialog with the same file still open changes
    // nothing.
    if (path || (wasOpen && (!isOpen() || m_db->fileName() != before)))
        afterLoad(true);
}

void Db3TabController::ComboBoxLangDB3Change(int index) {
    // index is -1 when the combo box is emptied; a closed file has nothing to select.
    if (m_filling || index < 0 || !isOpen())
        return;
    run([&] {
        BusyCursor busy;
        m_db->selectLanguage(index);
    });
    // The tree is rebuilt from m_db->categories() so that it shows what the new selection gives.
    refreshTree();
}

void Db3TabController::ComboBoxDB3ImageSetChange(int index) {
    if (m_filling || index < 0 || !isOpen())
        return;
    run([&] {
        BusyCursor busy;
        m_db->selectImageSet(index);
    });
    refreshTree();
}

void Db3TabController::VacuuncurrentDB1Click() {
    if (!isOpen())
        return;
    run([&] {
        BusyCursor busy;
        m_db->vacuumCurrent();
    });
    // Runs even if the vacuum failed, so the view shows what the database holds now.
    afterLoad(true);
}

void Db3TabController::Icons1Click() {
    if (!isOpen())
        return;
    bool changed = false;
    run([&] {
        // The dialog runs inside run, so failures in its database work are reported like any
        // other.
        Tdb3IconMaintainDlg dlg(*m_db, m_window);
        dlg.exec();
        changed = dlg.changed();
    });
    if (changed) {
        // Renumbered icons would not match the icon ids the history holds.
        clearUndo();
        // Dropping unused icons reloads the master data (the lists start at their
        // first entries again) and renumbers icons; new icons join the tree's pictures.
        refreshMasterData();
        refreshTree();
    }
}

// ---- the category tree --------------------------------------------------------------------

std::optional<int> Db3TabController::currentCategoryId() const {
    // nullopt when the tree has no current index; the tree uses single selection.
    return m_model->categoryId(m_tree->currentIndex());
}

void Db3TabController::rebuildModel() {
    // Expanded nodes stay expanded across the rebuild.
    std::vector<int> expanded;
    // A depth-first walk that descends only into expanded nodes, so an expanded node below a
    // collapsed one is not remembered.
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int r = 0, n = m_model->rowCount(parent); r < n; ++r) {
            const QModelIndex child = m_model->index(r, 0, parent);
            if (m_tree->isExpanded(child)) {
                expanded.push_back(*m_model->categoryId(child));
                pending.push_back(child);
            }
        }
    }
    // Pictures are converted again only when the number of icon images differs; Icons1Click
    // refreshes them itself through refreshMasterData.
    if (m_icons.size() != m_db->iconImages().size())
        m_icons = toIcons(m_db->iconImages());
    // Held through setCategories and the re-expansion, so the tree's current-index changes do not
    // reach showCategory.
    const FillingGuard filling(m_filling);
    m_model->setCategories(m_db->categories(), m_icons);
    for (int id : expanded)
        m_tree->expand(m_model->indexOf(id));
}

void Db3TabController::selectOrShow(std::optional<int> categoryId) {
    // Ids that are no longer in the model give an invalid index, which clears the selection and
    // empties the page.
    const QModelIndex index = categoryId ? m_model->indexOf(*categoryId) : QModelIndex();
    if (!index.isValid()) {
        m_tree->selectionModel()->clearCurrentIndex();
        showCategory(std::nullopt);
        return;
    }
    m_tree->scrollTo(index); // expands its parents
    // setCurrentIndex emits nothing when the index is already current, so the page is filled
    // directly.
    if (m_tree->currentIndex() == index)
        showCategory(categoryId); // shown again: its data may have changed
    else
        m_tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void Db3TabController::refreshTree(std::optional<int> select) {
    // Captured before rebuildModel, which drops the current index.
    const std::optional<int> target = select ? select : currentCategoryId();
    rebuildModel();
    selectOrShow(target);
}

void Db3TabController::reloadCategories(std::optional<int> select) {
    const std::optional<int> target = select ? select : currentCategoryId();
    // DB3Load re-reads the categories from the file; the tree is rebuilt even if that failed.
    run([&] { m_db->DB3Load(); });
    refreshTree(target);
}

bool Db3TabController::selectCategory(int categoryId) {
    // Returns false for an id the tree does not hold, and leaves the selection unchanged in that
    // case.
    if (!m_model->indexOf(categoryId).isValid())
        return false;
    selectOrShow(categoryId);
    return true;
}

void Db3TabController::showCategory(std::optional<int> categoryId) {
    // An id that is no longer in the database is treated like no selection, and the signal then
    // carries nullopt.
    const CategoryRow* row = categoryId ? m_db->findCategory(*categoryId) : nullptr;
    m_catName->setText(row ? qs(row->catname) : QString());
    const RgbaImage picture = row ? m_db->categoryPicture(*categoryId) : RgbaImage{};
    // A category without a picture shows an empty pixmap.
    m_catImage->setPixmap(picture.empty() ? QPixmap() : QPixmap::fromImage(toQImage(picture)));
    fillInspector(row ? categoryId : std::nullopt);
    updateActions();
    emit currentCategoryChanged(row ? categoryId : std::nullopt);
}

// With no categoryId it adds a category under parentId; with one it edits that category.
// runUndoable calls run itself, so it is nested inside this run.
void Db3TabController::editCategory(std::optional<int> categoryId, std::optional<int> parentId) {
    std::optional<int> changed;
    run([&] {
        const CategoryRow* row = categoryId ? m_db->findCategory(*categoryId) : nullptr;
        // The category may have gone since it was selected; no dialog opens then.
        if (categoryId && !row)
            return;
        Tdb3AddCategoryDlg dlg(*m_db, row, m_window);
        if (dlg.exec() != QDialog::Accepted)
            return;
        const std::string name = ss(dlg.name());
        const int imageId = dlg.imageId();
        runUndoable(categoryId ? trq("Edit category") : trq("Add category"),
                    [&] { changed = m_db->editCategory(categoryId, parentId, name, imageId); });
    });
    // changed holds the id that editCategory returned, so a new category is selected after the
    // rebuild.
    if (changed)
        refreshTree(changed);
}

void Db3TabController::tocurrenttreelevel1Click() {
    if (!isOpen())
        return;
    // The new category gets the parent that siblingParent reports for the current one.
    editCategory(std::nullopt, m_db->siblingParent(currentCategoryId()));
}

void Db3TabController::aschild1Click() {
    const std::optional<int> selected = currentCategoryId();
    if (!isOpen() || !selected)
        return;
    bool allowed = false;
    // When canAddChild refuses, no dialog opens.
    run([&] { allowed = m_db->canAddChild(*selected); });
    if (allowed)
        editCategory(std::nullopt, selected);
}

void Db3TabController::Editcategory1Click() {
    const std::optional<int> selected = currentCategoryId();
    if (!isOpen() || !selected)
        return;
    editCategory(selected, std::nullopt);
}

void Db3TabController::Deletecategory1Click() {
    const std::optional<int> selected = currentCategoryId();
    if (!isOpen() || !selected)
        return;
    // Read before the delete, while the category still exists.
    const std::optional<int> parent = m_db->siblingParent(selected);
    bool deleted = false;
    // deleteCategoryFlow decides itself whether the category goes; deleted is false when it does
    // not.
    runUndoable(trq("Delete category"), [&] { deleted = m_db->deleteCategoryFlow(selected); });
    if (deleted) {
        rebuildModel();
        // The parent takes the selection; a deleted top-level category hands it to the
        // first node.
        selectOrShow(parent ? parent : m_model->categoryId(m_model->index(0, 0)));
    }
}

// ---- the category page ----------------------------------------------------------------------

void Db3TabController::buildInspectorGroups() {
    // Builds the inspector's two top-level groups, with "Image dimensions" nested under "Icon
    // details", and pairs each value item with its reader function in m_inspectorFields.
    // fillInspector walks that list.
    const FillingGuard filling(m_filling);
    m_inspector->clear();
    m_inspector->setColumnCount(2);
    // The inspector becomes the delegate's parent, so its lifetime follows the inspector.
    m_inspector->setItemDelegate(new ValueColumnDelegate(m_inspector));
    m_inspector->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::EditKeyPressed);
    m_inspector->setRootIsDecorated(true);
    m_inspectorFields.clear();

    auto addFields = [this](QTreeWidgetItem* group, const auto& fields) {
        for (const InspectorField& f : fields)
            m_inspectorFields.emplace_back(f.value, inspectorField(group, f.label));
    };
    QTreeWidgetItem* icon = inspectorGroup(m_inspector, trq("Icon details"));
    addFields(icon, kIconFields);
    QTreeWidgetItem* dims = inspectorGroup(icon, trq("Image dimensions"));
    addFields(dims, kDimensionFields);
    QTreeWidgetItem* cat = inspectorGroup(m_inspector, trq("Category details"));
    addFields(cat, kCategoryFields);
    // Relies on kCategoryFields ending with the name and the alert, in that order.
    m_inspectorCatname = m_inspectorFields[m_inspectorFields.size() - 2].second;
    m_inspectorAlert = m_inspectorFields.back().second;

    icon->setExpanded(true);
    dims->setExpanded(false);
    cat->setExpanded(true);
    m_inspector->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_inspector->header()->setStretchLastSection(true);
}

void Db3TabController::fillInspector(std::optional<int> categoryId) {
    const CategoryRow* row = categoryId ? m_db->findCategory(*categoryId) : nullptr;
    // Under m_filling because setText and setCheckState emit itemChanged.
    const FillingGuard filling(m_filling);
    for (auto& [value, item] : m_inspectorFields)
        item->setText(1, row ? value(*row) : QString());
    m_inspectorCatname->setFlags(row ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                     : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (row) {
        m_inspectorAlert->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        m_inspectorAlert->setCheckState(1, row->alert ? Qt::Checked : Qt::Unchecked);
    } else {
        m_inspectorAlert->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Removing the check-state data takes the check box away, rather than leaving it
        // unchecked.
        m_inspectorAlert->setData(1, Qt::CheckStateRole, QVariant());
    }
    // With no category the whole inspector is disabled, captions included.
    m_inspector->setEnabled(row != nullptr);
}

void Db3TabController::inspectorItemChanged(QTreeWidgetItem* item, int column) {
    // Reacts only to the value column of the name and alert rows, and not while the code itself is
    // filling them.
    if (m_filling || column != 1 || (item != m_inspectorCatname && item != m_inspectorAlert))
        return;
    const std::optional<int> id = currentCategoryId();
    const CategoryRow* row = id ? m_db->findCategory(*id) : nullptr;
    if (!row)
        return;
    if (item == m_inspectorCatname) {
        const std::string name = ss(item->text(1));
        // An unchanged name makes no history step; the page is refilled with the stored name.
        if (name == row->catname) {
            fillInspector(id);
            return;
        }
        runUndoable(trq("Rename category"), [&] { m_db->renameCategory(*id, name); });
    } else {
        const bool on = item->checkState(1) == Qt::Checked;
        if (on == row->alert)
            return;
        runUndoable(trq("Category alert"), [&] { m_db->setCategoryAlert(*id, on); });
    }
    // What shows is what the file now holds, not what was typed.
    refreshTree(id);
}

// ---- drag and drop ----------------------------------------------------------------------------

bool Db3TabController::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The viewport's mouse and drag events are handled by this controller; other event types reach
    // the view.
    if (watched == m_tree->viewport()) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return treeMouseEvent(event);
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return treeDragEvent(event);
        default:
            break;
        }
    } else if (watched == m_tabPage) {
        // Every drag event on the tab page is consumed; anything that is not a single .db3 file is
        // ignored, so no drop is offered.
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            if (!takeDroppedDb3File(event))
                static_cast<QDropEvent*>(event)->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool Db3TabController::treeMouseEvent(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press is remembered only over a category row; returning false lets the view still
        // select the row.
        if (mouse->button() == Qt::LeftButton) {
            if (const std::optional<int> id = m_model->categoryId(m_tree->indexAt(pos))) {
                m_treeLeftDown = true;
                m_treeLeftDownPos = pos;
                m_draggedCategory = id;
            }
        }
        return false;
    case QEvent::MouseMove:
        // A few pixels of jitter in a click must not move a category.
        if (m_treeLeftDown && !m_treeDragging && isOpen() &&
            (std::abs(pos.x() - m_treeLeftDownPos.x()) > 4 ||
             std::abs(pos.y() - m_treeLeftDownPos.y()) > 4)) {
            m_treeDragging = true;
            startCategoryDrag();
            // Consuming the move keeps the view from starting a rubber-band or selection drag of
            // its own.
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton) {
            m_treeLeftDown = false;
            // A release after a drag keeps the position; otherwise the remembered press point is
            // cleared.
            if (m_treeDragging)
                m_treeDragging = false;
            else
                m_treeLeftDownPos = QPoint(-1, -1);
        }
        return false;
    default:
        return false;
    }
}

void Db3TabController::startCategoryDrag() {
    if (!m_draggedCategory) {
        resetDragState();
        return;
    }
    // The mime data carries only the category id as decimal text; treeDragEvent reads it back with
    // toInt.
    auto* mime = new QMimeData;
    mime->setData(categoryMimeType(), QByteArray::number(*m_draggedCategory));
    auto* drag = new QDrag(m_tree);
    drag->setMimeData(mime);
    const QIcon icon = m_model->indexOf(*m_draggedCategory).data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(kThumbnailWidth, kThumbnailHeight));
    QPointer<QDrag> alive(drag);
    // m_dragRunner takes the place of exec when it is set. Otherwise exec does not return until
    // the drag ends.
    if (m_dragRunner)
        m_dragRunner(drag);
    else
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    // The QPointer is null if the drag was deleted meanwhile, so deleteLater is called only on a
    // live object.
    if (alive)
        alive->deleteLater(); // safe when the drag already asked for it
    // Runs for every ending, whether dropped, refused or cancelled.
    resetDragState();
}

void Db3TabController::resetDragState() {
    m_treeLeftDown = false;
    m_treeDragging = false;
    m_treeLeftDownPos = QPoint(-1, -1);
    m_draggedCategory.reset();
}

// nullopt over empty space below the rows; canDrop and dropCategory receive that as the target.
std::optional<int> Db3TabController::dropTarget(const QPoint& pos) const {
    return m_model->categoryId(m_tree->indexAt(pos));
}

bool Db3TabController::treeDragEvent(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drop->mimeData();
    const QPoint pos = drop->position().toPoint();

    if (mime && mime->hasFormat(categoryMimeType())) {
        // Only the drag this tree started: another window's category is another file's.
        bool fromHere = false;
        // fromHere is first set by toInt, so text that is not a number refuses the drop.
        const int carried = mime->data(categoryMimeType()).toInt(&fromHere);
        // The drop also needs this tree's drag in progress, the same id and an open file.
        fromHere =
            fromHere && m_treeDragging && m_draggedCategory && carried == *m_draggedCategory && isOpen();
        if (event->type() == QEvent::DragEnter) {
            fromHere ? drop->acceptProposedAction() : drop->ignore();
            return true;
        }
        if (event->type() == QEvent::DragMove) {
            // canDrop is asked on every move, so the cursor shows at each row whether a drop there
            // is allowed.
            if (fromHere && m_db->canDrop(carried, dropTarget(pos))) {
                drop->setDropAction(Qt::MoveAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        // Drop
        m_treeDragging = false;
        m_treeLeftDownPos = QPoint(-1, -1);
        if (!fromHere) {
            drop->ignore();
            return true;
        }
        const std::optional<int> target = dropTarget(pos);
        bool moved = false;
        // The move is one history step; moved stays false when dropCategory refuses or the work
        // fails.
        runUndoable(trq("Move category"), [&] { moved = m_db->dropCategory(carried, target); });
        if (moved) {
            drop->setDropAction(Qt::MoveAction);
            drop->accept();
            // The moved category is selected after the rebuild.
            refreshTree(carried);
        } else {
            drop->ignore();
        }
        return true;
    }

    // Anything that is not a category is tried as a dropped database file.
    return takeDroppedDb3File(event);
}

bool Db3TabController::takeDroppedDb3File(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drop->mimeData();
    // Only exactly one local URL is considered, so several files or remote links are refused.
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().constFirst().isLocalFile())
        return false;
    const QFileInfo file(mime->urls().constFirst().toLocalFile());
    // Only an existing file with the suffix db3, in any letter case, is taken.
    if (!file.isFile() || file.suffix().compare(QStringLiteral("db3"), Qt::CaseInsensitive) != 0)
        return false;
    // Accepted on enter and move as well, so the cursor shows that a drop is possible; only the
    // drop itself opens the file through openFile.
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop)
        openFile(file.filePath());
    return true;
}

} // namespace ardelon
