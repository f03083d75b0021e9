#pragma once

#include "mapdisc/MapDisc.h"
#include "mapdisc/ui/DiscTreeImages.h"
#include "settings/AppContext.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace ardelon {

// The "Build in DVD POIs" tab: owns the map disc (mapdisc::MapDisc) and wires the tab's
// folder box, "Load", language list, category tree with its menu, and the Detail, raw
// text, SF and ST pages to it. Every check, message and edit is the disc's; this class
// holds widgets and wiring.
//
// Commands that other parts of the program carry out (adding categories, IDX/URL
// rebuilds, the ISO image) attach through setCommandHandler(); their menu items and
// buttons stay disabled until a handler is set.
class MapDiscTabController : public QObject {
    Q_OBJECT
public:
    enum class Command {
        AddAfter,      // "- after selected poi"
        AddBefore,     // "- before selected poi"
        AddFirstChild, // "- as 1st child of selected group"
        RebuildIdxUrl, // "Rebuild new IDX/URL"
        MultiRebuild,  // "Multi rebuild" (ButtonMR)
        BurnIso,       // "Create ISO && Burn DVD" (ButtonBurn)
    };

    MapDiscTabController(QWidget* window, const AppContext& context);
    ~MapDiscTabController() override;

    mapdisc::MapDisc& disc() { return *m_disc; }
    Prompter& prompter() { return m_context.prompter; }
    const AppContext& context() const { return m_context; }
    QWidget* window() const { return m_window; }
    QTreeWidget* treeView() const { return m_tv; }

    // The node of the selected tree item, or null.
    mapdisc::DiscNode* selectedNode() const;
    // Selects the item of a node (its parents are expanded).
    void selectNode(const mapdisc::DiscNode* node);
    // Shows the disc's tree anew after the disc rebuilt it (keeping the expanded
    // groups) and selects the disc's selected node; a no-op when nothing was rebuilt.
    void refreshTree();

    // Attaches the work behind a command; its item or button is enabled from then on
    // (the menu items by the menu rules, the buttons once a disc is loaded).
    void setCommandHandler(Command command, std::function<void()> handler);
    bool hasCommandHandler(Command command) const { return m_handlers.count(command) != 0; }

signals:
    // A disc finished loading (its tree is shown).
    void discLoaded();
    // The tree was shown anew.
    void treeRebuilt();

public slots:
    void ButtonLoadClick();
    void ComboBoxLangChange(int index);
    void TVChange();
    void PopupMenuTreePopup();
    void EditLIconChange();
    void Save1Click();
    void MenuItem1Click();
    void MenuItem2Click();
    void Copyselected1Click();
    void paste(mapdisc::LinkMode mode);
    void linkFromSelection(mapdisc::LinkMode mode);
    void Unlink1Click();
    void Unlinkalloccurency1Click();
    void Delete1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* action(const char* name) const;
    QMenu* menu(const char* name) const;
    void connectAction(const char* name, std::function<void()> slot);
    void showDiscFacts();
    void showDetail(const mapdisc::DiscNode* node);
    void clearDetail();
    void runCommand(Command command);
    void updateButtons();
    // Runs an edit of the disc, then shows what it rebuilt.
    void edit(const std::function<void()>& work);

    QWidget* m_window;
    AppContext m_context;
    std::unique_ptr<mapdisc::MapDisc> m_disc;
    QTreeWidget* m_tv;
    QComboBox* m_lang;
    DiscTreeImages m_images;
    uint64_t m_shownGeneration = 0;
    int m_filling = 0; // > 0 while the tab is filled from the disc (no handlers)
    std::map<Command, std::function<void()>> m_handlers;
};

} // namespace ardelon
