/*
 * Qt Test cases for the map disc's dialogs: the new-category dialog's proposal, icon names,
 * refusals and focus; the multiple-rebuild dialog; the burn dialog's image build; and
 * DiscBuildActions adding a category through that dialog. A ScriptedPrompter records warning and
 * information texts in place of message boxes, and most cases work in their own TestDir. Dialogs
 * that DiscBuildActions opens are driven through its execHook, which receives the dialog widget
 * and returns a result code instead of running it. The helpers end the run with qFatal when a
 * named widget or a text to replace is absent, so a renamed control stops the test at once with
 * its name.
 */
#include "TestDir.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "mapdisc/ui/DiscBuildActions.h"
#include "mapdisc/ui/TAddNewPOIDlg.h"
#include "mapdisc/ui/TBurnDlg.h"
#include "mapdisc/ui/TMultiRebuildDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

namespace fs = std::filesystem;
using namespace ardelon;
using namespace ardelon::mapdisc;

namespace {
// A PNG inside the fixture disc's icon folder, used wherever a dialog needs a picture that loads.
std::string fixtureIcon() { return std::string(ARDELON_MAPDISC_FIXTURES) + "/disc/tpd/POIDATA/ICONS/FUEL.png"; }
// Only the first occurrence is replaced; when it is absent the run ends, so a fixture that no
// longer holds the expected text cannot be written back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos)
        qFatal("no %s", from.c_str());
    return text.replace(at, from.size(), to);
}
// Looks a widget up by type and object name, so callers never get a null pointer.
template <class W> W* child(QWidget& w, const char* name) {
    W* c = w.findChild<W*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no widget %s", name);
    return c;
}
} // namespace

class MapDiscBuildTest : public QObject {
    Q_OBJECT
private slots:
    void addDialogProposesAndRefuses() {
        TestDir dir;
        Settings settings(dir.file("a.INI"));
        ScriptedPrompter prompter;
        TAddNewPOIDlg dlg(settings, prompter, {});
        NewCategoryProposal p{9002, {"CAMERA", "FUEL"}};
        // Every ID but 9001 counts as free, and only FUEL has a picture file; CAMERA has none,
        // which the drop-down step below relies on.
        dlg.setProposal(p, [](int id) { return id != 9001; }, [](const std::string& name) {
            return name == "FUEL" ? fixtureIcon() : std::string();
        });
        QCOMPARE(child<QSpinBox>(dlg, "RxSpinEditCatID")->value(), 9002);
        QVERIFY(child<QSpinBox>(dlg, "RxSpinEditCatID")->property("idFree").toBool());

        child<QLineEdit>(dlg, "EditCatName")->setText(QStringLiteral("Café Müller (Nord)"));
        // The expected name shows accents folded to plain letters, upper case, and the space and
        // opening bracket between MULLER and NORD as two underscores, with nothing for the closing
        // bracket.
        QCOMPARE(child<QLineEdit>(dlg, "EIconName")->text(), QStringLiteral("CAFE_MULLER__NORD"));

        dlg.show();
        // Ticking the group box hides the POI box, so no POI data file is required and the only
        // missing item is the picture.
        child<QCheckBox>(dlg, "CheckBoxGroupCat")->click();
        QVERIFY(!child<QGroupBox>(dlg, "GroupBoxPOI")->isVisible());
        // No picture yet: OK is refused and the dialog stays.
        child<QPushButton>(dlg, "OKBtn")->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(prompter.texts("warning"),
                 std::vector<std::string>{"Fill all required values! Missing: icon picture."});

        // Loads the picture directly from the fixture, with no file picker shown.
        dlg.FilenameEditIconAfterDialog(QString::fromStdString(fixtureIcon()));
        QVERIFY(dlg.pictureLoaded());
        // FUEL is one of the proposal's existing icon names, so a new icon of that name is
        // refused.
        child<QLineEdit>(dlg, "EIconName")->setText(QStringLiteral("FUEL"));
        child<QPushButton>(dlg, "OKBtn")->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(prompter.texts("warning").back(), std::string("Icon name 'FUEL' already exist, select another name!"));
        // The icon name becomes a file name in the overlay: never a path, typed or proposed.
        child<QLineEdit>(dlg, "EIconName")->setText(QStringLiteral("../../../../PWNED"));
        child<QPushButton>(dlg, "OKBtn")->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(prompter.texts("warning").back(),
                 std::string("Icon name '../../../../PWNED' is not a plain file name (no /, \\, \"..\", leading dot or "
                             "control character)."));
        // Each of the six characters before ESCAPE becomes one underscore; the ellipsis characters
        // do not turn into dots.
        child<QLineEdit>(dlg, "EditCatName")->setText(QStringLiteral("……÷……÷ESCAPE"));
        QCOMPARE(child<QLineEdit>(dlg, "EIconName")->text(), QStringLiteral("______ESCAPE"));

        // An existing icon of the map: the drop-down instead of the file box.
        child<QRadioButton>(dlg, "RadioButtonIcon2")->click();
        QVERIFY(child<QComboBox>(dlg, "ComboIconNameList")->isVisible());
        QVERIFY(!child<QLineEdit>(dlg, "EIconName")->isVisible());
        QVERIFY(!dlg.pictureLoaded()); // CAMERA has no file
        // Index 1 is FUEL, the only name the callback gives a file for, so the picture counts as
        // loaded.
        child<QComboBox>(dlg, "ComboIconNameList")->setCurrentIndex(1);
        QVERIFY(dlg.pictureLoaded());
        child<QPushButton>(dlg, "OKBtn")->click();
        // With the group ticked and an existing icon chosen nothing is missing, and OK accepts.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        NewCategoryRequest r = dlg.request();
        QVERIFY(r.group);
        QVERIFY(!r.iconFromFile);
        QCOMPARE(r.existingIcon, std::string("FUEL"));
        // The map scale was never set here, so this is the dialog's own value, given as text.
        QCOMPARE(r.maxMapScale, std::string("4000"));
        // The ticks are kept for next time.
        QVERIFY(!settings.readString("TAddNewPOIDlg\\CheckBoxAlhaSort_Checked").empty());
    }

