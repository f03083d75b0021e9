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

// Progress shown as a whole percentage: keeps maximum and position and calls
// showPercent only when the shown number changes, so 100,000 steps cost 100 repaints.
class PercentProgress : public Progress {
public:
    void setMaximum(long long maximum) override {
        m_max = maximum;
        redraw();
    }
    void setPosition(long long position) override {
        m_pos = position;
        refresh();
    }
    void step(long long by = 1) override {
        m_pos += by;
        refresh();
    }

protected:
    virtual void showPercent(int percent) = 0;
    // Shows the percentage again even when it did not change (new text, new maximum).
    void redraw() {
        m_shown = -1;
        refresh();
    }
    // Forgets what was shown, without showing anything.
    void forgetShown() { m_shown = -1; }
    bool anythingShown() const { return m_shown >= 0; }
    long long maximum() const { return m_max; }

private:
    void refresh() {
        int percent = m_max > 0 ? static_cast<int>(100 * (m_pos < m_max ? m_pos : m_max) / m_max) : 0;
        if (percent == m_shown)
            return;
        m_shown = percent;
        showPercent(percent);
    }
    long long m_max = 0;
    long long m_pos = 0;
    int m_shown = -1;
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
