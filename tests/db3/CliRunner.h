#pragma once

#include "TestDir.h"
#include "common/TextFile.h"

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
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
