#pragma once

#include "common/Progress.h"
#include "common/Prompter.h"

#include <QPointer>
#include <QString>

class QProgressDialog;
class QProgressBar;
class QWidget;

namespace ardelon {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

// Message boxes and the text-input dialog, parented to a window.
class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void information(const std::string& text) override;
    void warning(const std::string& text) override;
    void error(const std::string& text) override;
    bool confirm(const std::string& text) override;
    bool okCancel(const std::string& text) override;
    bool askText(const std::string& caption, const std::string& prompt, std::string& value) override;

private:
    QPointer<QWidget> m_parent;
};

// A modal progress window (no cancel button unless enabled) that keeps the window repainted.
class QtProgressWindow : public PercentProgress {
public:
    explicit QtProgressWindow(QWidget* parent, const QString& text);
    ~QtProgressWindow() override;
    void setText(const std::string& text) override;
    void finish() override;
    // Adds a "Cancel" button, for work that can stop between two steps (a transfer).
    void enableCancel();
    // Lets the windows process their events, the Cancel button's click among them;
    // false once the person cancelled.
    bool keepAlive();
    bool wasCancelled() const;

private:
    void showPercent(int percent) override;
    QProgressDialog* m_dialog;
};

// Drives an existing progress bar (shown while in use, hidden again at the end).
class QtProgressBar : public PercentProgress {
public:
    explicit QtProgressBar(QProgressBar* bar);
    ~QtProgressBar() override;
    void setText(const std::string& text) override;
    void finish() override;

private:
    void showPercent(int percent) override;
    QPointer<QProgressBar> m_bar;
    bool m_finished = false;
};

// Runs `work`, showing an error box with the message of an ardelon::Error (or any
// std::exception) instead of letting it escape; the window stays usable. Returns
// whether the work finished without an exception.
template <typename F> bool guarded(Prompter& prompter, F&& work);

} // namespace ardelon

#include "common/Error.h"

template <typename F> bool ardelon::guarded(Prompter& prompter, F&& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        prompter.error(e.what());
        return false;
    }
}
