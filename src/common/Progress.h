#pragma once

#include <string>

namespace ardelon {

// Feedback for long work. Implementations keep the window alive while they are updated.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void setMaximum(long long maximum) = 0;
    virtual void setPosition(long long position) = 0;
    virtual void step(long long by = 1) = 0;
    virtual void setText(const std::string& text) = 0;
    // Called when the work is over, successful or not.
    virtual void finish() {}
};

// For callers that need no feedback.
class NullProgress final : public Progress {
public:
    void setMaximum(long long) override {}
    void setPosition(long long) override {}
    void step(long long) override {}
    void setText(const std::string&) override {}
};

} // namespace ardelon
