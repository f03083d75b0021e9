#pragma once

#include "TestDir.h"
#include "common/TextFile.h"
#include "mapdisc/MapDisc.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace fixture {

inline std::string disc(const std::string& name = "disc") {
    return std::string(ARDELON_MAPDISC_FIXTURES) + "/" + name + "/";
}

// Every file of a folder with its bytes, to show that a command left the disc alone.
inline std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), folder).string()] = ardelon::readFileBytes(e.path().string());
    return files;
}

// A copy of a fixture disc in the test's folder, changed by `edit` before use.
inline std::string copyDisc(const TestDir& dir, const std::string& name = "disc") {
    const std::string target = dir.file("copy-" + name);
    std::filesystem::copy(disc(name), target, std::filesystem::copy_options::recursive);
    return target + "/";
}

inline void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ardelon::writeFileBytes(path, text);
}

// The overlay folder of the fixture disc below a localsave folder.
inline std::string overlay(const std::string& localsave) {
    return localsave + "/EU_2012/tpd/POIDATA";
}

// Texts of the direct children of a node (or the top level when null).
inline std::vector<std::string> childTexts(const ardelon::mapdisc::DiscTree& tree,
                                           const ardelon::mapdisc::DiscNode* node) {
    std::vector<std::string> out;
    const auto& list = node ? node->children() : tree.topLevel();
    for (const auto& c : list)
        out.push_back(c->text);
    return out;
}

} // namespace fixture
