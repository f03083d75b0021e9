#include "settings/AppContext.h"
#include "settings/Startup.h"
#include "app/ui/TMForm.h"
#include "common/Settings.h"
#include "common/ui/QtPrompter.h"
#include "mapview/ui/MapWidget.h"

#include <QApplication>

#include <exception>

using namespace ardelon;

int main(int argc, char** argv) {
    // The web engine needs its switches before the application object exists.
    prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ardelon"));
    QApplication::setApplicationVersion(QStringLiteral(ARDELON_VERSION));

    QtPrompter prompter;
    try {
        AppPaths paths = AppPaths::fromExecutable();
        Settings settings(paths.settingsFile);
        // Language, proxy, localsave and the encodings come first: the window is built
        // in the chosen language.
        StartupState state = startUp(paths, settings, &prompter);
        TMForm window(AppContext{paths, settings, prompter, state});
        prompter.setParent(&window);
        window.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        // Only a settings file that cannot be read at all ends up here.
        prompter.setParent(nullptr);
        prompter.error(e.what());
        return 1;
    }
}
