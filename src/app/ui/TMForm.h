#pragma once

#include "settings/AppContext.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QSplitter;
class QTabWidget;

namespace ardelon {

class FormStorage;

// The main window: the two tabs "Build in DVD POIs" and "DB3 POIs" with every control
// and menu, the preferences and Info dialogs, and the stored properties of section
// "TMForm".
//
// The subsystems attach their behaviour from outside: a controller finds its widgets by
// objectName (control<T>("ButtonLoad"), action("AddPOIs1"), menu("PopupMenuDB3Tree"))
// and enables what it operates. Controllers are created in attachControllers()
// (TMFormControllers.cpp), the one place that knows them all. Until a controller takes
// a control over, that control stays disabled: nothing pretends to work.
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
    void buildShortcuts();
    void setupFormStorage();
    void attachControllers();
    void showPreferences(bool withMainPage);

    AppContext m_context;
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
