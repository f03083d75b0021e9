/*
 * Tests the export of an open custom database to an SD card through the main window's transfer
 * action. The Program fixture copies the db3 and discover templates into the program folder and
 * creates a staging folder. It replaces the dialog's static volume source and folder chooser, so
 * picking "Choose a folder..." returns that folder. openDb copies the template, opens it in the
 * db3 tab and adds one partition, relation and POI. answerDialog must be called before the action
 * is triggered, because the action blocks in the modal dialog. The tests then check prompter
 * messages, the window's enabled state, the verified package, the saved radio choice and the
 * handling of another program's package.
 */
#include "ProgramWindow.h"
#include "TestDir.h"
#include "app/ui/TMForm.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "db3/Db3Database.h"
#include "db3/Sqlite.h"
#include "db3/ui/Db3TabController.h"
#include "mibexport/PackageVerify.h"
#include "mibexport/ui/Save2SdController.h"
#include "mibexport/ui/TSave2SDdlg.h"
#include "settings/AppContext.h"
#include "settings/Startup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

struct Program : ProgramWindow {
    // `dir` belongs to ProgramWindow; the success message quotes this path with a trailing slash.
    std::string card = dir.file("staging");

    Program() {
        // The discover template is removed again in the failure test to make the export fail.
        fs::copy_file(ARDELON_DB3_TEMPLATE, paths.programDir + Db3Database::kTemplateName);
        fs::copy(ARDELON_DISCOVER_TEMPLATE, paths.programDir + "discover", fs::copy_options::recursive);
        fs::create_directories(card);
        // No removable volume on a test machine; the folder picker answers with the staging folder.
        TSave2SDdlg::setVolumeSource([] { return std::vector<TSave2SDdlg::Volume>{}; });
        // The hooks are static and this one captures `this`, so the destructor must reset them
        // before the fixture is gone.
        TSave2SDdlg::setFolderChooser([this](QWidget*) { return QString::fromStdString(card); });
    }
    ~Program() {
        // The window is destroyed first, so nothing that uses the hooks outlives them; they are
        // then cleared for the next test.
        window.reset();
        TSave2SDdlg::setVolumeSource(nullptr);
        TSave2SDdlg::setFolderChooser(nullptr);
    }
    Db3TabController& tab() const { return *window->findChild<Db3TabController*>(); }
    // The action's object name is used exactly as the form defines it.
    QAction* transfer() const { return window->action("ransfercustomdbtoSDcard1"); }
    std::string openDb(const std::string& name) {
        const std::string path = dir.file(name);
        fs::copy_file(ARDELON_DB3_TEMPLATE, path);
        tab().openFile(QString::fromStdString(path));
        // One category with a partition and a POI, so the package has content.
        auto& c = tab().database().connection();
        // The relation and the POI both refer to partition ID 1, so the new partition is expected
        // to receive that ID in the template's empty table.
        c.exec("insert into PoiPartition_BaseAttributes (Icon_ID,MapZoomLevel,MapPriority,AlertDistance) "
               "values (1,400000,3,100); "
               "insert into PoiPartition_Category_Relation (PoiPartition_ID,Category_ID) values (1,2); "
               "insert into Poi_BaseAttributes (PoiPartition_ID,Name_String_ID,Coordinate,Name) "
               "values (1,41,4611686018427371520,'Zero')");
        return path;
    }
};

// Picks "Choose a folder..." in the drive list, then the unit, then OK.
void answerDialog(const char* unit, QString* pathLabel = nullptr) {
    // The callback receives the modal dialog once it is showing.
    whenModal([unit, pathLabel](QWidget* w) {
        auto* combo = w->findChild<QComboBox*>("JvDriveCombo");
        QVERIFY(combo);
        QVERIFY(!w->findChild<QPushButton*>("OKBtn")->isEnabled()); // no drive yet
        const int choose = combo->findText(QStringLiteral("Choose a folder..."));
        QVERIFY(choose >= 0);
        combo->setCurrentIndex(choose);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
        // emitted by hand to run the folder chooser.
        emit combo->activated(choose);
        // Read after the chooser has answered, so the label shows the target file path.
        if (pathLabel)
            *pathLabel = w->findChild<QLabel*>("JvStaticTextPath")->text();
        w->findChild<QRadioButton*>(unit)->click();
        w->findChild<QPushButton*>("OKBtn")->click();
    });
}

} // namespace

class Save2SdTest : public QObject {
    Q_OBJECT
private slots:
    void exportsThePackageToAStagingFolder() {
        Program p;
        TMForm& w = p.start();
        QVERIFY(!p.transfer()->isEnabled()); // nothing open yet
        p.openDb("trip.db3");
        QVERIFY(p.transfer()->isEnabled());

        // The window is disabled while the gauge moves, and usable again afterwards.
        bool disabledWhileRunning = false;
        // valueChanged fires only while the export runs; the OR keeps the flag true once a
        // disabled window has been seen.
        connect(w.control<QProgressBar>("GaugeProgress"), &QProgressBar::valueChanged, &w,
                [&] { disabledWhileRunning = disabledWhileRunning || !w.isEnabled(); });
        QString label;
        // Set up before triggering, since trigger() does not return until the dialog is closed.
        answerDialog("RadioButtonDiscovery", &label);
        p.transfer()->trigger();

        // Target = card + "/PersonalPOI/PersonalPOI_" + database file name, here trip.db3.
        QCOMPARE(label, QString::fromStdString(p.card + "/PersonalPOI/PersonalPOI_trip.db3"));
        const std::string disk = p.card + "/";
        QCOMPARE(p.prompter.texts("error"), std::vector<std::string>{});
        QCOMPARE(p.prompter.texts("information"),
                 std::vector<std::string>{"Successfully exported to disk '" + disk +
                                          "'.\r\nRemove SD card and take it to the car with Discover navi "
                                          "system...:-)"});
        QVERIFY(disabledWhileRunning);
        QVERIFY(w.isEnabled());
        QVERIFY(verifyPackage(p.card).ok());
        // The choice is offered again next time.
        QCOMPARE(p.settings->readString("Save2SDdlg\\RadioButtonDiscovery_Checked"), std::string("TRUE"));
    }

