/*
 * Lets the person pick a recipe file, shows that recipe's last stored report, and runs it through
 * RecipeSync under a progress window with Cancel. setRecipe loads the recipe only to find its
 * cache folder and last report, remembers the path in the settings, and hands the report to
 * showReport, which fills the status line, the category table and the warnings list. run builds
 * SyncOptions from the online settings, runs the sync with a prompter that drops warnings and
 * notes, then shows the fresh report, or on failure re-reads the last one. The file picker is a
 * replaceable static so tests can swap it.
 */
#include "recipes/ui/RunRecipeDialog.h"

#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/MessageText.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/Translator.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/UiText.h"
#include "geo/CountryLocator.h"
#include "online/OnlineCatalogue.h"
#include "recipes/Recipe.h"
#include "settings/Proxy.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ardelon {

namespace {

// Written by setRecipe only after the recipe loads and its last report is read; the constructor
// reads it back to reopen on that recipe.
constexpr const char* kLastRecipeKey = "RunRecipeDialog\\LastRecipe";

// A function-local static, built on first use; setRecipeChooser assigns through the returned
// reference, so a replacement holds for every later dialog in the process.
RunRecipeDialog::RecipeChooser& recipeChooser() {
    static RunRecipeDialog::RecipeChooser chooser = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, trq("Choose a recipe"), QString(),
                                            trq("Recipes (*.toml);;All files (*)"));
    };
    return chooser;
}

// Questions and errors go to the person; warnings and notes are collected for the
// dialog's list, so a run of many sources does not stop at a message box for each.
class CollectingPrompter : public Prompter {
public:
    explicit CollectingPrompter(Prompter& person) : m_person(person) {}
    void information(const std::string&) override {}
    void warning(const std::string&) override {} // the report keeps every warning
    void error(const std::string& text) override { m_person.error(text); }
    bool confirm(const std::string& text) override { return m_person.confirm(text); }
    bool okCancel(const std::string& text) override { return m_person.okCancel(text); }
    bool askText(const std::string& caption, const std::string& prompt, std::string& value) override {
        return m_person.askText(caption, prompt, value);
    }

private:
    // Borrowed: the dialog's prompter, which outlives this object because run creates it on its
    // own stack.
    Prompter& m_person;
};

} // namespace

void RunRecipeDialog::setRecipeChooser(RecipeChooser chooser) { recipeChooser() = std::move(chooser); }

