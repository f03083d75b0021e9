/*
 * Implements the Prompter's message and input dialogs with Qt's standard dialogs, and two
 * PercentProgress displays: a modal QProgressDialog that QtProgressWindow creates and deletes, and
 * an existing QProgressBar that QtProgressBar drives. Both progress types set the wait cursor when
 * built and restore it once in finish(), which their destructors also call, so each construction
 * is balanced by one restore. Text passes between std::string and QString through qs and ss.
 */
#include "common/ui/QtPrompter.h"

#include "common/Translator.h"
#include "common/ui/UiText.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>

namespace ardelon {

namespace {
// Every box's title: the application display name, or "Ardelon" when none is set.
QString appTitle() { return QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("Ardelon")
                                                                           : QApplication::applicationDisplayName(); }
} // namespace

void QtPrompter::information(const std::string& text) {
    QMessageBox::information(m_parent, appTitle(), qs(text));
}
void QtPrompter::warning(const std::string& text) { QMessageBox::warning(m_parent, appTitle(), qs(text)); }
void QtPrompter::error(const std::string& text) { QMessageBox::critical(m_parent, appTitle(), qs(text)); }

bool QtPrompter::confirm(const std::string& text) {
    // No is the default button, so Enter declines.
    return QMessageBox::question(m_parent, appTitle(), qs(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool QtPrompter::okCancel(const std::string& text) {
    return QMessageBox::question(m_parent, appTitle(), qs(text), QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

bool QtPrompter::askText(const std::string& caption, const std::string& prompt, std::string& value) {
    bool ok = false;
    // value is the prefilled text and receives the answer only on OK; on Cancel it stays as it
    // was.
    QString answer = QInputDialog::getText(m_parent, qs(caption), qs(prompt), QLineEdit::Normal, qs(value), &ok);
    if (ok)
        value = ss(answer);
    return ok;
}

QtProgressWindow::QtProgressWindow(QWidget* parent, const QString& text)
    : m_dialog(new QProgressDialog(text, QString(), 0, 0, parent)) {
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setCancelButton(nullptr);
    m_dialog->setMinimumDuration(0);
    // With auto-close and auto-reset off, reaching 100 neither hides nor resets the dialog; only
    // finish() ends it.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the dialog paint before the work blocks the event loop.
    QCoreApplication::processEvents();
}

QtProgressWindow::~QtProgressWindow() { finish(); }

void QtProgressWindow::setText(const std::string& text) {
    if (m_dialog)
        m_dialog->setLabelText(qs(text));
    QCoreApplication::processEvents();
}

void QtProgressWindow::finish() {
    if (!m_dialog)
        return;
    m_dialog->close();
    delete m_dialog;
    // A null dialog turns later calls into no-ops and keeps the cursor restore to a single call.
    m_dialog = nullptr;
    QApplication::restoreOverrideCursor();
}

void QtProgressWindow::enableCancel() {
    if (m_dialog)
        m_dialog->setCancelButtonText(trq("Cancel"));
}

bool QtProgressWindow::keepAlive() {
    // Processes user input too, unlike showPercent, so a Cancel click registers only here.
    QCoreApplication::processEvents();
    return !wasCancelled();
}

bool QtProgressWindow::wasCancelled() const {
    return m_dialog && m_dialog->wasCanceled();
}

void QtProgressWindow::showPercent(int percent) {
    if (!m_dialog)
        return;
    // The first percent switches the range to 0..100.
    m_dialog->setMaximum(100);
    m_dialog->setValue(percent);
    // User input is held back, so clicks and keys wait while the work repaints the window.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QtProgressBar::QtProgressBar(QProgressBar* bar) : m_bar(bar) {
    if (m_bar) {
        m_bar->setRange(0, 100);
        m_bar->setValue(0);
        m_bar->show();
    }
    // Set even without a bar, matching the restore in finish().
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

QtProgressBar::~QtProgressBar() { finish(); }

// The bar shows no label, so texts are dropped.
void QtProgressBar::setText(const std::string&) {}

void QtProgressBar::finish() {
    // The destructor calls this again; the flag keeps the cursor restore to one.
    if (m_finished)
        return;
    m_finished = true;
    if (m_bar)
        m_bar->hide();
    QApplication::restoreOverrideCursor();
}

void QtProgressBar::showPercent(int percent) {
    // Ignored after finish; the QPointer turns a deleted bar into null.
    if (!m_bar || m_finished)
        return;
    m_bar->setValue(percent);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace ardelon
