// Saves a picture of the "Build in DVD POIs" tab with the fixture disc loaded:
//     QT_QPA_PLATFORM=offscreen build/bin/ardelon_mapdisc_screenshot docs
#include "ProgramWindow.h"
#include "ScreenshotFolder.h"
#include "TestDir.h"
#include "app/ui/TMForm.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/ui/PathEdit.h"
#include "mapdisc/ui/MapDiscTabController.h"
#include "settings/AppContext.h"
#include "settings/Startup.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

using namespace ardelon;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = screenshotFolder(argc, argv);

    ProgramWindow program("Ardelon");
    const TestDir& dir = program.dir;
    TMForm& window = program.start(QSize(1280, 800));

    // A copy of the fixture disc, so the folder box shows a plausible path.
    const std::string disc = dir.file("RNS510 EU 2012");
    std::filesystem::copy(ARDELON_MAPDISC_FIXTURES "/disc", disc, std::filesystem::copy_options::recursive);
    window.control<QTabWidget>("JvPageControl1")->setCurrentIndex(0);
    window.control<PathEdit>("DirectoryEdit")->setText(QString::fromStdString(disc + "/"));
    auto* tab = window.findChild<MapDiscTabController*>();
    tab->ButtonLoadClick();
    auto* tv = window.control<QTreeWidget>("TV");
    tv->expandAll();
    tab->selectNode(tab->disc().tree().findByPath("200/210"));
    window.control<QTabWidget>("PageControl")->setCurrentIndex(0);
    QTest::qWait(300);
    return window.grab().save(out + QStringLiteral("/mapdisc-tab.png")) ? 0 : 1;
}
