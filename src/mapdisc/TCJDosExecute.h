#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ardelon::mapdisc {

class TCJDosExecute;
// Called with the runner and one output line, without its line end.
using TTextLineEvent = std::function<void(TCJDosExecute& sender, const std::string& aLine)>;

// Runs a console program and hands its output (standard output and standard error
// through one pipe) line by line to OnNewLine while it runs. The program starts from an
// argument vector, never through a shell; CommandLine() is for display.
class TCJDosExecute {
public:
    TCJDosExecute() = default;

    void setCommand(std::string program, std::vector<std::string> arguments) {
        m_program = std::move(program);
        m_arguments = std::move(arguments);
    }
    const std::string& program() const { return m_program; }
    const std::vector<std::string>& arguments() const { return m_arguments; }
    std::string CommandLine() const;
    // The folder the program runs in; empty: the current one.
    void setWorkingFolder(std::string folder) { m_folder = std::move(folder); }

    TTextLineEvent OnNewLine;
    // Called before every wait for output, at least every 10 ms: a window processes its
    // events here, and may call Abort.
    std::function<void(TCJDosExecute&)> OnWorking;
    // true: lines end with LF; false: lines end with CR LF (a lone CR or LF stays in the line).
    bool UnxiCRLF = false;

    // Runs the program to its end and returns its exit code (128 + signal number when it
    // was killed); 9999 without a program. Throws Error "Can't create process!..." when
    // the program cannot be started. Text left without a line end at the end is dropped.
    uint32_t Execute();
    // Ends the running program after the current read.
    void Abort() { m_abort = true; }
    bool Aborted() const { return m_abort; }

private:
    void deliverLines(std::string& pending);

    std::string m_program;
    std::vector<std::string> m_arguments;
    std::string m_folder;
    bool m_abort = false;
};

} // namespace ardelon::mapdisc