    void failedExportLeavesTheWindowUsable() {
        Program p;
        TMForm& w = p.start();
        p.openDb("trip.db3");
        // Without the discover template the export fails with exactly one "Missing folder" error,
        // no success message and the window enabled again.
        fs::remove_all(p.paths.programDir + "discover");
        answerDialog("RadioButtonDiscoverPro");
        p.transfer()->trigger();
        QCOMPARE(p.prompter.texts("error").size(), size_t(1));
        QVERIFY(p.prompter.texts("error")[0].find("Missing folder") != std::string::npos);
        QVERIFY(p.prompter.texts("information").empty());
        QVERIFY(w.isEnabled());
    }

    void rns510CopyKeepsTheDatabaseOpen() {
        Program p;
        p.start();
        p.openDb("trip.db3");
        // Queues the "yes" for the question this export asks.
        p.prompter.answerYes();
        answerDialog("RadioButton1");
        p.transfer()->trigger();
        QVERIFY(fs::exists(p.card + "/PersonalPOI/PersonalPOI_trip.db3"));
        QCOMPARE(p.prompter.texts("information").size(), size_t(1));
        // After the copy the database is still open and the action stays available.
        QVERIFY(p.tab().isOpen());
        QVERIFY(p.transfer()->isEnabled());
    }

    // A card holding another program's package: Cancel leaves it as it is, Keep exports
    // its categories beside the database's without touching the open database, Replace
    // writes the database's alone.
    void aForeignPackageIsKeptOrReplacedOnlyWhenAsked() {
        Program p;
        p.start();
        const std::string db = p.openDb("trip.db3");
        answerDialog("RadioButtonDiscovery");
        // A first export writes this program's own package to the card.
        p.transfer()->trigger();
        QVERIFY(verifyPackage(p.card).ok());
        const std::string meta = p.card + "/PersonalPOI/MIB2TSD/metainfo2.txt";
        // Replaces the first "Ardelon" (7 characters) in each unit's metainfo2.txt with
        // "OtherTool" and skips units that have no such file.
        auto makeForeign = [&] {
            for (const char* unit : {"MIB2TSD", "MIB2HIGH", "MIB2DE"}) {
                const std::string file = p.card + "/PersonalPOI/" + unit + "/metainfo2.txt";
                if (!fs::exists(file))
                    continue;
                std::string text = readFileBytes(file);
                const size_t at = text.find("Ardelon");
                QVERIFY(at != std::string::npos);
                text.replace(at, 7, "OtherTool");
                writeFileBytes(file, text);
            }
        };
        // Counts the categories in the MIB2TSD package database; -1 if the query returns no row.
        auto categories = [&] {
            sqlite::Database pkg;
            pkg.open(p.card + "/PersonalPOI/MIB2TSD/personalpoi/ppoidb/1/default/poidata.db3");
            auto& q = pkg.cached("select count(*) from pPoiCategoryTable");
            return q.step() ? q.int64(0) : -1;
        };
        // The category count of a package holding only the open database's categories.
        const long long ours = categories();
        makeForeign();

        using Choice = Save2SdController::ForeignPackage;
        auto* controller = p.window->findChild<Save2SdController*>();
        QString asked;
        // The card carries over from pass to pass: Cancel leaves it foreign, Keep writes a merged
        // package, and Replace then finds a foreign package again because makeForeign runs after
        // Keep.
        for (const Choice choice : {Choice::Cancel, Choice::Keep, Choice::Replace}) {
            // Records the vendor it is asked about and returns this pass's choice.
            controller->setForeignPackageChooser([&asked, choice](const QString& vendor) {
                asked = vendor;
                return choice;
            });
            // Snapshot for the Cancel pass, which must leave metainfo2.txt byte for byte the same.
            const std::string before = readFileBytes(meta);
            p.prompter.clear();
            answerDialog("RadioButtonDiscovery");
            p.transfer()->trigger();
            QCOMPARE(asked, QString("OtherTool"));
            QCOMPARE(p.prompter.texts("error"), std::vector<std::string>{});
            // In every pass the tab still has the same database file open.
            QCOMPARE(p.tab().database().fileName(), db);
            if (choice == Choice::Cancel) {
                QCOMPARE(readFileBytes(meta), before);
            } else if (choice == Choice::Keep) {
                QVERIFY(verifyPackage(p.card).ok());
                // Keep exports the foreign package's categories, which are the earlier export's,
                // beside the database's, so the count doubles.
                QCOMPARE(categories(), 2 * ours);
                makeForeign();
            } else {
                QVERIFY(verifyPackage(p.card).ok());
                // Replace writes the database's categories alone.
                QCOMPARE(categories(), ours);
            }
        }
    }
};

QTEST_MAIN(Save2SdTest)
#include "Save2SdTest.moc"
