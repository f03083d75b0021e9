#pragma once

#include "settings/AppContext.h"

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QDrag;
class QLabel;
class QPushButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QUndoStack;
class QWidget;

namespace ardelon {

struct CategoryRow;
class ChangeLog;
class CategoryTreeModel;
class Db3Database;
class Prompter;
class PathEdit;

// The "DB3 POIs" tab: owns the connection to the open custom-POI database and wires the
// tab's top panel, the category tree with its menu and drag and drop, the "Category"
// page and the "Tools" menu to it. Every check, message and statement is the
// database's (Db3Database); this class holds widgets, the tree model and the wiring.
//
// The tab's controls are found in `window` by objectName. The window learns about the
// connection through connectionChanged() (its "Tools" button and the tree's menu follow
// it). Other parts of the tab (the POI list, the map) use database(),
// currentCategoryId() and the signals below.
class Db3TabController : public QObject {
    Q_OBJECT
public:
    // Runs a category drag; the default is QDrag::exec. Tests put in a function that
    // sends the drag events themselves.
    using DragRunner = std::function<Qt::DropAction(QDrag* drag)>;

    Db3TabController(QWidget* window, const AppContext& context);
    ~Db3TabController() override;

    Db3Database& database() { return *m_db; }
    bool isOpen() const;

    // The category of the selected tree node, if any.
    std::optional<int> currentCategoryId() const;
    // Selects the node of a category (its parents are expanded); false when it has none.
    bool selectCategory(int categoryId);
    // Rebuilds the tree from the database's category rows as they are (after the category
    // query reran), keeping the expanded nodes, and selects `select` (else the category
    // that was selected, else nothing). Selecting emits currentCategoryChanged.
    void refreshTree(std::optional<int> select = std::nullopt);
    // Reruns the category query (DB3Load), then refreshTree(): for work that changed
    // what the rows show (a partition created by adding POIs, an alert, a name).
    void reloadCategories(std::optional<int> select = std::nullopt);
    // Refreshes the info labels, the language and image-set lists and the tree pictures
    // from the database's master data.
    void refreshMasterData();

    // Opens a file as if it had been chosen in the file picker.
    void openFile(const QString& path);

    // ---- undo and redo ----------------------------------------------------------------------

    // The history of what was done by hand in the open file. Ctrl+Z and Ctrl+Shift+Z work
    // on it inside the tab.
    QUndoStack* undoStack() const { return m_undo; }
    // Runs `work` (operations of the database) as one step of the history called `text`:
    // everything it changes in the file is recorded, in one transaction. An error is shown
    // and leaves the file as it was. A work that changed nothing adds no step. Returns
    // whether the work ran without error.
    bool runUndoable(const QString& text, const std::function<void()>& work);
    // Forgets the history: after work that is not part of it (an import, a batch rebuild)
    // and when another file is opened.
    void clearUndo();
    // Takes a step back or does it again, then shows the file as it is now (`select`:
    // the category the step was about, selected when it exists).
    void applyChange(ChangeLog& log, std::optional<int> select);

    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
    // The format a dragged category travels in (its Category_ID as decimal text).
    static QString categoryMimeType();

public slots:
    void ButtonDB3LoadClick();
    void SpeedButtonDb3NewClick();
    void JvFilenameEditDB3Change();
    void ComboBoxLangDB3Change(int index);
    void ComboBoxDB3ImageSetChange(int index);
    void tocurrenttreelevel1Click(); // "- as sibling"
    void aschild1Click();            // "- as child"
    void Editcategory1Click();
    void Deletecategory1Click();
    void Icons1Click();
    void VacuuncurrentDB1Click();

signals:
    // The connection opened (after-connect) or closed (after-disconnect).
    void connectionChanged(bool open);
    // A file was opened (or created) and is shown: the recent-files list notes it.
    void fileOpened(const QString& path);
    // The selected category changed or was shown again (after an edit): load its POIs.
    void currentCategoryChanged(std::optional<int> categoryId);
    // An undo or redo changed the file (the category was shown again already).
    void historyApplied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a handler's work; an error is shown and the window stays usable. The view
    // then follows the connection's state, whatever happened.
    template <class F> bool run(F&& work);
    void syncConnectionState();
    void rebuildModel();
    void selectOrShow(std::optional<int> categoryId);
    void afterLoad(bool selectFirst);
    void showCategory(std::optional<int> categoryId);
    void editCategory(std::optional<int> categoryId, std::optional<int> parentId);
    void updateActions();

    // Category page
    void buildInspectorGroups();
    void fillInspector(std::optional<int> categoryId);
    void inspectorItemChanged(QTreeWidgetItem* item, int column);

    // Drag and drop on the tree, dropped .db3 files on the tab
    bool treeMouseEvent(QEvent* event);
    bool treeDragEvent(QEvent* event);
    void startCategoryDrag();
    void resetDragState();
    std::optional<int> dropTarget(const QPoint& pos) const;
    // A single .db3 file dragged over the tab or the tree is taken, and opened on the
    // drop; returns false for anything else, which the event's owner then refuses.
    bool takeDroppedDb3File(QEvent* event);

    QWidget* m_window;
    AppPaths m_paths;
    std::unique_ptr<Prompter> m_prompter; // the window's prompter, cursor-aware
    std::unique_ptr<Db3Database> m_db;
    bool m_lastOpen = false;
    int m_filling = 0;      // > 0 while the view is filled from the database (no handlers)
    QString m_changeLoaded; // the path the picker's change handler opened just now

    QWidget* m_tabPage;
    PathEdit* m_file;
    QPushButton* m_newButton;
    QPushButton* m_reloadButton;
    QComboBox* m_lang;
    QComboBox* m_imageSet;
    QLabel* m_labelId;
    QLabel* m_labelCreated;
    QLabel* m_labelCore;
    QLabel* m_labelPoi;
    QAction* m_actSibling;
    QAction* m_actChild;
    QAction* m_actEdit;
    QAction* m_actDelete;
    QAction* m_actIcons;
    QAction* m_actVacuum;
    QTreeView* m_tree;
    CategoryTreeModel* m_model;
    QLabel* m_catName;
    QLabel* m_catImage;
    QTreeWidget* m_inspector;
    QTreeWidgetItem* m_inspectorCatname = nullptr;
    QTreeWidgetItem* m_inspectorAlert = nullptr;
    // Each row of the category page with how its value is read from the category.
    std::vector<std::pair<QString (*)(const CategoryRow&), QTreeWidgetItem*>> m_inspectorFields;
    std::vector<QIcon> m_icons; // ImageListDB3TV

    // Category drag state: the left button went down on a node, where, whether a drag
    // runs, and which category it carries.
    bool m_treeLeftDown = false;
    QPoint m_treeLeftDownPos{-1, -1};
    bool m_treeDragging = false;
    std::optional<int> m_draggedCategory;
    DragRunner m_dragRunner;

    QUndoStack* m_undo;
};

} // namespace ardelon
