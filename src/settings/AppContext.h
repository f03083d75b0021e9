#pragma once

#include "settings/Startup.h"
#include "common/AppPaths.h"

namespace ardelon {

class Prompter;
class Settings;

// What every part of the program shares for the whole run: where the program's files
// are, the settings file, how to speak to the person, and what start-up prepared
// (language, proxy, localsave folder, encoding table). The main window owns it and
// hands it to the controllers of the subsystems.
struct AppContext {
    AppPaths paths;
    Settings& settings;
    Prompter& prompter;
    StartupState startup;
};

} // namespace ardelon
