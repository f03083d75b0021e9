#include "app/ui/TMForm.h"
#include "common/ui/PathEdit.h"
#include "common/ui/UiText.h"
#include "db3/Db3Database.h"
#include "db3/ui/Db3PoiListController.h"
#include "db3/ui/Db3TabController.h"
#include "mibexport/ui/Save2SdController.h"
#include "mapdisc/ui/DiscBuildHook.h"
#include "mapdisc/ui/MapDiscTabController.h"
#include "online/ui/OnlineController.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QUndoStack>

// The one place where the subsystems' controllers are attached to the main window.
//
// A controller is a QObject the window adopts. It takes the window as a plain QWidget*
// and the AppContext (so its library needs nothing of this one), finds its controls by
// objectName (findChild), connects their signals, enables what it operates and
// reads the shared state from context() (paths, settings, prompter, start-up state). The
// window destroys adopted controllers, last first, before its controls.
//
// The stored properties are already restored when this runs, so a controller sees the
// restored DB3 file name, zoom and tab indexes as the controls' current values.

namespace ardelon {

void TMForm::attachControllers() {
    auto* disc = adopt(new MapDiscTabController(this, context()));
    mapdisc::attachDiscBuildCommands(*disc);
    auto* db3 = adopt(new Db3TabController(this, context()));
    connect(db3, &Db3TabController::connectionChanged, this, &TMForm::setDb3Open);

    // Edit > Undo and Redo act on the database's hand edits; a text box that has the focus
    // keeps its own Ctrl+Z.
    QUndoStack* undo = db3->undoStack();
    QAction* first = editMenu()->actions().value(0);
    QAction* undoAction = undo->createUndoAction(this, trq("&Undo"));
    undoAction->setObjectName(QStringLiteral("ActionUndo"));
    undoAction->setShortcut(QKeySequence::Undo);
    QAction* redoAction = undo->createRedoAction(this, trq("&Redo"));
    redoAction->setObjectName(QStringLiteral("ActionRedo"));
    redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    editMenu()->insertAction(first, undoAction);
    editMenu()->insertAction(first, redoAction);
    editMenu()->insertSeparator(first);

    // File > Open Recent and the reopening at start go through the tabs' own loading.
    auto* discFolder = control<PathEdit>("DirectoryEdit");
    connect(disc, &MapDiscTabController::discLoaded, this,
            [this, discFolder] { addRecent(RecentKind::MapDisc, discFolder->text()); });
    setOpener(RecentKind::MapDisc, [disc, discFolder](const QString& path) {
        discFolder->setText(path);
        disc->ButtonLoadClick();
        return disc->disc().isLoaded();
    });
    connect(db3, &Db3TabController::fileOpened, this,
            [this](const QString& path) { addRecent(RecentKind::Database, path); });
    setOpener(RecentKind::Database, [db3](const QString& path) {
        db3->openFile(path);
        return db3->isOpen() && QFileInfo(QString::fromStdString(db3->database().fileName())) == QFileInfo(path);
    });
    auto* poiList = adopt(new Db3PoiListController(this, context(), *db3));
    adopt(new Save2SdController(this, context(), *db3));
    auto* online = adopt(new OnlineController(this, context()));
    poiList->setOnlineSource([online] { return online->choosePoiFile(); });
    setVersionCheck([online](QWidget* dialogParent) { online->checkVersion(dialogParent); });
}

} // namespace ardelon