// The country locator is loaded once here from the default file; setCountryLocator can replace it
// before run copies it into the options.
RunRecipeDialog::RunRecipeDialog(const AppPaths& paths, Settings& settings, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_paths(paths), m_settings(settings), m_prompter(prompter),
      m_locator(recipes::countryLocatorFromFile(CountryLocator::defaultFile(paths))) {
    setObjectName("RunRecipeDialog");
    setWindowTitle(trq("Run recipe"));
    auto* layout = new QVBoxLayout(this);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(trq("Recipe:")));
    m_file = new QLineEdit;
    m_file->setObjectName("recipeFile");
    m_file->setReadOnly(true);
    row->addWidget(m_file, 1);
    auto* choose = new QPushButton(trq("Choose..."));
    choose->setObjectName("choose");
    row->addWidget(choose);
    layout->addLayout(row);

    auto* runRow = new QHBoxLayout;
    m_dryRun = new QCheckBox(trq("Dry run (compare only, write nothing)"));
    m_dryRun->setObjectName("dryRun");
    runRow->addWidget(m_dryRun);
    runRow->addStretch(1);
    m_run = new QPushButton(trq("Run"));
    m_run->setObjectName("run");
    // Stays disabled until setRecipe receives a non-empty path.
    m_run->setEnabled(false);
    runRow->addWidget(m_run);
    layout->addLayout(runRow);

    m_status = new QLabel;
    m_status->setObjectName("status");
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    // The name column plus the five counts that showReport writes in this same order.
    m_table = new QTableWidget(0, 6);
    m_table->setObjectName("summary");
    m_table->setHorizontalHeaderLabels({trq("Category"), trq("POIs"), trq("Added"), trq("Removed"), trq("Unchanged"),
                                        trq("Duplicates")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(m_table, 1);

    m_warnings = new QPlainTextEdit;
    m_warnings->setObjectName("warnings");
    m_warnings->setReadOnly(true);
    // Past 1000 lines the oldest warnings are dropped from the top.
    m_warnings->setMaximumBlockCount(1000);
    m_warnings->setPlaceholderText(trq("No warnings."));
    layout->addWidget(m_warnings);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &RunRecipeDialog::chooseRecipe);
    // The bool that run returns is discarded here.
    connect(m_run, &QPushButton::clicked, this, [this] { run(); });
    resize(640, 420);

    // If the remembered recipe no longer loads, setRecipe puts the load error in the status line
    // instead of a last run.
    const std::string last = m_settings.readString(kLastRecipeKey);
    if (!last.empty())
        setRecipe(qs(last));
}

QString RunRecipeDialog::recipe() const { return m_file->text(); }

void RunRecipeDialog::chooseRecipe() {
    const QString file = recipeChooser()(this);
    if (!file.isEmpty())
        setRecipe(file);
}

void RunRecipeDialog::setRecipe(const QString& file) {
    // The path and the Run button are set before loading, so a recipe that fails to load can still
    // be run and report its problems then.
    m_file->setText(file);
    m_run->setEnabled(!file.isEmpty());
    std::optional<recipes::SyncReport> last;
    try {
        const recipes::Recipe recipe = recipes::loadRecipe(ss(file));
        // readReport gives none when there is no report file, which showReport turns into "not run
        // yet".
        last = recipes::readReport(recipes::lastReportPath(recipes::cacheFolderOf(recipe, m_paths)));
        m_settings.writeString(kLastRecipeKey, ss(file));
    } catch (const std::exception& e) {
        // A recipe that cannot be read says why when it is run; here it only has no last run.
        m_status->setText(qs(messageLine(e.what(), 300)));
        // Clearing m_report keeps shownReport from returning a previous recipe's run.
        m_table->setRowCount(0);
        m_warnings->clear();
        m_report.reset();
        return;
    }
    showReport(last, true);
}

void RunRecipeDialog::showReport(const std::optional<recipes::SyncReport>& report, bool last) {
    // Stored even when empty; `last` chooses between the "Last run" and the "Run finished"
    // wording.
    m_report = report;
    m_table->setRowCount(0);
    m_warnings->clear();
    if (!report) {
        m_status->setText(trq("This recipe has not been run yet."));
        return;
    }
    std::string status = fmt(last ? ardelon::tr("Last run: %s.") : ardelon::tr("Run finished: %s."), report->finished);
    // Notes are appended in a fixed order, e.g. a partial dry run gives "Last run: <time>. Dry
    // run: nothing was written. Not every source was fresh: see the warnings."
    if (report->dryRun)
        status += " " + ardelon::tr("Dry run: nothing was written.");
    if (report->partial)
        status += " " + ardelon::tr("Not every source was fresh: see the warnings.");
    if (report->cardVerified)
        status += " " + fmt(ardelon::tr("The card matches its checksums (%lld files)."), report->cardFiles);
    if (report->unassigned > 0)
        status += " " + fmt(ardelon::tr("%lld POIs went into no category."), report->unassigned);
    m_status->setText(qs(status));
    for (const recipes::CategoryOutcome& c : report->categories) {
        const int r = m_table->rowCount();
        m_table->insertRow(r);
        m_table->setItem(r, 0, new QTableWidgetItem(qs(c.name)));
        // Index i maps to column i + 1, after the name column.
        const long long numbers[] = {c.pois, c.added, c.removed, c.unchanged, c.duplicates};
        for (int i = 0; i < 5; ++i) {
            auto* item = new QTableWidgetItem(QString::number(numbers[i]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(r, i + 1, item);
        }
    }
    for (const std::string& w : report->warnings)
        m_warnings->appendPlainText(qs(w));
}

bool RunRecipeDialog::run() {
    if (recipe().isEmpty())
        return false;
    std::optional<recipes::SyncReport> result;
    // Parented to the dialog when it is shown, else to the dialog's parent, as when run is called
    // before exec.
    QtProgressWindow progress(isVisible() ? this : parentWidget(), trq("Running the recipe..."));
    progress.enableCancel();
    // The sync gets the collecting prompter, while guarded gets the dialog's own prompter;
    // guarded's bool decides below between showing the result and re-reading the last report.
    CollectingPrompter prompter(m_prompter);
    const bool ok = guarded(m_prompter, [&] {
        try {
            const recipes::Recipe recipe = recipes::loadRecipe(ss(this->recipe()));
            const OnlineSettings online =
                OnlineSettings::fromSettings(m_settings, resolveProxy(m_settings, processEnvironment()));
            recipes::SyncOptions options;
            options.dryRun = m_dryRun->isChecked();
            options.locator = m_locator;
            options.http = online.http;
            options.catalogueBaseUrl = online.catalogueBaseUrl;
            options.ansiCodePage = online.ansiCodePage;
            // Captures progress by reference, which holds because sync.run returns inside this
            // scope.
            options.keepGoing = [&progress] { return progress.keepAlive(); };
            recipes::RecipeSync sync(recipe, m_paths, m_settings, prompter, progress, options);
            result = sync.run();
        } catch (const recipes::RecipeError& e) {
            // Each problem becomes one line as lineOf formats it, joined by newlines (two problems
            // give "first\nsecond"), and the rethrown Error reaches guarded.
            std::string lines;
            for (const recipes::RecipeProblem& p : e.problems())
                lines += (lines.empty() ? "" : "\n") + e.lineOf(p);
            throw Error(lines);
        }
    });
    // Runs whether the sync succeeded or not.
    progress.finish();
    if (ok)
        showReport(result, false);
    else
        setRecipe(recipe()); // what the last good run left
    return ok;
}

// Asks for a file only when no recipe was remembered; if the picker is cancelled the dialog still
// opens, empty, with Run disabled.
void runRecipe(QWidget* parent, const AppPaths& paths, Settings& settings, Prompter& prompter) {
    RunRecipeDialog dialog(paths, settings, prompter, parent);
    if (dialog.recipe().isEmpty())
        dialog.chooseRecipe();
    dialog.exec();
}

} // namespace ardelon
