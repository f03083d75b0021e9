#pragma once

#include "app/PreferencesRules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;

namespace ardelon {

class FormStorage;
class Prompter;
class RadioGroup;
class Settings;

// The preferences: pages "Main", "Program", "POI data encoding" and "Options". Its
// controls are the preferences themselves: they are restored from and saved to section
// "Preferences" (however the dialog closes). Proxy and language changes need a restart,
// which OK then says.
class TPreferencesDlg : public QDialog {
    Q_OBJECT
public:
    // From the DB3 tab the "Main" page (map-disc settings) is hidden; its values stay stored.
    TPreferencesDlg(Settings& settings, Prompter& prompter, bool showMainPage, QWidget* parent = nullptr);
    ~TPreferencesDlg() override;

    bool changed() const { return m_changed.isSet(); }

public slots:
    void done(int result) override;

private:
    void buildPages(bool showMainPage);
    void afterRestore();
    void applyProxyOption();

    Settings& m_settings;
    Prompter& m_prompter;
    FormStorage* m_storage = nullptr;
    PreferencesChangeFlag m_changed;
    QTabWidget* m_pages = nullptr;
    QCheckBox* m_proxySystem = nullptr;
    QLineEdit* m_proxyServer = nullptr;
    QLineEdit* m_proxyPort = nullptr;
    QComboBox* m_ansi = nullptr;
};

} // namespace ardelon
