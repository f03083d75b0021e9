#pragma once

#include <string>

namespace ardelon {

// How core operations speak to the person at the keyboard. The GUI answers with
// message boxes, the command line with the terminal, tests with a script.
class Prompter {
public:
    virtual ~Prompter() = default;

    virtual void information(const std::string& text) = 0;
    virtual void warning(const std::string& text) = 0;
    virtual void error(const std::string& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool confirm(const std::string& text) = 0;
    // An OK/Cancel question; true for OK.
    virtual bool okCancel(const std::string& text) = 0;
    // Asks for a line of text; false when the person cancels. `value` holds the
    // proposed text on entry and the answer on return.
    virtual bool askText(const std::string& caption, const std::string& prompt, std::string& value) = 0;
};

} // namespace ardelon
