// Loads a synthetic map disc whose language file has 5,000 categories (50 groups of
// 100, some in two groups, some unlinked, every one with its own icon file) and prints
// how long the load and the tree build take. Target: the tree in under 1 s.
#include "TestDir.h"
#include "common/TextFile.h"
#include "mapdisc/MapDisc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, so the nested disc paths can be written in any order without
// setting up their folders beforehand.
void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    writeFileBytes(path, text);
}

// Builds the disc under the folder's "disc" entry and returns that root. cdrom.toc, the .DIC and
// INFO25.PSC point the loader at tpd/DATA and its language file, and TABLES/0 only has to exist.
std::string makeDisc(const TestDir& dir, int categories) {
    const std::string d = dir.file("disc");
    write(d + "/cdrom.toc", "db: Bench (V1)\nVolume: CD_9999\nVersion: BENCH\nArea: Everywhere\n");
    write(d + "/tpd/BENCH.DIC", "TPD-UPI 1 /tpd/DATA\n");
    const std::string t = d + "/tpd/DATA";
    write(t + "/INFO25.PSC", "TPD-DEF\t1\nTPD-LSC 1 /ENG/ENG.LSC\n");
    write(t + "/LSC_EXTENSION.LSC", "");
    fs::create_directories(t + "/TABLES/0");
    // Group ids run from 100 to 149, and the single top-level TPD-GRP 0 line lists all 50 of them.
    const int groups = 50;
    std::string text = "# synthetic\n";
    std::string top = "TPD-GRP 0 ";
    for (int g = 0; g < groups; ++g) {
        const int gid = 100 + g;
        top += std::to_string(gid) + " ";
        text += "CAR-BR " + std::to_string(gid) + " Group " + std::to_string(g) + "\n";
    }
    text += top + "\n";
    std::vector<std::string> members(groups);
    // Category i gets id 1000+i and table files 9000+2i and 9001+2i. For i=3 that is 1003 with
    // 9006.IDX and 9007.URL, so no two categories share a file. Every category, linked or not,
    // gets its own one-byte icon.
    for (int i = 0; i < categories; ++i) {
        const int id = 1000 + i;
        const std::string s = std::to_string(id);
        const std::string icon = "C" + s;
        text += "TPD-CAT " + s + " N Category " + s + "\n";
        text += "ICONDSC " + s + " 0 1 /ICONS/" + icon + ".png+20+23\n";
        text += "SA " + s + " 1,2\nIA " + s + " 3\nTPD-SEA " + s + " SF_" + s + ".HTM\n";
        text += "TPD-SEV " + s + " /TABLES/0/" + std::to_string(9000 + 2 * i) + ".IDX /TABLES/0/" +
                std::to_string(9001 + 2 * i) + ".URL\n";
        text += "TPD-AV " + s + " MAX_MAP_SCALE=4000\n";
        write(t + "/ICONS/" + icon + ".png", "x");
        // With 5,000 categories, i = 0, 97, … 4947 are left out of every group: 52 unlinked
        // categories.
        if (i % 97 == 0)
            continue; // unlinked
        // Category i joins group i%50, and every tenth one also joins the next group. For example,
        // i=10 goes into groups 10 and 11, and i=490 into 40 and 41.
        members[static_cast<size_t>(i % groups)] += s + " ";
        if (i % 10 == 0)
            members[static_cast<size_t>((i + 1) % groups)] += s + " "; // in two groups
    }
    // The group lines come after all the categories, each with the member ids in the order they
    // were added.
    for (int g = 0; g < groups; ++g)
        text += "TPD-GRP " + std::to_string(100 + g) + " " + members[static_cast<size_t>(g)] + "\n";
    write(t + "/ENG/ENG.lsc", text);
    return d;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    // A missing or non-numeric count gives atoi 0, which is raised to 1.
    const int categories = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    TestDir dir;
    const std::string disc = makeDisc(dir, categories);
    std::vector<double> loads, trees;
    size_t nodes = 0;
    // The disc is built once. Each of the five runs takes a fresh MapDisc with its own localsave
    // folder, so no run reuses an earlier run's loaded state.
    for (int run = 0; run < 5; ++run) {
        mapdisc::MapDisc d(dir.file("localsave"));
        auto t0 = std::chrono::steady_clock::now();
        d.load(disc);
        auto t1 = std::chrono::steady_clock::now();
        // Timed apart from load: t1..t2 covers only the language file and the tree build.
        d.loadLanguage(d.lang());
        auto t2 = std::chrono::steady_clock::now();
        loads.push_back(seconds(t1 - t0));
        trees.push_back(seconds(t2 - t1));
        nodes = d.tree().size();
    }
    // After sorting five samples, index 2 is the median.
    std::sort(loads.begin(), loads.end());
    std::sort(trees.begin(), trees.end());
    std::printf("map disc with %d categories (%zu tree nodes, language file %zu bytes)\n", categories, nodes,
                static_cast<size_t>(fs::file_size(disc + "/tpd/DATA/ENG/ENG.lsc")));
    std::printf("  whole load (cdrom.toc .. TABLES): median %.3f s\n", loads[2]);
    std::printf("  language file and tree:           median %.3f s (target < 1 s)\n", trees[2]);
    // The exit status reflects only the tree target: 1 when the median is 1 s or more.
    return trees[2] < 1.0 ? 0 : 1;
}
