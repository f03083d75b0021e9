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

// A command line for display only, quoted the way a shell user would type it.
std::string formatCommandLine(const std::string& program, const std::vector<std::string>& arguments);

} // namespace ardelon
