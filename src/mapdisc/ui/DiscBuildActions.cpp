/*
 * Runs the map-disc build commands behind Qt dialogs. Each method gathers input, then calls the
 * mapdisc functions inside guarded with the prompter. A false result from guarded, or an empty
 * result, ends the command. Converter tools are built fresh for each call from the current
 * settings. exec lets tests answer each modal dialog. The treeChanged and reloadDisc callbacks let
 * the owner redraw or reload after a command.
 */
#include "mapdisc/ui/DiscBuildActions.h"

#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/ui/BusyCursor.h"
#include "common/ui/FileFilters.h"
#include "common/ui/PathEdit.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/UiText.h"
#include "mapdisc/AddCategory.h"
#include "mapdisc/BurnFlow.h"
#include "mapdisc/DiscPaths.h"
#include "mapdisc/ui/TAddNewPOIDlg.h"
#include "mapdisc/ui/TBurnDlg.h"
#include "mapdisc/ui/TMultiRebuildDlg.h"
#include "poifiles/PoiFileReader.h"
#include "poifiles/ui/TPoiListDlg.h"
#include "settings/Preferences.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <memory>

namespace ardelon::mapdisc {

namespace {

// The pump runs pending non-input events, so the window keeps repainting during a conversion while
// clicks and keys wait. It returns true each time.
AddCategoryTools toolsOf(const Settings& settings, const AppPaths& paths) {
    AddCategoryTools t{paths, converterFromSettings(settings, paths)};
    t.converter.pump = [] {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    };
    return t;
}

} // namespace

DiscBuildActions::DiscBuildActions(MapDisc& disc, Settings& settings, AppPaths paths, Prompter& prompter,
                                   QWidget* parent, PreviewProvider preview)
    : m_disc(disc), m_settings(settings), m_paths(std::move(paths)), m_prompter(prompter), m_parent(parent),
      m_preview(std::move(preview)) {}

// The static_cast needs every dialog passed in to be a QDialog.
int DiscBuildActions::exec(QWidget* dialog) {
    if (execHook)
        return execHook(dialog);
    return static_cast<QDialog*>(dialog)->exec();
}

// No proposal returns before any dialog and without calling treeChanged.
void DiscBuildActions::addCategory(DiscNode* selected, LinkMode mode) {
    auto proposal = proposeNewCategory(m_disc, selected, m_prompter);
    if (!proposal)
        return;
    TAddNewPOIDlg dlg(m_settings, m_prompter, m_preview, m_parent);
    dlg.setProposal(
        *proposal, [this](int id) { return isFreeCategoryId(m_disc, id); },
        [this](const std::string& name) { return m_disc.getIconPath(name); });
    // What can be known before the person fills anything in is said at once.
    try {
        // A converter problem is shown inside the dialog instead of ending the command.
        checkConverter(toolsOf(m_settings, m_paths).converter);
    } catch (const std::exception& e) {
        dlg.setToolProblem(qs(e.what()));
    }
    // A failure reopens the dialog with everything as the person left it.
    while (exec(&dlg) == QDialog::Accepted) {
        NewCategoryRequest request = dlg.request();
        bool added = false;
        guarded(m_prompter, [&] {
            BusyCursor busy;
            added = mapdisc::addCategory(m_disc, selected, mode, request, toolsOf(m_settings, m_paths), m_prompter);
        });
        if (added)
            break;
    }
    if (treeChanged)
        treeChanged();
}

// No selection, or a cancelled file dialog, returns without any work. The chosen file is
// remembered under "poi" for the next dialog's start folder.
void DiscBuildActions::RebuildnewIDXURL1Click(DiscNode* selected) {
    if (!selected)
        return;
    QString file = QFileDialog::getOpenFileName(m_parent, trq("Open POI data file"),
                                                FolderMemory::startFolder(QStringLiteral("poi")), poiFileFilter());
    if (file.isEmpty())
        return;
    FolderMemory::noteChoice(QStringLiteral("poi"), file, false);
    guarded(m_prompter, [&] {
        TPoiListDlg& preview = m_preview();
        NullProgress progress;
        BusyCursor busy;
        rebuildCategoryTables(m_disc, selected, ss(file), toolsOf(m_settings, m_paths), preview.reader(), progress,
                              m_prompter, [&] {
                                  BusyCursor::Pause pause;
                                  preview.exec();
                              });
    });
}

// A list left empty, whether cancelled or failed, stops the command before rows are parsed.
void DiscBuildActions::ButtonMRClick() {
    std::optional<std::string> list;
    guarded(m_prompter, [&] { list = multiRebuildList(m_disc, m_paths, m_prompter); });
    if (!list)
        return;
    std::vector<MultiRebuildRow> rows;
    if (!guarded(m_prompter, [&] { rows = multiRebuildRows(*list); }))
        return;
    // One reader, with encodings taken from the preferences, serves every row that the dialog
    // rebuilds.
    PoiFileReader reader(PoiFileEncodings::fromPreferences(Preferences(m_settings)));
    TMultiRebuildDlg dlg(
        std::move(rows),
        [&](std::vector<MultiRebuildRow>& r, const std::function<void(size_t)>& onRow) {
            NullProgress progress;
            BusyCursor busy;
            rebuildRows(m_disc, r, toolsOf(m_settings, m_paths), reader, progress, m_prompter, onRow);
        },
        m_prompter, m_parent);
    exec(&dlg);
}

void DiscBuildActions::ButtonBurnClick() {
    TBurnDlg::Setup setup;
    setup.disc = {m_disc.dvdpath(), joinPath(m_disc.localDirRoot(), m_disc.vol()), m_disc.tpdpath(), m_disc.fullLocalDir()};
    // The list lives as long as the dialog, in a folder of its own, never beside the program.
    std::unique_ptr<ImageWorkFolder> work;
    bool prepared = false;
    // A failure or a false result from prepareImage returns, and the work folder is removed with
    // work.
    if (!guarded(m_prompter, [&] {
            work = std::make_unique<ImageWorkFolder>();
            setup.excludeListPath = work->excludeListPath();
            prepared = prepareImage(setup.disc, setup.excludeListPath, m_prompter);
        }) ||
        !prepared)
        return;
    setup.ivol = m_disc.ivol();
    for (const auto& l : m_disc.languages())
        setup.languages.emplace_back(l.name, l.number.value);
    setup.defaultLangIndex = m_disc.defaultLangIndex();
    // The image goes into the "iso" folder under the user data folder.
    setup.isoFolder = m_paths.userDataDir + "iso";
    setup.workingFolder = work->path();
    setup.drives = opticalDrives();
    {
        TBurnDlg dlg(std::move(setup), m_settings, m_prompter, m_parent);
        exec(&dlg);
    }
    if (reloadDisc)
        reloadDisc();
}

} // namespace ardelon::mapdisc
