#include "common/AppPaths.h"

#include <filesystem>
#include <system_error>

namespace ardelon {

AppPaths AppPaths::forFolder(const std::string& folder, const std::string& programName) {
    AppPaths p;
    p.programDir = folder;
    if (p.programDir.empty() || p.programDir.back() != '/')
        p.programDir += '/';
    p.programName = programName;
    p.settingsFile = p.programDir + programName + ".INI";
    return p;
}

AppPaths AppPaths::fromExecutable(const std::string& settingsBaseName) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string dir = ec ? std::filesystem::current_path().string() : exe.parent_path().string();
    return forFolder(dir, settingsBaseName);
}

} // namespace ardelon