    // A refused OK names what is missing, puts the focus there and keeps what was typed.
    void addDialogNamesAndFocusesTheMissingField() {
        TestDir dir;
        Settings settings(dir.file("a.INI"));
        ScriptedPrompter prompter;
        TAddNewPOIDlg dlg(settings, prompter, {});
        dlg.setProposal(NewCategoryProposal{9002, {"FUEL"}}, {}, {});
        dlg.show();
        dlg.activateWindow();
        // Focus checks need an active window, not only an exposed one.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        struct Case {
            const char* name;
            bool picture;
            const char* message;
            const char* focus; // the field (or the box around it) that gets the focus
        };
        // The cases run in order on one dialog. In the second, typing the name fills the icon name
        // (SKI_HUTS, checked at the end), so it drops out of the list, and the focus goes to the
        // first field still missing; the picture loaded in the third case stays.
        for (Case c : {Case{"", false, "Fill all required values! Missing: Name, icon picture, icon name, POI data file.",
                            "EditCatName"},
                       Case{"Ski huts", false, "Fill all required values! Missing: icon picture, POI data file.",
                            "FilenameEditIcon"},
                       Case{"Ski huts", true, "Fill all required values! Missing: POI data file.",
                            "FilenameEditPOI"}}) {
            prompter.clear();
            child<QLineEdit>(dlg, "EditCatName")->setText(QString::fromUtf8(c.name));
            if (c.picture)
                dlg.FilenameEditIconAfterDialog(QString::fromStdString(fixtureIcon()));
            // Putting the focus on an unrelated field first shows that the refusal itself moves
            // it.
            child<QWidget>(dlg, "RxSpinEditMMS")->setFocus();
            child<QPushButton>(dlg, "OKBtn")->click();
            QVERIFY(dlg.isVisible());
            QCOMPARE(prompter.texts("warning"), std::vector<std::string>{c.message});
            QWidget* focus = QApplication::focusWidget();
            QWidget* field = child<QWidget>(dlg, c.focus);
            // The focus may land on a widget inside the named field, so an ancestor match counts
            // too.
            QVERIFY2(focus && (focus == field || field->isAncestorOf(focus)), c.focus);
            QCOMPARE(child<QLineEdit>(dlg, "EditCatName")->text(), QString::fromUtf8(c.name));
        }
        QCOMPARE(child<QLineEdit>(dlg, "EIconName")->text(), QStringLiteral("SKI_HUTS"));
    }

    // What can be checked when the dialog opens is shown in it: a missing converter.
    void addDialogShowsAMissingConverterOnOpening() {
        TestDir dir;
        fs::copy(std::string(ARDELON_MAPDISC_FIXTURES) + "/disc", dir.file("disc"), fs::copy_options::recursive);
        fs::create_directories(dir.file("program"));
        AppPaths paths = AppPaths::forFolder(dir.file("program"));
        Settings settings(paths.settingsFile);
        // The converter path points into a folder that is never created.
        settings.writeString("Preferences\\Asc2IdxUrlPath", dir.file("nowhere/asc2idxurl"));
        MapDisc disc(paths.localSaveDir());
        disc.load(dir.file("disc") + "/");
        ScriptedPrompter prompter;
        DiscBuildActions actions(disc, settings, paths, prompter, nullptr, {});
        QString problem;
        // Reads the problem label while the dialog still exists; a hidden label counts as no
        // problem. Returning Rejected stops addCategory there.
        actions.execHook = [&](QWidget* w) {
            auto* label = w->findChild<QLabel*>(QStringLiteral("LabelProblem"));
            problem = label && !label->isHidden() ? label->text() : QString();
            return int(QDialog::Rejected);
        };
        actions.addCategory(disc.tree().findByPath("300/310"), LinkAfter);
        QVERIFY2(problem.startsWith("IDX/URL converter not found"), qPrintable(problem));
        // The missing converter shows only in the dialog; no message is raised through the
        // prompter.
        QVERIFY(prompter.messages().empty());
    }

    void multipleRebuildShowsEveryRow() {
        ScriptedPrompter prompter;
        // Two ticked rows whose files do not exist.
        std::vector<MultiRebuildRow> rows = {{"1", "\"/a.asc\"", true, {}}, {"2", "\"/b.asc\"", true, {}}};
        TMultiRebuildDlg dlg(
            rows,
            [](std::vector<MultiRebuildRow>& r, const std::function<void(size_t)>& onRow) {
                // Every call to the runner given here returns 5; row 0 still ends as "file not
                // found." because its file is absent.
                runMultipleRebuild(r, [](int, const std::string&) { return 5; }, onRow);
            },
            prompter);
        auto* lv = child<QTreeWidget>(dlg, "LV");
        QCOMPARE(lv->topLevelItemCount(), 2);
        // An unticked row is reported as skipped, not run.
        lv->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        dlg.show();
        child<QPushButton>(dlg, "OKBtn")->click();
        // OK leaves the dialog open so the per-row results can be read.
        QVERIFY(dlg.isVisible());
        QCOMPARE(lv->topLevelItem(0)->text(2), QStringLiteral("file not found."));
        QCOMPARE(lv->topLevelItem(1)->text(2), QStringLiteral("skipped"));
        // A row that was handled is unticked afterwards.
        QCOMPARE(lv->topLevelItem(0)->checkState(0), Qt::Unchecked);
    }

    void burnDialogBuildsTheImage() {
        // An empty path means the build found no mkisofs.
        if (std::string(ARDELON_MKISOFS).empty())
            QSKIP("mkisofs (genisoimage) not installed");
        TestDir dir;
        fs::copy(std::string(ARDELON_MAPDISC_FIXTURES) + "/disc", dir.file("disc"), fs::copy_options::recursive);
        fs::create_directories(dir.file("localsave/EU_2012/tpd/POIDATA/ENG"));
        // A changed language file in the local save, so the image has a file to take from it.
        writeFileBytes(dir.file("localsave/EU_2012/tpd/POIDATA/ENG/ENG.LSC"), "changed\n");
        Settings settings(dir.file("a.INI"));
        ScriptedPrompter prompter;
        TBurnDlg::Setup s;
        s.disc = {dir.file("disc") + "/", dir.file("localsave/EU_2012"), dir.file("disc/tpd/POIDATA"),
                  dir.file("localsave/EU_2012/tpd/POIDATA")};
        // The volume ID is edited to 6673 below, and the image file name follows the edited value:
        // CD_6673.iso.
        s.ivol = 6672;
        s.languages = {{"ENG", 1}, {"GER", 1}, {"FRA", 3}};
        s.defaultLangIndex = 0;
        s.isoFolder = dir.file("iso");
        s.excludeListPath = dir.file("replace.tmp");
        s.workingFolder = dir.path();
        s.mkisofs = ARDELON_MKISOFS;
        // The image preparation runs before the dialog is built and has to succeed.
        QVERIFY(prepareImage(s.disc, s.excludeListPath, prompter));
        TBurnDlg dlg(s, settings, prompter);
        QVERIFY(!child<QCheckBox>(dlg, "CheckBoxBurn")->isEnabled()); // no optical drive
        child<QSpinBox>(dlg, "RxSpinEditVolumeID")->setValue(6673);
        dlg.show();
        child<QPushButton>(dlg, "OKBtn")->click();
        // The result is a line in the log (and the main window's status bar), not a box.
        QCOMPARE(prompter.texts("information"), std::vector<std::string>{});
        QVERIFY(child<QPlainTextEdit>(dlg, "Memo1")->toPlainText().contains(
            QString::fromStdString("Image written to " + dir.file("iso/CD_6673.iso"))));
        QCOMPARE(child<QProgressBar>(dlg, "Gauge1")->value(), 1000);
        QCOMPARE(child<QProgressBar>(dlg, "Gauge2")->value(), 0);
        QVERIFY(fs::exists(dir.file("iso/CD_6673.iso")));
        QVERIFY(!child<QPlainTextEdit>(dlg, "Memo1")->toPlainText().contains(QStringLiteral("\nWarning")));
        // Cancel stays enabled once the build is done.
        QVERIFY(child<QPushButton>(dlg, "CancelBtn")->isEnabled());
    }

    void actionsAddACategoryThroughTheDialog() {
        TestDir dir;
        fs::copy(std::string(ARDELON_MAPDISC_FIXTURES) + "/disc", dir.file("disc"), fs::copy_options::recursive);
        fs::create_directories(dir.file("program"));
        // The templates go into the program folder that AppPaths is built on.
        for (const char* t : {"TEMPLATE.LSC", "TEMPLATE_GRP.LSC", "SF_TEMPL.HTM", "ST_TEMPL.HTM",
                              "LSC_EXTENSION_TEMPL.LSC", "LSC_EXTENSION_TEMPL_NEW.LSC"})
            fs::copy_file(std::string(ARDELON_BIN_DIR) + "/" + t, dir.file(std::string("program/") + t));
        AppPaths paths = AppPaths::forFolder(dir.file("program"));
        Settings settings(paths.settingsFile);
        settings.writeString("Preferences\\Asc2IdxUrlPath", ARDELON_FAKE_CONVERTER);
        MapDisc disc(paths.localSaveDir());
        disc.load(dir.file("disc") + "/");
        ScriptedPrompter prompter;
        DiscBuildActions actions(disc, settings, paths, prompter, nullptr, {});
        int changed = 0;
        actions.treeChanged = [&] { ++changed; };
        // Fills the dialog and accepts it with done, so no event loop blocks; the result code is
        // what addCategory sees.
        actions.execHook = [&](QWidget* w) {
            auto* dlg = qobject_cast<TAddNewPOIDlg*>(w);
            child<QLineEdit>(*dlg, "EditCatName")->setText(QStringLiteral("Ski huts"));
            child<QCheckBox>(*dlg, "CheckBoxGroupCat")->setChecked(true);
            dlg->FilenameEditIconAfterDialog(QString::fromStdString(fixtureIcon()));
            dlg->done(QDialog::Accepted);
            return dlg->result();
        };
        // Linked after 310 in group 300, the new category gets ID 9000 and is selected at
        // 300/9000; its icon is copied as SKI_HUTS.png, named from "Ski huts" as in the dialog.
        actions.addCategory(disc.tree().findByPath("300/310"), LinkAfter);
        QCOMPARE(prompter.texts("information"), std::vector<std::string>{"Add POI done."});
        QCOMPARE(changed, 1);
        QVERIFY(disc.selected() != nullptr);
        QCOMPARE(DiscTree::pathOf(disc.selected()), std::string("300/9000"));
        QVERIFY(fs::exists(disc.fullLocalDir() + "/ICONS/SKI_HUTS.png"));

        // A place the member line does not hold: the category goes to "[Unlinked items]",
        // and the person is told so.
        writeFileBytes(disc.fullLocalDir() + "/ENG/ENG.LSC",
                       replaced(disc.categoryText(), "TPD-GRP 120 121 122 110  124 ", "TPD-GRP 120 121 122 124"));
        // Reloading ENG makes the disc read the edited group line, from which 110 is gone.
        disc.loadLanguage("ENG");
        actions.execHook = [&](QWidget* w) {
            auto* dlg = qobject_cast<TAddNewPOIDlg*>(w);
            child<QLineEdit>(*dlg, "EditCatName")->setText(QStringLiteral("Late huts"));
            child<QCheckBox>(*dlg, "CheckBoxGroupCat")->setChecked(true);
            dlg->FilenameEditIconAfterDialog(QString::fromStdString(fixtureIcon()));
            dlg->done(QDialog::Accepted);
            return dlg->result();
        };
        // Linked after 124 in group 120, the category takes the next ID, 9001, and lands at
        // -1/9001 with a warning.
        actions.addCategory(disc.tree().findByPath("100/120/124"), LinkAfter);
        QCOMPARE(prompter.texts("warning"),
                 std::vector<std::string>{
                     "Category 9001 could not be placed in group 120; it is under \"[Unlinked items]\" (-1/9001)."});
        QCOMPARE(DiscTree::pathOf(disc.selected()), std::string("-1/9001"));
    }
};

// Creates the application and runs each private slot as a test; the moc include supplies the
// Q_OBJECT code for a class defined in this .cpp.
QTEST_MAIN(MapDiscBuildTest)
#include "MapDiscBuildTest.moc"
