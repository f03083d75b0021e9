#pragma once

#include "TestDir.h"
#include "common/TextFile.h"

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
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

// Takes from this process the capabilities that let root read and write past permission
// bits, so a test run as root meets a read-only file or folder as anybody else would. It
// needs no other user, so it works wherever the checkout and the temporary folder live.
inline bool dropPermissionOverride() {
    // Root gets every capability in its bounding set back when it runs a program, so they
    // leave the bounding set (which only root may shrink) as well as the current sets.
    const int caps[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_LINUX_IMMUTABLE};
    if (geteuid() == 0)
        for (const int cap : caps)
            if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
                return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : caps) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
        data[cap / 32].inheritable &= ~(1u << (cap % 32));
    }
    return syscall(SYS_capset, &header, data) == 0;
}

// ardelon-cli as a child process of its own, for tests that kill it or run it bound by file
// permissions: stdin from /dev/null, stdout and stderr into `log` (stderr alone when `errLog`
// is given, then stdout goes to `log`). With `permissionsBind` it runs without root's power to
// override permissions.
class Cli {
public:
    Cli(const std::string& settings, const std::string& log, std::vector<std::string> args,
        bool permissionsBind = false, const std::string& errLog = {}) {
        args.insert(args.begin(), {ARDELON_CLI, "--settings", settings});
        m_pid = fork();
        if (m_pid == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = ::open("/dev/null", O_RDONLY);
            const int err = errLog.empty() ? out : ::open(errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (permissionsBind && !dropPermissionOverride())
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
