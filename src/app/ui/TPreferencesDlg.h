#pragma once

#include "app/PreferencesRules.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace ardelon {

class FormStorage;
class Prompter;
class RadioGroup;
class Settings;

// The preferences: pages "Main", "Program", "POI data encoding" and "Options". Its
// controls are the preferences themselves: they are restored from section "Preferences"
// and saved there by OK and Apply; Cancel (Escape, the close box) keeps nothing of what
// was not applied. Proxy and language changes need a restart, which OK then says;
// "Restart now" offers it at once when the program can restart itself.
class TPreferencesDlg : public QDialog {
    Q_OBJECT
public:
    // From the DB3 tab the "Main" page (map-disc settings) is hidden; its values stay stored.
    TPreferencesDlg(Settings& settings, Prompter& prompter, bool showMainPage, QWidget* parent = nullptr);
    ~TPreferencesDlg() override;

    bool changed() const { return m_changed.isSet(); }

    // What "Restart now" does (save, close and start the program again); without one
    // the button stays hidden.
    void setRestarter(std::function<void()> restart);

signals:
    // The values were stored (Apply, OK): readers of the preferences take them up.
    void applied();

public slots:
    void done(int result) override;

private:
    void buildPages(bool showMainPage);
    void afterRestore();
    void applyProxyOption();
    void apply();
    void updateRestartButton();

    Settings& m_settings;
    Prompter& m_prompter;
    FormStorage* m_storage = nullptr;
    PreferencesChangeFlag m_changed;
    QTabWidget* m_pages = nullptr;
    QCheckBox* m_proxySystem = nullptr;
    QLineEdit* m_proxyServer = nullptr;
    QLineEdit* m_proxyPort = nullptr;
    QComboBox* m_ansi = nullptr;
    QPushButton* m_restart = nullptr;
    std::function<void()> m_restarter;
    bool m_restartPending = false; // a change that needs a restart was applied
};

} // namespace ardelon
