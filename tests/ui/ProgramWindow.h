#pragma once

#include "ModelCheck.h"
#include "TestDir.h"
#include "app/ui/TMForm.h"
#include "common/AppPaths.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/Translator.h"
#include "settings/AppContext.h"
#include "settings/Startup.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSize>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// Acts on the next modal dialog once it is up; with a name, on the dialog of that
// objectName. A dialog that does not come up within the wait fails the running test,
// rather than leaving it to hang until the test's time-out.
namespace whenmodal {
inline void poll(const QString& name, const std::function<void(QWidget*)>& act, QDeadlineTimer deadline) {
    QTimer::singleShot(5, [name, act, deadline] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && (name.isEmpty() || w->objectName() == name)) {
            act(w);
            return;
        }
        if (!deadline.hasExpired()) {
            poll(name, act, deadline);
            return;
        }
        const QByteArray what = name.isEmpty() ? QByteArray("modal dialog") : name.toUtf8();
        QTest::qFail(("no " + what + " came up").constData(), __FILE__, __LINE__);
    });
}
} // namespace whenmodal

inline void whenModal(const QString& name, std::function<void(QWidget*)> act, int waitMs = 10000) {
    whenmodal::poll(name, act, QDeadlineTimer(waitMs));
}
inline void whenModal(std::function<void(QWidget*)> act) { whenModal(QString(), std::move(act)); }

// A program folder of the test's own and the main window over it, started the way the
// program starts. Tests derive their fixture from it and add what their tab needs.
struct ProgramWindow {
    TestDir dir;
    ardelon::AppPaths paths = ardelon::AppPaths::forFolder(dir.path());
    ardelon::ScriptedPrompter prompter;
    std::unique_ptr<ardelon::Settings> settings;
    std::unique_ptr<ardelon::TMForm> window;

    ProgramWindow() = default;
    // With the program in a subfolder of that name (pictures show a plausible path).
    explicit ProgramWindow(const std::string& programFolder) {
        std::filesystem::create_directories(dir.file(programFolder));
        paths = ardelon::AppPaths::forFolder(dir.file(programFolder));
    }
    ~ProgramWindow() {
        window.reset();
        ardelon::Translator::instance().clear();
    }

    // Starts the program afresh: the window before goes first (it still refers to the
    // settings it was made with), then the settings file is read again, start-up runs and
    // the main window is shown and made active.
    ardelon::TMForm& start(QSize size = {}) {
        window.reset();
        settings = std::make_unique<ardelon::Settings>(paths.settingsFile);
        ardelon::StartupState state = ardelon::startUp(paths, *settings, &prompter);
        window = std::make_unique<ardelon::TMForm>(ardelon::AppContext{paths, *settings, prompter, state});
        if (size.isValid())
            window->resize(size);
        checkItemModels(window.get());
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("main window not active");
        return *window;
    }
};
