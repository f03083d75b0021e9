// Not a test: measures the POI list page on a category of 100,000 POIs (or the count given
// as its argument) and prints the figures with their targets; the exit code is 1 when one
// is missed (run from the build folder: QT_QPA_PLATFORM=offscreen bin/ardelon_poilist_timing).
//   - opening the category: from selecting it in the tree until the list's first rows
//     are painted (list query, count label, first page, details, map call), and how long
//     the worker takes for the count and for the name index;
//   - a keystroke in the search box: from the key press until the filtered list is
//     painted, for a prefix that matches many, a "%" search inside names, a text that
//     matches nothing (every name is read), and emptying the box again, once the name
//     index is there; the search inside names also pasted at once;
//   - "Show all on map": the program's part, from the click until every POI's call is
//     handed to the page (the page's own part is bench/map), and the program's peak
//     memory.
#include "TestDir.h"
#include "settings/AppContext.h"
#include "settings/Startup.h"
#include "app/ui/TMForm.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "db3/Db3Database.h"
#include "db3/Db3Pois.h"
#include "db3/ui/CategoryPoiModel.h"
#include "db3/ui/Db3PoiListController.h"
#include "db3/ui/Db3TabController.h"
#include "mapview/MapPage.h"
#include "mapview/ui/MapWidget.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ardelon;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A page that takes every call and keeps only their number and size: two million calls
// kept as texts would weigh on the memory measured. Like the program's web view, it
// takes the POIs of a set in runs.
class CountingMapPage : public MapPage {
public:
    long long calls = 0, bytes = 0;
    bool isReady() const override { return true; }
    bool takesMarkerRuns() const override { return true; }
    std::string title() const override { return "GMap"; }
    void runScript(const std::string& text) override {
        ++calls;
        bytes += static_cast<long long>(text.size());
    }
    void load(const std::string&) override {}
};

// The peak resident memory of this process so far, in MB.
double peakMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

