#pragma once

// Running another program from a benchmark: its output read and thrown away as a
// consumer of it would, and its peak memory.
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

// Runs `program` (looked up in PATH unless it has a slash) with its standard output into
// a pipe that is read and thrown away. Returns the exit code, -1 when it could not start
// or did not exit; `peakKb` gets the child's peak resident memory, 0 where /usr/bin/time
// is missing. The peak is taken by /usr/bin/time: a child spawned from a large benchmark
// process would report that process's peak as its own (Linux keeps the maximum across exec).
inline int runIntoPipe(const std::string& program, const std::vector<std::string>& args, long& peakKb) {
    peakKb = 0;
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const std::string peakFile =
        (std::filesystem::temp_directory_path() / ("bench-peak-" + std::to_string(::getpid()))).string();
    std::vector<std::string> all;
    const bool timed = ::access("/usr/bin/time", X_OK) == 0;
    if (timed)
        all = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    static char buffer[1 << 16];
    while (::read(fds[0], buffer, sizeof buffer) > 0) {
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (timed) {
        if (FILE* f = std::fopen(peakFile.c_str(), "r")) {
            if (std::fscanf(f, "%ld", &peakKb) != 1)
                peakKb = 0;
            std::fclose(f);
        }
        std::remove(peakFile.c_str());
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace bench
