// Saves a picture of the "New POI category" dialog for the documentation:
//     QT_QPA_PLATFORM=offscreen build/bin/ardelon_addcategory_screenshot docs
#include "TestDir.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "mapdisc/ui/TAddNewPOIDlg.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "common/ui/PathEdit.h"

using namespace ardelon;
using namespace ardelon::mapdisc;

// Builds the "New POI category" dialog with a settings file in a throwaway folder, fills in a
// proposed ID, a category name, an icon picture and two file paths, then shows it and saves a grab
// as add-category.png in the folder given as the first argument, or the current folder. The exit
// code is 0 only when the picture is written.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    TestDir dir;
    Settings settings(dir.file("a.INI"));
    ScriptedPrompter prompter;
    TAddNewPOIDlg dlg(settings, prompter, {});
    // The first callback accepts every ID and the second finds no file for any icon name, so
    // nothing in the dialog shows as taken.
    dlg.setProposal({9002, {"CAMERA", "FUEL", "TRAVEL"}}, [](int) { return true; },
                    [](const std::string&) { return std::string(); });
    dlg.findChild<QLineEdit*>(QStringLiteral("EditCatName"))->setText(QStringLiteral("Café Müller (Nord)"));
    const QString icon = QStringLiteral(ARDELON_MAPDISC_FIXTURES "/disc/tpd/POIDATA/ICONS/FUEL.png");
    // The picture comes from the fixture icon before the path box is overwritten, so the preview
    // shows a real image while the box shows a tidy path.
    dlg.FilenameEditIconAfterDialog(icon);
    dlg.findChild<PathEdit*>(QStringLiteral("FilenameEditIcon"))->setText(QStringLiteral("/home/anna/icons/cafe.png"));
    dlg.findChild<PathEdit*>(QStringLiteral("FilenameEditPOI"))->setText(QStringLiteral("/home/anna/poi/cafes.gpx"));
    dlg.resize(460, dlg.sizeHint().height());
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return 1;
    // The short wait lets pending paint events run before the grab.
    QTest::qWait(100);
    return dlg.grab().save(out + QStringLiteral("/add-category.png")) ? 0 : 1;
}
