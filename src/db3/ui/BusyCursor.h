#pragma once

#include "common/Prompter.h"

#include <QApplication>
#include <QCursor>

namespace ardelon {

// A wait cursor for the length of a scope.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Passes every question on, with the normal cursor while it is shown: a flow may ask or
// report half-way through work that runs under a wait cursor.
class CursorAwarePrompter final : public Prompter {
public:
    explicit CursorAwarePrompter(Prompter& inner) : m_inner(inner) {}

    void information(const std::string& text) override {
        Pause p;
        m_inner.information(text);
    }
    void warning(const std::string& text) override {
        Pause p;
        m_inner.warning(text);
    }
    void error(const std::string& text) override {
        Pause p;
        m_inner.error(text);
    }
    bool confirm(const std::string& text) override {
        Pause p;
        return m_inner.confirm(text);
    }
    bool okCancel(const std::string& text) override {
        Pause p;
        return m_inner.okCancel(text);
    }
    bool askText(const std::string& caption, const std::string& prompt, std::string& value) override {
        Pause p;
        return m_inner.askText(caption, prompt, value);
    }

private:
    // Takes every override cursor off and puts as many wait cursors back afterwards.
    struct Pause {
        int count = 0;
        Pause() {
            while (QApplication::overrideCursor()) {
                QApplication::restoreOverrideCursor();
                ++count;
            }
        }
        ~Pause() {
            for (int i = 0; i < count; ++i)
                QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    };
    Prompter& m_inner;
};

} // namespace ardelon
