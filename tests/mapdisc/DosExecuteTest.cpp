/*
 * Runs real processes through TCJDosExecute using /bin/sh and checks line splitting, exit codes,
 * start failures, argument passing and aborting. setCommand gives a runner its program and
 * arguments. Execute runs it, passes each finished output line to OnNewLine, calls OnWorking while
 * it waits and returns the exit code. UnxiCRLF selects the line end: "\n" when true, only "\r\n"
 * when false.
 */
#include "mapdisc/TCJDosExecute.h"

#include "common/Error.h"

#include <gtest/gtest.h>

using namespace ardelon;
using namespace ardelon::mapdisc;

namespace {
std::vector<std::string> runShell(const std::string& script, bool unixLines) {
    TCJDosExecute runner;
    runner.UnxiCRLF = unixLines;
    runner.setCommand("/bin/sh", {"-c", script});
    std::vector<std::string> lines;
    runner.OnNewLine = [&](TCJDosExecute&, const std::string& line) { lines.push_back(line); };
    runner.Execute();
    return lines;
}
} // namespace

TEST(TCJDosExecute, SplitsLinesEitherWay) {
    EXPECT_EQ(runShell("printf 'a\\nb\\n'", true), (std::vector<std::string>{"a", "b"}));
    // With UnxiCRLF false a lone "\r" stays inside the line.
    EXPECT_EQ(runShell("printf 'a\\rb\\r\\n'", false), (std::vector<std::string>{"a\rb"}));
    // Likewise a lone "\n" is part of the line; only "\r\n" ends it.
    EXPECT_EQ(runShell("printf 'a\\nb\\r\\n'", false), (std::vector<std::string>{"a\nb"}));
    // Standard error shares the pipe; a last line without its end is not delivered.
    EXPECT_EQ(runShell("echo out; echo err >&2; printf tail", true), (std::vector<std::string>{"out", "err"}));
    // A line split over several writes arrives whole.
    EXPECT_EQ(runShell("printf 'ab'; sleep 0.05; printf 'c\\n'", true), (std::vector<std::string>{"abc"}));
}

TEST(TCJDosExecute, ExitCodeStartErrorAndEmptyCommand) {
    TCJDosExecute runner;
    // With no command set, Execute returns 9999 without starting anything.
    EXPECT_EQ(runner.Execute(), 9999u);
    runner.setCommand("/bin/sh", {"-c", "exit 7"});
    EXPECT_EQ(runner.Execute(), 7u);
    runner.setCommand("no-such-tool-ardelon", {"x y"});
    try {
        runner.Execute();
        FAIL();
    } catch (const Error& e) {
        // The message joins its two parts with "\r".
        EXPECT_EQ(std::string(e.what()), "Can't create process!\rExecutable file: no-such-tool-ardelon");
    }
    // A path with blanks and quotes is one argument, never a shell's business.
    runner.setCommand("/bin/echo", {"a \"b\" $HOME;"});
    std::string got;
    runner.UnxiCRLF = true;
    runner.OnNewLine = [&](TCJDosExecute&, const std::string& l) { got = l; };
    EXPECT_EQ(runner.Execute(), 0u);
    // The argument arrives unsplit and $HOME unexpanded, since no shell reads it.
    EXPECT_EQ(got, "a \"b\" $HOME;");
}

TEST(TCJDosExecute, AbortEndsTheProgram) {
    TCJDosExecute runner;
    runner.UnxiCRLF = true;
    runner.setCommand("/bin/sh", {"-c", "while true; do echo x; sleep 0.01; done"});
    int lines = 0;
    int working = 0;
    // Abort called inside the line callback; more lines may still arrive before the process ends.
    runner.OnNewLine = [&](TCJDosExecute& r, const std::string&) {
        if (++lines == 3)
            r.Abort();
    };
    runner.OnWorking = [&](TCJDosExecute&) { ++working; };
    runner.Execute();
    EXPECT_TRUE(runner.Aborted());
    EXPECT_GE(lines, 3);
    EXPECT_GT(working, 0);
    // A silent program can be aborted from the working callback too.
    runner.setCommand("/bin/sleep", {"10"});
    runner.OnWorking = [&](TCJDosExecute& r) { r.Abort(); };
    runner.Execute();
    EXPECT_TRUE(runner.Aborted());
}
