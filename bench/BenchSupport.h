#pragma once

// What the database benchmarks share: their common options, timing, and the program's
// database side over a folder of their own.
#include "common/AppPaths.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "db3/Db3Database.h"
#include "db3/Db3Pois.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace bench {

struct Options {
    int count = 100000;
    int runs = 3;
    std::string dir;
    bool keep = false;
};

// Reads --count, --runs, --dir and --keep; `more` may take an option of the benchmark's
// own (argv[i], advancing i past its value) and says whether it did. On anything else the
// usage goes to standard error and the result is false.
inline bool parseOptions(int argc, char** argv, Options& o, const char* usage,
                         const std::function<bool(char**, int&)>& more = {}) {
    for (int i = 1; i < argc; ++i) {
        const bool value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--count") && value)
            o.count = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--runs") && value)
            o.runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dir") && value)
            o.dir = argv[++i];
        else if (!std::strcmp(argv[i], "--keep"))
            o.keep = true;
        else if (!more || !more(argv, i)) {
            std::fprintf(stderr, "usage: %s\n", usage);
            return false;
        }
    }
    return true;
}

// A scratch folder named after the benchmark unless --dir named one; made when missing.
inline std::string workFolder(const Options& o, const char* name) {
    const std::string dir = !o.dir.empty() ? o.dir
                                           : (std::filesystem::temp_directory_path() /
                                              (std::string("ardelon-bench-") + name + "-" + std::to_string(::getpid())))
                                                 .string();
    std::filesystem::create_directories(dir);
    return dir;
}

inline double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of `runs` timings; `prepare` runs before each one, untimed.
inline double best(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
    double t = 1e300;
    for (int i = 0; i < runs; ++i) {
        prepare();
        t = std::min(t, seconds(work));
    }
    return t;
}

// The program's database side over a folder of its own, as the DB3 tab has it.
struct Db3Program {
    ardelon::AppPaths paths;
    ardelon::Settings settings;
    ardelon::ScriptedPrompter prompter;
    ardelon::Db3Database db;
    ardelon::Db3Pois pois;
    explicit Db3Program(const std::string& folder)
        : paths(ardelon::AppPaths::forFolder(folder)), settings(paths.settingsFile), db(paths, settings, prompter),
          pois(db, settings) {}
};

} // namespace bench
