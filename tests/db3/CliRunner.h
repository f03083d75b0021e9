#pragma once

#include "TestDir.h"
#include "common/TextFile.h"

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct CliResult {
    int code;
    std::string out;
    std::string err;
};

// Runs ardelon-cli in `cwd` (the test's folder when empty) with the arguments, each
// single-quoted for the shell, and a settings file of the test's own.
inline CliResult cli(const TestDir& dir, const std::vector<std::string>& args, const std::string& cwd = {}) {
    auto quote = [](const std::string& s) {
        std::string q = "'";
        for (char c : s)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string cmd = "cd " + quote(cwd.empty() ? dir.path() : cwd) + " && " + quote(ARDELON_CLI) +
                      " --settings " + quote(dir.file("cli.INI"));
    for (const auto& a : args)
        cmd += " " + quote(a);
    cmd += " 2>" + quote(dir.file("stderr.txt"));
    CliResult r;
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ardelon::readFileBytes(dir.file("stderr.txt"));
    return r;
}

// ardelon-cli as a child process of its own, for tests that kill it or run it as another
// user: stdin from /dev/null, stdout and stderr into `log` (stderr alone when `errLog`
// is given, then stdout goes to `log`). With `uid` >= 0 it runs as that user (root only).
class Cli {
public:
    Cli(const std::string& settings, const std::string& log, std::vector<std::string> args, int uid = -1,
        const std::string& errLog = {}) {
        args.insert(args.begin(), {ARDELON_CLI, "--settings", settings});
        m_pid = fork();
        if (m_pid == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = ::open("/dev/null", O_RDONLY);
            const int err = errLog.empty() ? out : ::open(errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (uid >= 0 && (setgid(static_cast<gid_t>(uid)) != 0 || setuid(static_cast<uid_t>(uid)) != 0))
                _exit(126);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    bool running() {
        if (m_done)
            return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_done = true;
            m_status = status;
        }
        return !m_done;
    }
    void kill() {
        if (running())
            ::kill(m_pid, SIGKILL);
    }
    // The exit code, or -signal when it was killed.
    int wait() {
        if (!m_done) {
            waitpid(m_pid, &m_status, 0);
            m_done = true;
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -WTERMSIG(m_status);
    }

private:
    pid_t m_pid = -1;
    bool m_done = false;
    int m_status = 0;
};
