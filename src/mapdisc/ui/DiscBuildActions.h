#pragma once

#include "common/AppPaths.h"
#include "mapdisc/MapDisc.h"

#include <functional>

class QWidget;

namespace ardelon {
class Prompter;
class Settings;
class TPoiListDlg;
} // namespace ardelon

namespace ardelon::mapdisc {

// The map-disc tab's commands that build: adding a category, rebuilding IDX/URL tables
// and the DVD image. The tab's controller owns one and calls it from its menu and buttons.
class DiscBuildActions {
public:
    using PreviewProvider = std::function<TPoiListDlg&()>;

    DiscBuildActions(MapDisc& disc, Settings& settings, AppPaths paths, Prompter& prompter, QWidget* parent,
                     PreviewProvider preview);

    // After the tree was rebuilt by a command: the tab shows it anew.
    std::function<void()> treeChanged;
    // Loads the disc again (the "Load" button), after the image dialog closes.
    std::function<void()> reloadDisc;
    // Lets tests answer the dialogs: called with each dialog before it is shown modally;
    // returns the dialog's result instead of running it when set.
    std::function<int(QWidget* dialog)> execHook;

    // "Add POI/group category" - after, before, as first child of the selected node.
    void addCategory(DiscNode* selected, LinkMode mode);
    // "Rebuild new IDX/URL" of the selected category.
    void RebuildnewIDXURL1Click(DiscNode* selected);
    // "Mutli rebuild".
    void ButtonMRClick();
    // "Create ISO && Burn DVD".
    void ButtonBurnClick();

private:
    int exec(QWidget* dialog);

    MapDisc& m_disc;
    Settings& m_settings;
    AppPaths m_paths;
    Prompter& m_prompter;
    QWidget* m_parent;
    PreviewProvider m_preview;
};

} // namespace ardelon::mapdisc
