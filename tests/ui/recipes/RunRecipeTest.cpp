/*
 * Tests the dialog that runs a POI recipe. It works against a temporary program folder that holds
 * a copy of the template database, a CSV feed and a TOML recipe. The recipe chooser is replaced by
 * a lambda that returns that recipe, and the scripted prompter collects error boxes. One case runs
 * the recipe, checks that a newly opened dialog shows the same summary without running, and then
 * runs again. The other case checks that a faulty recipe gives one error and creates no database.
 */
#include "TestDir.h"
#include "common/AppPaths.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "recipes/ui/RunRecipeDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

using namespace ardelon;

namespace {

struct Env {
    TestDir dir;
    AppPaths paths = AppPaths::forFolder(dir.path());
    Settings settings{paths.settingsFile};
    ScriptedPrompter prompter;

    Env() {
        // std::filesystem::copy_file throws when the target already exists, so this relies on a
        // fresh TestDir.
        std::filesystem::copy_file(ARDELON_DB3_TEMPLATE, paths.programDir + "customPOI.base");
        // Two of the three names start with "Aral" and one with "Shell". So the Aral category gets
        // 2 POIs and 1 POI goes into no category.
        writeFileBytes(dir.file("feed.csv"), "name,lat,lon\nAral A,52.1,13.1\nShell B,52.2,13.2\nAral C,52.3,13.3\n");
        // The recipe writes to pois.db3, reads one source, feed.csv, and has one category, Aral,
        // whose rule matches names against the pattern ^Aral.
        writeFileBytes(dir.file("r.toml"), "database = \"pois.db3\"\n[[source]]\nname = \"feed\"\nfile = \"feed.csv\"\n"
                                           "[[category]]\nname = \"Aral\"\n[[category.rule]]\n"
                                           "matches = { name = \"^Aral\" }\n");
    }
    QString recipe() const { return QString::fromStdString(dir.file("r.toml")); }
};

// Gives the texts of all cells in row r. Every cell must have an item, since item(r, c) is
// dereferenced.
QStringList row(const QTableWidget* t, int r) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c)
        out << t->item(r, c)->text();
    return out;
}

} // namespace

class RunRecipeTest : public QObject {
    Q_OBJECT
private slots:
    // Run shows the summary; the next opening shows that run again without running.
    void runsAndKeepsTheLastSummary() {
        Env env;
        // The lambda captures env by reference, and env outlives both dialogs in this case.
        RunRecipeDialog::setRecipeChooser([&](QWidget*) { return env.recipe(); });
        {
            // The block ends this dialog before the second one is built, so the second can get its
            // summary only from what was stored.
            RunRecipeDialog dialog(env.paths, env.settings, env.prompter);
            auto* table = dialog.findChild<QTableWidget*>("summary");
            QCOMPARE(table->rowCount(), 0);
            QTest::mouseClick(dialog.findChild<QPushButton*>("choose"), Qt::LeftButton);
            QVERIFY(dialog.findChild<QLabel*>("status")->text().contains("not been run"));
            QTest::mouseClick(dialog.findChild<QPushButton*>("run"), Qt::LeftButton);
            QVERIFY(env.prompter.texts("error").empty());
            QCOMPARE(table->rowCount(), 1);
            QCOMPARE(row(table, 0), (QStringList{"Aral", "2", "2", "0", "0", "0"}));
            QVERIFY(dialog.findChild<QLabel*>("status")->text().contains("1 POIs went into no category"));
        }
        RunRecipeDialog again(env.paths, env.settings, env.prompter);
        QCOMPARE(again.recipe(), env.recipe());
        auto* table = again.findChild<QTableWidget*>("summary");
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(row(table, 0), (QStringList{"Aral", "2", "2", "0", "0", "0"}));
        QVERIFY(again.findChild<QLabel*>("status")->text().startsWith("Last run:"));

        // A second run: nothing changed.
        QVERIFY(again.run());
        // On the second run the two Aral POIs move from the third column to the fifth, because
        // nothing changed in the feed.
        QCOMPARE(row(table, 0), (QStringList{"Aral", "2", "0", "0", "2", "0"}));
    }

    // A broken recipe is one error box naming its line and column; the window stays usable.
    void brokenRecipeIsReported() {
        Env env;
        writeFileBytes(env.dir.file("r.toml"), "database = \"pois.db3\"\nwhatever = 1\n");
        RunRecipeDialog dialog(env.paths, env.settings, env.prompter);
        dialog.setRecipe(env.recipe());
        QVERIFY(!dialog.run());
        const auto errors = env.prompter.texts("error");
        QCOMPARE(errors.size(), size_t(1));
        QVERIFY2(errors[0].find("r.toml:2:1: Unknown key") != std::string::npos, errors[0].c_str());
        // The failed run does not create the database file.
        QVERIFY(!std::filesystem::exists(env.dir.file("pois.db3")));
    }
};

QTEST_MAIN(RunRecipeTest)
#include "RunRecipeTest.moc"
