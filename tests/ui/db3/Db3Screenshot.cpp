// Saves a picture of the "DB3 POIs" tab with a category tree for the documentation:
//     xvfb-run -a -s "-screen 0 1400x900x24" build/bin/ardelon_db3_screenshot docs
#include "ProgramWindow.h"
#include "ScreenshotFolder.h"
#include "TestDir.h"
#include "settings/AppContext.h"
#include "settings/Startup.h"
#include "app/ui/TMForm.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "db3/Db3Database.h"
#include "db3/ui/CategoryTreeModel.h"
#include "db3/ui/Db3TabController.h"
#include "db3/ui/Tdb3AddCategoryDlg.h"
#include "db3/ui/Tdb3IconMaintainDlg.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <filesystem>

using namespace ardelon;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = screenshotFolder(argc, argv);

    ProgramWindow program("Ardelon");
    // The template has to be in the program folder before the window starts; copy_file throws if a
    // file of that name is already there.
    std::filesystem::copy_file(ARDELON_DB3_TEMPLATE, program.paths.programDir + Db3Database::kTemplateName);
    TMForm& window = program.start(QSize(1280, 800));
    ScriptedPrompter& prompter = program.prompter;

    auto* tab = window.findChild<Db3TabController*>();
    // The answer is queued before the click because creating a database asks for its name, which
    // becomes the file name.
    prompter.answerText("Summer trip");
    tab->SpeedButtonDb3NewClick();
    Db3Database& db = tab->database();
    // Looks up an icon's image id by name among the file's icon choices; an unknown name falls
    // back to 1.
    auto icon = [&db](const char* name) {
        for (const IconEntry& e : db.categoryIconChoices())
            if (e.iconName == name)
                return e.imageId;
        return 1;
    };
    // Searches the categories as they are at call time; an unknown name gives 0.
    auto id = [&db](const char* name) {
        for (const CategoryRow& r : db.categories())
            if (r.catname == name)
                return r.categoryId;
        return 0;
    };
    // The returned id is the parent of the next two categories; a null parent puts the category at
    // the top level.
    const int stay = db.editCategory(std::nullopt, std::nullopt, "Places to stay", icon("hotel"));
    db.editCategory(std::nullopt, stay, "Hotels", icon("hotel"));
    db.editCategory(std::nullopt, stay, "Campsites", icon("home"));
    const int food = db.editCategory(std::nullopt, std::nullopt, "Food & drink", icon("restaurant"));
    db.editCategory(std::nullopt, food, "Restaurants", icon("restaurant"));
    db.editCategory(std::nullopt, food, "Cafés", icon("cafe"));
    // Puts a child under a category the template already holds, so the picture shows both kinds.
    db.editCategory(std::nullopt, id("Fuel stations"), "EV charging", icon("charging"));
    // Opened afresh, as at the next start: the labels show the dates the changes wrote.
    db.close();
    tab->ButtonDB3LoadClick();

    // The reload rebuilds the tree collapsed, so it is expanded here before the selection and the
    // picture.
    window.control<QTreeView>("JvDBTreeViewDB3")->expandAll();
    tab->selectCategory(id("Campsites"));
    window.control<QTabWidget>("PageControlDB3")->setCurrentIndex(0);
    // Gives the window time to lay out and paint before grab.
    QTest::qWait(300);
    bool ok = window.grab().save(out + QStringLiteral("/db3-tab.png"));

    // With a second folder, the two dialogs as well (to look at them, not for the docs).
    if (argc > 2) {
        const QString more = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(more);
        // The dialog opens on an existing category, so it shows that category's name and icon.
        Tdb3AddCategoryDlg category(db, db.findCategory(id("Campsites")), &window);
        category.show();
        QTest::qWait(200);
        // Putting ok last keeps an earlier failed save from being overwritten.
        ok = category.grab().save(more + QStringLiteral("/category-dialog.png")) && ok;
        category.reject();
        Tdb3IconMaintainDlg icons(db, &window);
        icons.show();
        QTest::qWait(200);
        ok = icons.grab().save(more + QStringLiteral("/icons-dialog.png")) && ok;
        icons.reject();
    }
    return ok ? 0 : 1;
}
