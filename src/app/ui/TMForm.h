#pragma once

#include "app/ui/RoutingPrompter.h"
#include "settings/AppContext.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QSplitter;
class QTabWidget;

namespace ardelon {

class FormStorage;
class FolderMemory;

// The main window: the two tabs "Build in DVD POIs" and "DB3 POIs" with every control
// and menu, the preferences and Info dialogs, and the stored properties of section
// "TMForm".
//
// The subsystems attach their behaviour from outside: a controller finds its widgets by
// objectName (control<T>("ButtonLoad"), action("AddPOIs1"), menu("PopupMenuDB3Tree"))
// and enables what it operates. Controllers are created in attachControllers()
// (TMFormControllers.cpp), the one place that knows them all. Until a controller takes
// a control over, that control stays disabled: nothing pretends to work.
//
// Beside the speed buttons the window has a menu bar (File, Edit, View, Tools, Help)
// whose items reuse the buttons' and menus' handlers, a status bar for states and
// results that need no answer, and the list of recently opened databases and map discs
// ("File > Open Recent", section "RecentFiles").
class TMForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMForm(AppContext context, QWidget* parent = nullptr);
    ~TMForm() override;

    AppContext& context() { return m_context; }

    // A control by objectName; null when there is none of that name and type.
    template <class T> T* control(const char* name) const { return findChild<T*>(QString::fromLatin1(name)); }
    QAction* action(const char* name) const;
    QMenu* menu(const char* name) const;

    // The DB3 connection opened or closed: the category tree gets or loses its context
    // menu and "Tools" is enabled or disabled with it.
    void setDb3Open(bool open);
    bool isDb3Open() const { return m_db3Open; }

    // Takes a subsystem controller into the window's care: controllers are destroyed,
    // last attached first, while every control still exists (then the stored
    // properties are saved). Returns the controller.
    template <class C> C* adopt(C* controller) {
        m_controllers.push_back(controller);
        return controller;
    }

    // The version check behind the Info dialog's link; without one the link stays disabled.
    void setVersionCheck(std::function<void(QWidget* dialogParent)> check) {
        m_versionCheck = std::move(check);
    }

    // The Edit menu ("MenuEdit"): the place for Undo and Redo, which the DB3 tab's undo
    // stack brings (insert them before the first entry, "Find...").
    QMenu* editMenu() const { return m_editMenu; }

    // How the program starts itself again ("Restart now" in the preferences); without
    // one that button stays hidden. main() sets it; it runs after the dialog closed.
    void setRestarter(std::function<void()> restart) { m_restarter = std::move(restart); }

    // The recently opened files, newest first.
    enum class RecentKind { Database, MapDisc };
    struct RecentFile {
        RecentKind kind;
        QString path;
    };
    std::vector<RecentFile> recentFiles() const;
    // Puts a file at the top of the list (at most kMaxRecent are kept).
    void addRecent(RecentKind kind, const QString& path);
    static constexpr int kMaxRecent = 8;

    // How a database or a map disc is opened (set where the controllers are attached);
    // true when it opened.
    void setOpener(RecentKind kind, std::function<bool(const QString& path)> open);
    // Opens the stored database and map disc again, when the preference asks for it; a
    // file that does not open leaves its tab empty and says so in one status-bar line.
    void reopenLast();

public slots:
    void SpeedButtonPrefsClick();   // preferences with every page
    void SpeedButtonPrefdb3Click(); // preferences without "Main"
    void SpeedButton1Click();       // Info

private:
    QWidget* buildMapDiscTab();
    QWidget* buildMapDiscDetail();
    QWidget* buildDb3Tab();
    QWidget* buildDb3PoiListPage();
    void buildMenus();
    void buildMenuBar();
    void fillRecentMenu();
    void openRecent(RecentKind kind, const QString& path);
    void buildShortcuts();
    void setupFormStorage();
    void attachControllers();
    void showPreferences(bool withMainPage);

    RoutingPrompter m_router; // before m_context, which hands it on
    AppContext m_context;
    std::unique_ptr<FolderMemory> m_folderMemory;
    QMenu* m_editMenu = nullptr;
    QMenu* m_recentMenu = nullptr;
    std::function<void()> m_restarter;
    std::function<bool(const QString&)> m_openDb3;
    std::function<bool(const QString&)> m_openDisc;
    FormStorage* m_storage = nullptr;
    QTabWidget* m_pages = nullptr;
    QSplitter* m_mapDiscSplitter = nullptr;
    bool m_db3Open = false;
    // The stored map-disc language while the language list is still empty (no disc
    // loaded this run), so closing without loading a disc keeps the choice.
    int m_pendingLangIndex = -1;
    std::function<void(QWidget*)> m_versionCheck;
    std::vector<QPointer<QObject>> m_controllers;
};

} // namespace ardelon
