#include "settings/AppContext.h"
#include "settings/Startup.h"
#include "app/ui/TMForm.h"
#include "common/Settings.h"
#include "common/ui/QtPrompter.h"
#include "db3/Db3Database.h"
#include "mapview/ui/MapWidget.h"

#include <QApplication>
#include <QIcon>
#include <QProcess>
#include <QTimer>

#include <exception>
#include <filesystem>
#include <iostream>

using namespace ardelon;

namespace {

// The data the program cannot work without, and where the user's files go.
int reportSelfTest(const AppPaths& paths, const QWidget& window) {
    int missing = 0;
    for (const char* name : {Db3Database::kTemplateName, "map/index.html", "locale/de/LC_MESSAGES/default.mo"}) {
        bool found = std::filesystem::is_regular_file(paths.dataFile(name));
        missing += found ? 0 : 1;
        std::cout << (found ? "found " : "missing ") << paths.dataFile(name) << "\n";
    }
    std::cout << "settings " << paths.settingsFile << "\n"
              << "localsave " << paths.localSaveDir() << "\n"
              << "window " << (window.isVisible() ? "shown" : "hidden") << "\n"
              << "desktop entry " << QGuiApplication::desktopFileName().toStdString() << "\n";
    return missing == 0 && window.isVisible() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // The web engine needs its switches before the application object exists.
    prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ardelon"));
    QApplication::setApplicationVersion(QStringLiteral(ARDELON_VERSION));
#ifdef ARDELON_APP_ID
    QGuiApplication::setDesktopFileName(QStringLiteral(ARDELON_APP_ID));
#endif

    // --self-test starts the program as a user would, then reports what it found beside
    // it and quits: how an installation is checked without a person at the screen.
    const bool selfTest = QCoreApplication::arguments().contains(QStringLiteral("--self-test"));

    QtPrompter prompter;
    try {
        AppPaths paths = AppPaths::fromExecutable();
        QApplication::setWindowIcon(QIcon(QString::fromStdString(paths.dataFile("ardelon.png"))));
        Settings settings(paths.settingsFile);
        // Language, proxy, localsave and the encodings come first: the window is built
        // in the chosen language.
        StartupState state = startUp(paths, settings, &prompter);
        TMForm window(AppContext{paths, settings, prompter, state});
        prompter.setParent(&window);
        // "Restart now": the window closes (and saves) first, then the next run starts.
        window.setRestarter([&window] {
            if (window.close())
                QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                        QCoreApplication::arguments().mid(1));
        });
        window.show();
        if (selfTest)
            QTimer::singleShot(0, &app, [&] { QApplication::exit(reportSelfTest(paths, window)); });
        return QApplication::exec();
    } catch (const std::exception& e) {
        // Only a settings file that cannot be read at all ends up here.
        prompter.setParent(nullptr);
        prompter.error(e.what());
        return 1;
    }
}
