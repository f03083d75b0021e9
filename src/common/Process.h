#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ardelon {

// Runs `program` with `arguments` (no shell: an argument vector, so no text in a path
// or name can change what runs) in `folder`, and waits for it. While waiting,
// `pump` is called every few milliseconds so a window can process its events; when
// it returns false the wait ends (the application is closing) and -1 is returned.
// Returns -1 when the program cannot be started, else its exit code (128 + signal
// number when it was killed by a signal).
int runAndWait(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
               const std::function<bool()>& pump = {});

// Starts `program` with `arguments` in `folder` (no shell) and returns its process id,
// or -1 when it cannot be started. Standard input is /dev/null; when `outputFd` is not
// negative, standard output and standard error both write into it (the caller keeps and
// closes its own copy). The caller waits for the process.
int spawnProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                 int outputFd = -1);

// The file a program name starts: a name with a '/' as it is, otherwise the first hit
// on PATH. Empty when there is no executable regular file.
std::string findExecutable(const std::string& program);

// A command line for display only, quoted the way a shell user would type it.
std::string formatCommandLine(const std::string& program, const std::vector<std::string>& arguments);

} // namespace ardelon
