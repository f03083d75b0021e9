// Saves pictures of the main window, the preferences and Info for the documentation:
//     xvfb-run -a -s "-screen 0 1400x900x24" build/bin/ardelon_screenshots docs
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
    QApplication::setApplicationName(QStringLiteral("Ardelon"));
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    TestDir dir;
    AppPaths paths = AppPaths::forFolder(dir.path());
    Settings settings(paths.settingsFile);
    ScriptedPrompter prompter;
    StartupState state = startUp(paths, settings, &prompter);
    TMForm window(AppContext{paths, settings, prompter, state});
    window.resize(1280, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QTest::qWait(300);
    bool ok = window.grab().save(out + QStringLiteral("/main-window.png"));

    TPreferencesDlg prefs(settings, prompter, true, &window);
    prefs.show();
    if (!QTest::qWaitForWindowExposed(&prefs))
        return 1;
    QTest::qWait(200);
    ok = prefs.grab().save(out + QStringLiteral("/preferences.png")) && ok;
    prefs.reject();

    TInfoDlg info(&window);
    info.show();
    if (!QTest::qWaitForWindowExposed(&info))
        return 1;
    QTest::qWait(200);
    ok = info.grab().save(out + QStringLiteral("/info.png")) && ok;
    return ok ? 0 : 1;
}
