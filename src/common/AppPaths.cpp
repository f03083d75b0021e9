/*
 * Decides where the settings file and the user's files go: the executable's own folder when it can
 * be written, else per-user folders under the XDG base variables. fromExecutable finds that folder
 * and hands forProgram a lookup over the real environment, so forProgram can be driven by any
 * lookup; forFolder builds the all-in-one-folder layout that forProgram starts from and keeps when
 * the folder is writable.
 */
#include "common/AppPaths.h"

#include "common/FileSearch.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ardelon {

namespace {

// An XDG base folder: the variable when it holds an absolute path (relative ones are
// to be ignored), else the default under the home folder.
std::string xdgFolder(const AppPaths::EnvLookup& env, const char* variable, const char* homeDefault) {
    // A relative or empty value falls through to the home default; with HOME unset as well, "/tmp"
    // is used, so XDG_DATA_HOME unset and HOME "/home/u" give "/home/u/.local/share/".
    std::string value = env(variable);
    if (!value.empty() && value.front() == '/')
        return withSlash(value);
    std::string home = env("HOME");
    if (home.empty())
        home = "/tmp";
    return withSlash(home) + homeDefault;
}

std::string ownFolder(const std::string& base) {
    std::string folder = base + "ardelon/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec); // a failure shows when a file is written there
    return folder;
}

} // namespace

bool isWritableFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // A write bit in the mode is required besides access(), so a folder of mode 0555 is refused
    // even where access() would let root write.
    return (st.st_mode & 0222) != 0 && ::access(folder.c_str(), W_OK) == 0;
}

AppPaths AppPaths::forFolder(const std::string& folder, const std::string& programName) {
    AppPaths p;
    p.programDir = withSlash(folder);
    p.programName = programName;
    p.settingsFile = p.programDir + programName + ".INI";
    p.userDataDir = p.programDir;
    return p;
}

AppPaths AppPaths::forProgram(const std::string& folder, const std::string& programName, const EnvLookup& env) {
    AppPaths p = forFolder(folder, programName);
    if (isWritableFolder(p.programDir))
        return p;
    p.settingsFile = ownFolder(xdgFolder(env, "XDG_CONFIG_HOME", ".config/")) + programName + ".INI";
    p.userDataDir = ownFolder(xdgFolder(env, "XDG_DATA_HOME", ".local/share/"));
    return p;
}

AppPaths AppPaths::fromExecutable(const std::string& settingsBaseName) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the current folder is taken as the program's folder instead.
    std::string dir = ec ? std::filesystem::current_path().string() : exe.parent_path().string();
    return forProgram(dir, settingsBaseName, [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    });
}

} // namespace ardelon
