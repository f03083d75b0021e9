#pragma once

#include "TestDir.h"
#include "app/ui/TMForm.h"
#include "common/AppPaths.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/Translator.h"
#include "settings/AppContext.h"
#include "settings/Startup.h"

#include <QSize>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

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
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("main window not active");
        return *window;
    }
};
