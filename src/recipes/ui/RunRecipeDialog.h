#pragma once

#include "recipes/RecipeRules.h"
#include "recipes/RecipeSync.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace ardelon {

class Prompter;
class Settings;
struct AppPaths;

// Tools > "Run recipe...": picks a recipe, runs it under the progress window with Cancel
// and shows one row per category (POIs, added, removed, unchanged, duplicates) with the
// run's warnings. Opened on a recipe, it shows that recipe's last run straight away.
class RunRecipeDialog : public QDialog {
    Q_OBJECT
public:
    // Tests put in their own file picker (default: QFileDialog).
    using RecipeChooser = std::function<QString(QWidget* parent)>;
    static void setRecipeChooser(RecipeChooser chooser);

    RunRecipeDialog(const AppPaths& paths, Settings& settings, Prompter& prompter, QWidget* parent = nullptr);

    // The country of a point, for the recipes' country rules.
    void setCountryLocator(recipes::CountryLocator locator) { m_locator = std::move(locator); }

    // Shows `file`'s last run (or nothing yet) and remembers it for the next opening.
    void setRecipe(const QString& file);
    QString recipe() const;
    // Asks for a recipe file, then setRecipe.
    void chooseRecipe();
    // Runs the chosen recipe; true when it ran (also partly, from cached copies).
    bool run();
    const std::optional<recipes::SyncReport>& shownReport() const { return m_report; }

private:
    void showReport(const std::optional<recipes::SyncReport>& report, bool last);

    const AppPaths& m_paths;
    Settings& m_settings;
    Prompter& m_prompter;
    recipes::CountryLocator m_locator;
    std::optional<recipes::SyncReport> m_report;
    QLineEdit* m_file = nullptr;
    QCheckBox* m_dryRun = nullptr;
    QPushButton* m_run = nullptr;
    QLabel* m_status = nullptr;
    QTableWidget* m_table = nullptr;
    QPlainTextEdit* m_warnings = nullptr;
};

// The menu item's slot.
void runRecipe(QWidget* parent, const AppPaths& paths, Settings& settings, Prompter& prompter);

} // namespace ardelon
