#pragma once

#include <stdexcept>
#include <string>

namespace ardelon {

// The one exception type of the program. Its message is already translated and
// formatted, so the GUI and the command line can show it as it is.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace ardelon
