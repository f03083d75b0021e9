#pragma once

#include <QDialog>

#include <functional>

class QLabel;

namespace ardelon {

// "Info": the program's notes (disclaimer, supported units, changes) and the link that
// checks for a new version.
class TInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit TInfoDlg(QWidget* parent = nullptr);

    // Enables the link "Check for the new version"; clicking it runs `check`.
    void enableVersionCheck(std::function<void()> check);

private:
    void showLink(bool enabled);

    QLabel* m_link = nullptr;
    std::function<void()> m_check;
};

} // namespace ardelon
