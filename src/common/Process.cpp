/*
 * Starts child programs through posix_spawn or posix_spawnp from an argument vector, with no
 * shell. runAndWait spawns through spawnProcess and then reaps the child with waitpid, either
 * blocking or polling around a caller's pump. findExecutable follows the PATH search, and
 * formatCommandLine only builds display text.
 */
#include "common/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ardelon {

int spawnProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                 int outputFd) {
    // argvStore owns the strings that argv points into, so it must live until the spawn call;
    // argv[0] is the name as given, and argv ends with the null entry exec needs.
    std::vector<std::string> argvStore;
    argvStore.push_back(program);
    argvStore.insert(argvStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Check the working folder up front: posix_spawn_file_actions_addchdir_np fails late.
    if (!folder.empty() && ::access(folder.c_str(), X_OK) != 0)
        return -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // Standard input is always /dev/null; with a negative outputFd the child keeps this process's
    // standard output and error.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    }
    pid_t pid = 0;
    int rc;
    // A name with a slash runs as a path, otherwise PATH is searched; any nonzero rc becomes -1.
    if (program.find('/') != std::string::npos)
        rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    else
        rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::string findExecutable(const std::string& program) {
    auto runnable = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (program.empty())
        return {};
    if (program.find('/') != std::string::npos)
        return runnable(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    // With PATH unset only /usr/bin and /bin are tried; an empty entry, including one after a
    // trailing colon, stands for the current folder.
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (runnable(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

int runAndWait(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
               const std::function<bool()>& pump) {
    pid_t pid = spawnProcess(program, arguments, folder);
    if (pid < 0)
        return -1;

    int status = 0;
    while (true) {
        // With a pump, WNOHANG returns 0 while the child runs and the loop sleeps 10 ms per pump
        // call; without one the wait blocks. EINTR only retries.
        pid_t w = ::waitpid(pid, &status, pump ? WNOHANG : 0);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR)
            return -1;
        if (pump) {
            // The child is terminated and then waited for, so it is reaped before -1 returns.
            if (!pump()) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (WIFEXITED(status)) {
        // posix_spawnp reports a missing program through the child's exit code 127.
        return WEXITSTATUS(status);
    }
    // SIGKILL (9), for example, gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

std::string formatCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    auto quote = [](const std::string& s) {
        // Empty text, or text holding any of these characters, goes in single quotes with each
        // quote inside written as '\'', so it's shows as 'it'\''s'.
        if (!s.empty() && s.find_first_of(" \t\"'\\$`!*?;&|<>()[]{}~#") == std::string::npos)
            return s;
        std::string q = "'";
        for (char c : s) {
            if (c == '\'')
                q += "'\\''";
            else
                q += c;
        }
        q += '\'';
        return q;
    };
    std::string out = quote(program);
    for (const auto& a : arguments) {
        out += ' ';
        out += quote(a);
    }
    return out;
}

} // namespace ardelon
