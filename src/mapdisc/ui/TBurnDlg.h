#pragma once

#include "mapdisc/BurnFlow.h"

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;

namespace ardelon {
class FormStorage;
class Prompter;
class Settings;
} // namespace ardelon

namespace ardelon::mapdisc {

// "ISO create & Burn": the new volume number and default language, then the image built
// with mkisofs and, when asked, burned with growisofs; their output in the log and
// their progress in the two gauges.
class TBurnDlg : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        BurnDisc disc;
        int ivol = 0;
        std::vector<std::pair<std::string, int>> languages; // name and number
        int defaultLangIndex = -1;
        std::string isoFolder;       // the image goes to isoFolder/CD_n.iso
        std::string excludeListPath; // written before the dialog opens
        std::string workingFolder;
        std::vector<std::string> drives; // /dev/sr*
        std::string mkisofs = "mkisofs";
        std::string growisofs = "growisofs";
    };

    TBurnDlg(Setup setup, Settings& settings, Prompter& prompter, QWidget* parent = nullptr);

    void OKBtnClick();
    bool busy() const { return m_busy; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void log(const std::string& line);

    Setup m_setup;
    Prompter& m_prompter;
    bool m_busy = false;

    QSpinBox* m_volume;
    QSpinBox* m_volset;
    QComboBox* m_defLang;
    QCheckBox* m_burn;
    QComboBox* m_dvd;
    QProgressBar* m_gauge1;
    QProgressBar* m_gauge2;
    QLabel* m_labelBurn;
    QPlainTextEdit* m_memo;
    QCheckBox* m_showLog;
    QPushButton* m_start;
    QPushButton* m_close;
    FormStorage* m_storage;
};

} // namespace ardelon::mapdisc
