// Saves the picture of "Online POIs" for the documentation, over a catalogue server of
// its own on 127.0.0.1:
//     xvfb-run -a -s "-screen 0 1400x900x24" build/bin/ardelon_online_screenshot docs
#include "ScreenshotFolder.h"
#include "CatalogueServer.h"

#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "online/ui/TOnlinePoiDlg.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

using namespace ardelon;

// Returns 0 only when the window was exposed and the picture was written, and 1 otherwise, so a
// calling script can tell a failed run.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The folder the picture goes into, taken from the command line (the usage above passes
    // "docs").
    const QString out = screenshotFolder(argc, argv);

    // The server serves both catalogues below for the whole of main, so whatever the dialog
    // fetches from the base URL set below is there while the window is open.
    CatalogueServer server;
    server.put("ardelon.json", R"({"Ardelon POI collection": {"url": "https://pois.example.org/ardelon/",
        "poitype": "gpx", "compression": false, "updated": "2026-12-01",
        "categories": [
          {"name": "Speed cameras", "url": "cameras/", "child": [
            {"name": "Germany - fixed", "descr": "Fixed speed cameras, updated weekly", "gpx": "de-fixed.gpx"},
            {"name": "Austria - fixed", "descr": "Fixed speed cameras", "gpx": "at-fixed.gpx"},
            {"name": "Czech Republic - sections", "descr": "Average speed sections", "gpx": "cz-sections.gpx"}]},
          {"name": "Fuel and charging", "child": [
            {"name": "EV chargers Central Europe", "descr": "Public chargers of 50 kW and more", "gpx": "ev50.gpx"},
            {"name": "LPG stations", "descr": "Autogas", "gpx": "lpg.gpx"}]},
          {"name": "Camping", "nodes": [
            {"name": "Camper stops", "descr": "Stops with water and power", "gpx": "camper.gpx"}]}]}})");
    server.put("velmora_com.json", R"({"Velmora travel POIs": {"url": "https://velmora.example.com/poi/",
        "poitype": "file", "compression": true, "updated": "2026-11-20",
        "categories": [{"name": "Alpine passes", "child": [
            {"name": "Pass roads with opening times", "descr": "Seasonal closures", "file": "passes.zip"}]},
          {"name": "Ferries", "child": [{"name": "Car ferries Adriatic", "file": "ferries.zip"}]}]}})");

    TestDir dir;
    // The "tmp" folder must exist before the dialog is built, because the dialog gets it as its
    // folder argument.
    std::filesystem::create_directories(dir.file("tmp"));
    Settings settings(dir.file("shot.INI"));
    ScriptedPrompter prompter;
    OnlineSettings online;
    online.catalogueBaseUrl = server.url();
    online.ansiCodePage = "windows-1252";
    TOnlinePoiDlg dlg(online, dir.file("tmp"), settings, prompter);
    // A fixed size gives the picture the same dimensions on every run.
    dlg.resize(520, 560);
    dlg.show();
    // Without a display, for example when not run under xvfb-run, the window is never exposed and
    // nothing is saved.
    if (!QTest::qWaitForWindowExposed(&dlg))
        return 1;
    auto* tree = dlg.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    // Expanded, so the entries under each category show in the picture and not only the category
    // names.
    tree->expandAll();
    dlg.findChild<QLineEdit*>(QStringLiteral("EditSearch"))->setText(QStringLiteral("fixed"));
    // searchTree is called directly rather than through a key press. In the catalogue above, two
    // entry names contain "fixed", both under "Speed cameras".
    dlg.searchTree();
    // Gives the repaints after the search time to finish before the grab.
    QTest::qWait(300);
    // grab renders the dialog without its window frame.
    return dlg.grab().save(out + QStringLiteral("/online-pois.png")) ? 0 : 1;
}
