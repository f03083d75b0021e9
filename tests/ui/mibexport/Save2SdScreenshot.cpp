// Saves a picture of the "Transfer to SD card" dialog for the documentation:
//     xvfb-run -a -s "-screen 0 1400x900x24" build/bin/ardelon_sd_screenshot docs
#include "ScreenshotFolder.h"
#include "TestDir.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "mibexport/ui/TSave2SDdlg.h"

#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QTest>

using namespace ardelon;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = screenshotFolder(argc, argv);

    TestDir dir;
    Settings settings(dir.file("ardelon.INI"));
    ScriptedPrompter prompter;
    // A card as a desktop mounts it; the picture must not depend on this machine's drives.
    TSave2SDdlg::setVolumeSource([] {
        return std::vector<TSave2SDdlg::Volume>{
            {QStringLiteral("/media/anna/SDCARD"), QStringLiteral("/media/anna/SDCARD  (SDCARD, 31.9 GB)")}};
    });
    TSave2SDdlg dialog(settings, prompter);
    dialog.setFN(QStringLiteral("Road trip.db3"));
    dialog.findChild<QRadioButton*>(QStringLiteral("RadioButtonDiscoverPro"))->setChecked(true);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    QTest::qWait(200);
    return dialog.grab().save(out + QStringLiteral("/sd-card.png")) ? 0 : 1;
}
