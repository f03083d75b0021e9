/*
 * Wires the tab's add, rebuild and image commands to one DiscBuildActions object built from the
 * tab's disc, settings, paths and prompter. Every handler reads the tab's current selection when
 * it runs, not when it is registered. The refresh and reload callbacks go back to the tab.
 */
#include "mapdisc/ui/DiscBuildHook.h"

#include "mapdisc/ui/DiscBuildActions.h"
#include "mapdisc/ui/MapDiscTabController.h"
#include "poifiles/ui/TPoiListDlg.h"

#include <memory>

namespace ardelon::mapdisc {

void attachDiscBuildCommands(MapDiscTabController& tab) {
    const AppContext& ctx = tab.context();
    QWidget* window = tab.window();
    Settings& settings = ctx.settings;
    const AppPaths paths = ctx.paths;
    // Each handler holds a copy of the shared pointer, so the actions live as long as any
    // registered handler. tab is captured by reference, so the handlers must not outlive it.
    auto actions = std::make_shared<DiscBuildActions>(
        tab.disc(), settings, paths, tab.prompter(), window,
        [&settings, paths, window]() -> TPoiListDlg& { return TPoiListDlg::getInstance(settings, paths, window); });
    actions->treeChanged = [&tab] { tab.refreshTree(); };
    actions->reloadDisc = [&tab] { tab.ButtonLoadClick(); };
    using C = MapDiscTabController::Command;
    tab.setCommandHandler(C::AddAfter, [actions, &tab] { actions->addCategory(tab.selectedNode(), LinkAfter); });
    tab.setCommandHandler(C::AddBefore, [actions, &tab] { actions->addCategory(tab.selectedNode(), LinkBefore); });
    tab.setCommandHandler(C::AddFirstChild,
                          [actions, &tab] { actions->addCategory(tab.selectedNode(), LinkFirstChild); });
    tab.setCommandHandler(C::RebuildIdxUrl, [actions, &tab] { actions->RebuildnewIDXURL1Click(tab.selectedNode()); });
    tab.setCommandHandler(C::MultiRebuild, [actions] { actions->ButtonMRClick(); });
    tab.setCommandHandler(C::BurnIso, [actions] { actions->ButtonBurnClick(); });
}

} // namespace ardelon::mapdisc
