#pragma once

#include <string>

namespace ardelon {

// Where the program's own files live. Core code receives this value; tests make one
// over a temporary folder.
struct AppPaths {
    std::string programDir;   // with a trailing '/'
    std::string programName;  // the executable's file name without folder ("ardelon")
    std::string settingsFile; // programDir + programName + ".INI"

    // From the running executable (/proc/self/exe). The settings file is shared by the
    // GUI and the command line: both use the GUI program's name.
    static AppPaths fromExecutable(const std::string& settingsBaseName = "ardelon");
    static AppPaths forFolder(const std::string& folder, const std::string& programName = "ardelon");

    std::string localSaveDir() const { return programDir + "localsave"; }
    std::string dataFile(const std::string& name) const { return programDir + name; }
};

} // namespace ardelon