bool missed = false;
const char* verdict(bool met) {
    missed = missed || !met;
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int poiCount = argc > 1 ? std::atoi(argv[1]) : 100000;

    TestDir dir;
    AppPaths paths = AppPaths::forFolder(dir.path());
    std::filesystem::copy_file(ARDELON_DB3_TEMPLATE, paths.programDir + Db3Database::kTemplateName);
    Settings settings(paths.settingsFile);
    ScriptedPrompter prompter;
    CountingMapPage map;
    Db3PoiListController::setMapWidgetFactory(
        [&map](QWidget* parent) { return new MapWidget(parent, &map); });
    StartupState state = startUp(paths, settings, &prompter);
    TMForm window(AppContext{paths, settings, prompter, state});
    window.resize(1280, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    auto* tab = window.findChild<Db3TabController*>();
    prompter.answerText("Timing");
    tab->SpeedButtonDb3NewClick();
    Db3Database& db = tab->database();
    const int icon = db.categoryIconChoices().at(0).imageId;
    const int big = db.editCategory(std::nullopt, std::nullopt, "Fuel stations EU", icon);
    const int small = db.editCategory(std::nullopt, std::nullopt, "Other", icon);

    const char* brands[] = {"Aral", "Shell", "OMV", "Total", "Esso", "Agip", "BP", "Jet", "Orlen", "Lukoil"};
    PoiList pois(static_cast<size_t>(poiCount));
    for (size_t i = 0; i < pois.size(); ++i) {
        pois[i].Lat = std::to_string(42.0 + static_cast<double>(i % 1000) * 0.01);
        // Columns of 1,000 POIs, 0.3 degrees apart, as many as fit between 5 W and 40 E.
        pois[i].Lon = std::to_string(-5.0 + static_cast<double>(i / 1000) * std::min(0.3, 45.0 / (poiCount / 1000 + 1)));
        pois[i].POIName = std::string(brands[i % 10]) + " station " + std::to_string(i);
        pois[i].FCity = "Town " + std::to_string(i % 977);
    }
    QElapsedTimer t;
    t.start();
    Db3Pois(db, settings).addPoisToCategory(big, icon, {}, pois, {}, nullptr);
    std::printf("import of %d POIs: %.0f ms\n", poiCount, static_cast<double>(t.elapsed()));
    tab->reloadCategories(small);
    // The records made up for the import are not the program's: they go, and the peak
    // memory counts from here.
    PoiList().swap(pois);
    std::ofstream("/proc/self/clear_refs") << "5";

    auto* grid = window.findChild<QTableView*>(QStringLiteral("JvDBGridPOI"));
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("JvEdit1"));
    auto* controller = window.findChild<Db3PoiListController*>();
    app.processEvents();

    std::vector<double> open;
    for (int run = 0; run < 7; ++run) {
        tab->selectCategory(small);
        app.processEvents();
        t.restart();
        tab->selectCategory(big);
        grid->viewport()->repaint();
        open.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        app.processEvents();
    }
    std::printf("open the category (%d rows, first rows painted): median %.1f ms, best %.1f ms (target < 50 ms) %s\n",
                controller->model()->rowCount(), median(open), *std::min_element(open.begin(), open.end()),
                verdict(median(open) < 50));

    // The count and the index come from a worker thread after the first rows: how long
    // until each is there, from selecting the category.
    {
        CategoryPoiModel* model = controller->model();
        tab->selectCategory(small);
        app.processEvents();
        double counted = -1, indexed = -1;
        t.restart();
        tab->selectCategory(big);
        if (model->total())
            counted = static_cast<double>(t.nsecsElapsed()) / 1e6;
        while (t.elapsed() < 60000 && (!model->total() || !model->hasIndex())) {
            QTest::qWait(2); // sleeps: the worker needs the processor
            if (counted < 0 && model->total())
                counted = static_cast<double>(t.nsecsElapsed()) / 1e6;
            if (indexed < 0 && model->hasIndex())
                indexed = static_cast<double>(t.nsecsElapsed()) / 1e6;
        }
        std::printf("count of the category known after %.0f ms (%lld POIs); name index ready after %.0f ms%s\n",
                    counted, model->total().value_or(-1), indexed,
                    model->total() >= model->indexMinRows() ? "" : " (none: a small category)");
    }

    search->setFocus();
    struct Case {
        const char* label;
        const char* text; // typed into an empty box, one key at a time; the last key is timed
    };
    for (const Case c :
         {Case{"prefix, many matches ('Shel')", "Shel"}, Case{"inside names ('%ion 9999')", "%ion 9999"},
          Case{"no match at all ('zzz')", "zzz"}}) {
        std::vector<double> keys;
        for (int run = 0; run < 5; ++run) {
            search->clear();
            app.processEvents();
            const QString text = QString::fromLatin1(c.text);
            QTest::keyClicks(search, text.left(text.size() - 1));
            app.processEvents();
            t.restart();
            QTest::keyClick(search, text.back().toLatin1());
            grid->viewport()->repaint();
            keys.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            app.processEvents();
        }
        std::printf("keystroke, %s: %d rows shown, median %.1f ms, best %.1f ms (target < 50 ms) %s\n", c.label,
                    controller->model()->rowCount(), median(keys), *std::min_element(keys.begin(), keys.end()),
                    verdict(median(keys) < 50));
    }
    // The same search pasted at once: nothing typed before narrows it.
    {
        std::vector<double> pastes;
        for (int run = 0; run < 5; ++run) {
            search->clear();
            app.processEvents();
            t.restart();
            search->setText(QStringLiteral("%ion 9999"));
            grid->viewport()->repaint();
            pastes.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            app.processEvents();
        }
        std::printf("search pasted at once, inside names ('%%ion 9999'): %d rows shown, median %.1f ms, best %.1f ms "
                    "(target < 50 ms) %s\n",
                    controller->model()->rowCount(), median(pastes), *std::min_element(pastes.begin(), pastes.end()),
                    verdict(median(pastes) < 50));
    }
    std::vector<double> clear;
    for (int run = 0; run < 5; ++run) {
        search->setText(QStringLiteral("Shel"));
        app.processEvents();
        search->selectAll();
        t.restart();
        QTest::keyClick(search, Qt::Key_Backspace);
        grid->viewport()->repaint();
        clear.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        app.processEvents();
    }
    std::printf("keystroke, emptying the box (%d rows again): median %.1f ms, best %.1f ms (target < 50 ms) %s\n",
                controller->model()->rowCount(), median(clear), *std::min_element(clear.begin(), clear.end()),
                verdict(median(clear) < 50));

    // "Show all on map" of the whole category: every POI handed to the page.
    auto* showAll = window.findChild<QAction*>(QStringLiteral("Showallonmap1"));
    t.restart();
    showAll->trigger();
    const double tShow = static_cast<double>(t.elapsed());
    std::printf("show all on map, the program's part: %lld calls (%.0f MB of script) handed on in %.0f ms\n",
                map.calls, static_cast<double>(map.bytes) / 1e6, tShow);
    const double peak = peakMb();
    std::printf("peak memory of the program: %.0f MB (target < 1536 MB) %s\n", peak, verdict(peak < 1536));

    // Scrolling to the very end of the unfiltered list reads only the pages in view.
    t.restart();
    grid->scrollToBottom();
    grid->viewport()->repaint();
    std::printf("jump to the last row: %.1f ms\n", static_cast<double>(t.nsecsElapsed()) / 1e6);

    // Sorting by a column: the query sorts, the first rows are painted.
    for (int column : {0, 1, 0}) {
        std::vector<double> sorts;
        for (int run = 0; run < 3; ++run) {
            grid->sortByColumn(-1, Qt::AscendingOrder);
            app.processEvents();
            t.restart();
            grid->sortByColumn(column, run % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
            grid->viewport()->repaint();
            sorts.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            app.processEvents();
        }
        std::printf("sort by column %d (first rows painted): median %.1f ms, best %.1f ms\n", column,
                    median(sorts), *std::min_element(sorts.begin(), sorts.end()));
    }
    t.restart();
    grid->scrollToBottom();
    grid->viewport()->repaint();
    std::printf("jump to the last row of the sorted list: %.1f ms\n", static_cast<double>(t.nsecsElapsed()) / 1e6);
    grid->sortByColumn(-1, Qt::AscendingOrder);

    // Deleting the category's POIs as a step of the history, and taking it back; a whole
    // country's set would take minutes here and is left out.
    if (poiCount > 200000) {
        Db3PoiListController::setMapWidgetFactory({});
        return missed ? 1 : 0;
    }
    t.restart();
    ChangeLog log = db.recordChange([&] { controller->pois().DB3DeletePOIs(big, false); });
    std::printf("delete %d POIs, recorded (%zu rows logged): %.0f ms\n", poiCount, log.size(),
                static_cast<double>(t.elapsed()));
    t.restart();
    db.revertChange(log);
    std::printf("undo of that: %.0f ms\n", static_cast<double>(t.elapsed()));
    t.restart();
    db.revertChange(log);
    std::printf("redo of that: %.0f ms\n", static_cast<double>(t.elapsed()));

    Db3PoiListController::setMapWidgetFactory({});
    return missed ? 1 : 0;
}
