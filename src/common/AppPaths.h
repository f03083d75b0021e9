#pragma once

#include <functional>
#include <string>

namespace ardelon {

// Where the program's own files live. Core code receives this value; tests make one
// over a temporary folder.
//
// The program's data (template, map page, catalogues) is always read beside the program.
// What the user changes (the settings file, the localsave folder, the databases "New"
// creates) lives there too while that folder is writable, so a copied program folder
// stays self-contained; an installed program, whose folder is not writable, keeps them
// in the XDG folders instead: $XDG_CONFIG_HOME/ardelon/ (default ~/.config/ardelon/) for
// the settings and $XDG_DATA_HOME/ardelon/ (default ~/.local/share/ardelon/) for the rest.
struct AppPaths {
    std::string programDir;   // with a trailing '/'
    std::string programName;  // the executable's file name without folder ("ardelon")
    std::string settingsFile; // programDir + programName + ".INI", or in the XDG config folder
    std::string userDataDir;  // with a trailing '/': programDir, or the XDG data folder

    using EnvLookup = std::function<std::string(const char*)>;

    // From the running executable (/proc/self/exe). The settings file is shared by the
    // GUI and the command line: both use the GUI program's name.
    static AppPaths fromExecutable(const std::string& settingsBaseName = "ardelon");
    // Everything in `folder`, writable or not (tests, --settings).
    static AppPaths forFolder(const std::string& folder, const std::string& programName = "ardelon");
    // The rule above for a program in `folder`; `env` answers environment variables.
    // The XDG folders are created when they are chosen.
    static AppPaths forProgram(const std::string& folder, const std::string& programName, const EnvLookup& env);

    std::string localSaveDir() const { return userDataDir + "localsave"; }
    // The folder "New" puts a new database in.
    std::string newDatabaseDir() const { return userDataDir; }
    std::string dataFile(const std::string& name) const { return programDir + name; }
};

// Whether this process may create files in `folder`. A folder whose mode grants nobody
// write access counts as not writable even for root, who could write anyway: that is
// how an installed program's folder is marked.
bool isWritableFolder(const std::string& folder);

} // namespace ardelon
