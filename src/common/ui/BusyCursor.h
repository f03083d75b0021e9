#pragma once

#include "common/Prompter.h"

#include <QApplication>
#include <QCursor>

namespace ardelon {

// A wait cursor for the length of a scope (a disc or a tree loading, a converter or an
// image tool running); the window keeps repainting meanwhile.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // The normal cursor for the length of a scope inside busy work, while a question or
    // a dialog waits for the person: takes every override cursor off and puts as many
    // wait cursors back afterwards.
    class Pause {
    public:
        Pause() {
            while (QApplication::overrideCursor()) {
                QApplication::restoreOverrideCursor();
                ++m_count;
            }
        }
        ~Pause() {
            for (int i = 0; i < m_count; ++i)
                QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        int m_count = 0;
    };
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
    using Pause = BusyCursor::Pause;
    Prompter& m_inner;
};

} // namespace ardelon
