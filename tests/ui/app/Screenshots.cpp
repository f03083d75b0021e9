// Saves pictures of the main window, the preferences and Info for the documentation:
//     xvfb-run -a -s "-screen 0 1400x900x24" build/bin/ardelon_screenshots docs
#include "ProgramWindow.h"
#include "ScreenshotFolder.h"
#include "TestDir.h"
#include "settings/AppContext.h"
#include "app/ui/TInfoDlg.h"
#include "app/ui/TMForm.h"
#include "app/ui/TPreferencesDlg.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace ardelon;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The folder for the pictures comes from the command line, and each picture's file name is
    // appended to it after a slash.
    const QString out = screenshotFolder(argc, argv);

    ProgramWindow program;
    TMForm& window = program.start(QSize(1280, 800));
    Settings& settings = *program.settings;
    ScriptedPrompter& prompter = program.prompter;
    // Processing events for 300 ms lets the window lay out and paint before it is grabbed;
    // otherwise the picture could be blank or half drawn.
    QTest::qWait(300);
    // Each later save is evaluated before "&& ok", so a failed save never skips the saves that
    // follow.
    bool ok = window.grab().save(out + QStringLiteral("/main-window.png"));

    TPreferencesDlg prefs(settings, prompter, true, &window);
    prefs.show();
    // If the dialog never appears, the program exits with 1 and takes no further pictures.
    if (!QTest::qWaitForWindowExposed(&prefs))
        return 1;
    QTest::qWait(200);
    ok = prefs.grab().save(out + QStringLiteral("/preferences.png")) && ok;
    // The preferences are closed without storing anything before Info opens over the same window.
    prefs.reject();

    TInfoDlg info(&window);
    info.show();
    if (!QTest::qWaitForWindowExposed(&info))
        return 1;
    QTest::qWait(200);
    ok = info.grab().save(out + QStringLiteral("/info.png")) && ok;
    // The exit code is 0 only if all three pictures were saved.
    return ok ? 0 : 1;
}
