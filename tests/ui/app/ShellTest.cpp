// The window around the tabs: menu bar and shortcuts, recent files and reopening at
// start, typed paths and the folders file dialogs start in, the status bar, the
// preferences' Cancel and Apply, German for Qt's own texts, the restored geometry.
#include "ProgramWindow.h"
#include "TestDir.h"
#include "app/ui/TMForm.h"
#include "app/ui/TPreferencesDlg.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/ui/PathEdit.h"
#include "common/ui/RadioGroup.h"
#include "settings/SettingsKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

struct Program : ProgramWindow {
    // The dialog runner is set through the class, not one box, so it is reset here; a stub from
    // one test would otherwise answer the file dialogs of the next.
    ~Program() { PathEdit::setDialogRunner({}); }
    // Copies the empty database template into the test folder; std::filesystem::copy_file throws
    // if the target already exists.
    std::string copyTemplate(const std::string& name) const {
        const std::string path = dir.file(name);
        fs::copy_file(ARDELON_DB3_TEMPLATE, path);
        return path;
    }
    // The returned folder ends in a slash, so callers can append paths inside the disc directly,
    // as in "tpd/POIDATA/...".
    std::string copyDisc(const std::string& name) const {
        fs::copy(ARDELON_MAPDISC_FIXTURES "/disc", dir.file(name), fs::copy_options::recursive);
        return dir.file(name) + "/";
    }
    // The message the status bar shows now; it is empty when nothing is shown.
    QString status() const { return window->statusBar()->currentMessage(); }
    // Types into a path box as a person would and presses Enter.
    void type(const char* pathEdit, const std::string& text) const {
        QLineEdit* edit = window->control<PathEdit>(pathEdit)->lineEdit();
        // Selecting everything first makes the typed text replace what the box held.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(text));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QList<QAction*> recentItems() const {
        QMenu* recent = window->menu("MenuOpenRecent");
        // Emitting aboutToShow makes the menu rebuild its items as if it were opened, without
        // showing it.
        emit recent->aboutToShow();
        return recent->actions();
    }
};

// Gives "objectName=text" for each top-level menu, in menu bar order. Every action of the bar is
// expected to carry a menu.
QStringList titles(QMenuBar* bar) {
    QStringList out;
    for (QAction* a : bar->actions())
        out << a->menu()->objectName() + "=" + a->text();
    return out;
}

} // namespace

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void menuBarReusesTheButtonsAndMenus() {
        Program p;
        TMForm& w = p.start();
        QCOMPARE(titles(w.menuBar()), QStringList({"MenuFile=&File", "MenuEdit=&Edit", "MenuView=&View",
                                                   "MenuTools=&Tools", "MenuHelp=&Help"}));
        QCOMPARE(w.editMenu(), w.menu("MenuEdit"));
        // Tools holds the very items of the DB3 tab's tools menu, refused ones disabled.
        QMenu* tools = w.menu("MenuTools");
        // contains compares pointers, so this proves the Tools menu shares the tab's own action
        // objects.
        for (QAction* a : w.menu("PopupMenuDB3Tools")->actions())
            QVERIFY(tools->actions().contains(a));
        QVERIFY(!w.action("VacuuncurrentDB1")->isEnabled()); // no database open
        // Showing the menu refreshes which items are enabled, so the Burn item must follow its
        // disabled button.
        emit tools->aboutToShow();
        QVERIFY(!w.action("ActionBurn")->isEnabled()); // no disc loaded: its button is disabled too
        QCOMPARE(w.action("ActionMultiRebuild")->text(), QString("Multi rebuild"));

        struct Key {
            const char* action;
            QKeySequence key;
        };
        // contains is used, so an action may carry more shortcuts than the one checked.
        for (Key k : {Key{"ActionNewDatabase", QKeySequence(Qt::CTRL | Qt::Key_N)},
                      Key{"ActionOpenDatabase", QKeySequence(Qt::CTRL | Qt::Key_O)},
                      Key{"ActionQuit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
                      Key{"ActionHelp", QKeySequence(Qt::Key_F1)},
                      Key{"ActionPreferences", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
                      Key{"ActionFind", QKeySequence(Qt::CTRL | Qt::Key_F)}})
            QVERIFY2(w.action(k.action)->shortcuts().contains(k.key), k.action);
    }

    void shortcutsRunTheExistingHandlers() {
        Program p;
        TMForm& w = p.start();
        auto* pages = w.control<QTabWidget>("JvPageControl1");
        // Starting on tab 0 lets each shortcut prove that it brought the DB3 tab (index 1) to the
        // front.
        pages->setCurrentIndex(0);
        // Ctrl+N: the DB3 tab's "New" (its name question is cancelled here).
        int news = 0;
        connect(w.control<QPushButton>("SpeedButtonDb3New"), &QPushButton::clicked, [&news] { ++news; });
        // The prompter cancels the name question, so Ctrl+N runs the button's handler but creates
        // nothing.
        p.prompter.answerCancel();
        QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(news, 1);
        QCOMPARE(pages->currentIndex(), 1);
        // Drops any unused scripted answers before the next step.
        p.prompter.clear();

        // Ctrl+O: the database picker's dialog.
        QString asked;
        // Records which box asked and returns an empty path, as a cancelled dialog would.
        PathEdit::setDialogRunner([&asked](PathEdit& edit, const QString&) {
            asked = edit.objectName();
            return QString();
        });
        pages->setCurrentIndex(0);
        QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(asked, QString("JvFilenameEditDB3"));
        QCOMPARE(pages->currentIndex(), 1);

        // F1: the Info dialog; Ctrl+,: the preferences of the tab in front.
        QString shown;
        // The handler is set before the key press because the modal dialog blocks until it is
        // closed; it records the dialog's name and closes it.
        whenModal([&shown](QWidget* dlg) {
            shown = dlg->objectName();
            dlg->close();
        });
        QTest::keyClick(&w, Qt::Key_F1);
        QCOMPARE(shown, QString("InfoDlg"));
        // The main window must be active again, or the next shortcut would not reach it.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        bool mainPage = true;
        whenModal([&shown, &mainPage](QWidget* dlg) {
            shown = dlg->objectName();
            auto* pc = dlg->findChild<QTabWidget*>("PageControl1");
            // Records whether the main page of the preferences is shown; opened from the DB3 tab,
            // it is expected to be hidden.
            mainPage = pc->isTabVisible(pc->indexOf(dlg->findChild<QWidget*>("TabSheetMain")));
            QTest::mouseClick(dlg->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
        });
        QTest::keyClick(&w, Qt::Key_Comma, Qt::ControlModifier);
        // Retried because the dialog can open only after further events are processed.
        QTRY_COMPARE(shown, QString("PreferencesDlg"));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(!mainPage); // from the DB3 tab

        // Ctrl+Q closes the window.
        QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!w.isVisible());
        // No message was shown along the way, including none on quitting.
        QVERIFY(p.prompter.messages().empty());
    }

    void typedPathsAreMarkedAndEnterOpens() {
        Program p;
        TMForm& w = p.start();
        const std::string db = p.copyTemplate("typed.db3");
        auto* file = w.control<PathEdit>("JvFilenameEditDB3");
        // A path that does not exist is marked and not taken; nothing is asked or opened.
        p.type("JvFilenameEditDB3", p.dir.file("no such.db3"));
        QVERIFY(!file->isPathValid());
        // The first action in the line edit is the mark for a bad path, and it is visible now.
        QVERIFY(file->lineEdit()->actions().value(0)->isVisible());
        QVERIFY(!w.isDb3Open());
        QVERIFY(p.prompter.messages().empty());
        // A good one opens with Enter, and the mark goes.
        p.type("JvFilenameEditDB3", db);
        QVERIFY(file->isPathValid());
        QVERIFY(w.isDb3Open());
        QVERIFY(p.prompter.messages().empty());

        // The map disc's folder: Enter loads it.
        w.control<QTabWidget>("JvPageControl1")->setCurrentIndex(0);
        // Tab 0 is the map disc's tab; Enter in its folder box loads the disc into the tree.
        p.type("DirectoryEdit", ARDELON_MAPDISC_FIXTURES "/disc");
        QVERIFY(w.control<QTreeWidget>("TV")->topLevelItemCount() > 0);

        // An empty folder box on Load says so in the status bar, not in a box.
        w.control<PathEdit>("DirectoryEdit")->setText(QString());
        w.control<QPushButton>("ButtonLoad")->click();
        QVERIFY2(p.status().startsWith("No map disc chosen"), qPrintable(p.status()));
        w.control<PathEdit>("JvFilenameEditDB3")->setText(QString());
        w.control<QPushButton>("ButtonDB3Load")->click();
        QVERIFY2(p.status().startsWith("No database chosen"), qPrintable(p.status()));
        QVERIFY(p.prompter.messages().empty());
    }

    void fileDialogsStartInTheFolderUsedLast() {
        Program p;
        fs::create_directories(p.dir.file("dbs"));
        const std::string db = p.copyTemplate("dbs/last.db3");
        QStringList starts;
        // Every start folder the dialogs get is recorded; only the database box gets a path back,
        // the others see a cancel.
        PathEdit::setDialogRunner([&](PathEdit& edit, const QString& start) {
            starts << start;
            return edit.objectName() == "JvFilenameEditDB3" ? QString::fromStdString(db) : QString();
        });
        {
            TMForm& w = p.start();
            QVERIFY(w.control<PathEdit>("JvFilenameEditDB3")->browse());
            QVERIFY(w.isDb3Open());
            w.control<PathEdit>("JvFilenameEditDB3")->setText(QString());
            // Resetting the window ends the first run; the folder used there must carry over into
            // the next start through the settings.
            p.window.reset();
        }
        // The next run, with an empty box: the database dialog starts in "dbs", the
        // folder dialog of the disc (another kind of file) at home.
        TMForm& w = p.start();
        w.control<PathEdit>("JvFilenameEditDB3")->browse();
        w.control<PathEdit>("DirectoryEdit")->browse();
        // One dialog ran in the first run and two in the second, so starts[1] is the database
        // dialog of the second run and starts[2] the disc's.
        QCOMPARE(starts.size(), 3);
        // Compared as filesystem paths, element by element, rather than as text.
        QCOMPARE(fs::path(starts[1].toStdString()), fs::path(p.dir.file("dbs")));
        QCOMPARE(starts[2], QDir::homePath());
    }

    void recentFilesAndReopeningAtStart() {
        Program p;
        const std::string db = p.copyTemplate("recent.db3");
        const std::string disc = p.copyDisc("disc");
        {
            TMForm& w = p.start();
            // With fresh settings the menu holds only its disabled placeholder.
            QCOMPARE(p.recentItems().value(0)->isEnabled(), false); // "No recent files"
            p.type("JvFilenameEditDB3", db);
            QVERIFY(w.isDb3Open());
            p.type("DirectoryEdit", disc);
            QVERIFY(w.control<QTreeWidget>("TV")->topLevelItemCount() > 0);
            const QList<QAction*> items = p.recentItems();
            QCOMPARE(items.value(0)->objectName(), QString("RecentFile1"));
            // The disc was opened after the database, so it comes first.
            QVERIFY(items.value(0)->text().contains("disc")); // newest first
            QVERIFY(items.value(1)->text().contains("recent.db3"));
            QVERIFY(items.value(0)->isEnabled() && items.value(1)->isEnabled());
            p.window.reset();
        }
        // The next start opens both again, without a word.
        {
            TMForm& w = p.start();
            // Retried because reopening may run after start has already returned.
            QTRY_VERIFY(w.isDb3Open());
            QTRY_VERIFY(w.control<QTreeWidget>("TV")->topLevelItemCount() > 0);
            QVERIFY(p.prompter.messages().empty());
            p.window.reset();
        }
        // A database that went missing: the tab stays empty, one status line says why,
        // and its recent entry is greyed out. The disc still opens.
        fs::rename(db, p.dir.file("moved.db3"));
        {
            TMForm& w = p.start();
            QTRY_VERIFY(!p.status().isEmpty());
            QVERIFY2(p.status().contains("could not be opened again") && p.status().contains("recent.db3"),
                     qPrintable(p.status()));
            // The status message must be a single line.
            QVERIFY(!p.status().contains('\n'));
            QVERIFY(!w.isDb3Open());
            QVERIFY(w.control<QTreeWidget>("TV")->topLevelItemCount() > 0);
            QVERIFY(p.prompter.messages().empty());
            const QList<QAction*> items = p.recentItems();
            QVERIFY(items.value(0)->isEnabled());  // the disc
            QVERIFY(!items.value(1)->isEnabled()); // the database is gone
            // Open Recent opens the disc's tab and disc.
            w.control<QTabWidget>("JvPageControl1")->setCurrentIndex(1);
            items.value(0)->trigger();
            QCOMPARE(w.control<QTabWidget>("JvPageControl1")->currentIndex(), 0);
            p.window.reset();
        }
        // Switched off, the stored names are only shown.
        fs::rename(p.dir.file("moved.db3"), db);
        // With ReopenLast off, the next start fills in the stored path but loads nothing.
        p.settings->writeBool(keys::ReopenLast, false);
        TMForm& w = p.start();
        // Gives any deferred reopening a short chance to run, so the checks below would catch it.
        QTest::qWait(50);
        QVERIFY(!w.isDb3Open());
        QCOMPARE(w.control<QTreeWidget>("TV")->topLevelItemCount(), 0);
        QCOMPARE(w.control<PathEdit>("JvFilenameEditDB3")->text(), QString::fromStdString(db));
    }

    void categoryWithoutSearchPageSaysSoInItsTab() {
        Program p;
        const std::string disc = p.copyDisc("disc");
        // Removes the search page of category 110 from the copied disc only.
        fs::remove(disc + "tpd/POIDATA/ENG/SF_110.HTM");
        TMForm& w = p.start();
        p.type("DirectoryEdit", disc);
        auto* tree = w.control<QTreeWidget>("TV");
        // The match is exact, so the trailing space in the item text is needed; value(0) yields
        // null if no item is found.
        tree->setCurrentItem(tree->findItems("Fuel (110) ", Qt::MatchExactly | Qt::MatchRecursive).value(0));
        auto* sf = w.control<QPlainTextEdit>("MemoSF");
        QCOMPARE(sf->toPlainText(), QString());
        QCOMPARE(sf->placeholderText(), QString("No search page"));
        QVERIFY(!sf->toolTip().isEmpty()); // the reason
        QVERIFY(p.prompter.messages().empty());
    }

    void preferencesCancelStoresNothingApplyStoresAtOnce() {
        Program p;
        // The dialog gets its own Settings on the test's settings file; each check below reads the
        // file anew to see what was really written.
        p.settings = std::make_unique<Settings>(p.paths.settingsFile);
        TPreferencesDlg dlg(*p.settings, p.prompter, true);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // This dialog was built without a restarter, so Restart stays hidden.
        QVERIFY(!dlg.findChild<QPushButton*>("RestartBtn")->isVisible()); // no restarter given
        dlg.findChild<QComboBox*>("pEncGPX")->setCurrentIndex(0);
        QTest::mouseClick(dlg.findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        // A new Settings on the same file proves Cancel wrote nothing to disk.
        QVERIFY(!Settings(p.paths.settingsFile).has(keys::EncGpx));

        TPreferencesDlg again(*p.settings, p.prompter, true);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        int applied = 0;
        connect(&again, &TPreferencesDlg::applied, [&applied] { ++applied; });
        again.findChild<QComboBox*>("pEncGPX")->setCurrentIndex(0);
        QTest::keyClicks(again.findChild<QLineEdit*>("editCatalogueBaseUrl"), "https://poi.example/cat/");
        again.findChild<PathEdit*>("editAsc2IdxUrlPath")->setText("/opt/conv/asc2idxurl");
        QTest::mouseClick(again.findChild<QPushButton*>("ApplyBtn"), Qt::LeftButton);
        // Apply stores without closing the dialog and emits applied exactly once.
        QVERIFY(again.isVisible());
        QCOMPARE(applied, 1);
        {
            Settings file(p.paths.settingsFile);
            QCOMPARE(file.readInteger(keys::EncGpx, -1), 0LL);
            QCOMPARE(file.readString(keys::CatalogueBaseUrl), std::string("https://poi.example/cat/"));
            QCOMPARE(file.readString(keys::Asc2IdxUrlPath), std::string("/opt/conv/asc2idxurl"));
        }
        // What changes after Apply goes with Cancel; what was applied stays.
        again.findChild<QComboBox*>("pEncKML")->setCurrentIndex(2);
        // Escape cancels, like the Cancel button.
        QTest::keyClick(&again, Qt::Key_Escape);
        Settings file(p.paths.settingsFile);
        QCOMPARE(file.readInteger(keys::EncGpx, -1), 0LL);
        QCOMPARE(file.readInteger(keys::EncKml, -1), 0LL); // as applied, not the 2 chosen after
        QVERIFY(p.prompter.messages().empty());
    }

    void restartNowForALanguageChange() {
        Program p;
        TMForm& w = p.start();
        int restarts = 0;
        // The restarter only counts calls, so the test process is not restarted.
        w.setRestarter([&restarts] { ++restarts; });
        whenModal([](QWidget* dlg) {
            auto* restart = dlg->findChild<QPushButton*>("RestartBtn");
            QVERIFY(!restart->isVisible());
            // Choosing the second language is what makes Restart appear.
            QTest::mouseClick(dlg->findChild<QAbstractButton*>("RadioGroupLang_1"), Qt::LeftButton);
            QCOMPARE(dlg->findChild<QAbstractButton*>("RadioGroupLang_1")->text(), QString("Deutsch"));
            QVERIFY(restart->isVisible());
            QTest::mouseClick(restart, Qt::LeftButton);
        });
        // This opens the preferences modally; the handler above works the dialog.
        QTest::mouseClick(w.control<QWidget>("SpeedButtonPrefs"), Qt::LeftButton);
        QTRY_COMPARE(restarts, 1);
        // The language choice is on disk before the restart is asked for.
        QCOMPARE(Settings(p.paths.settingsFile).readInteger(keys::Language, -1), 1LL);
        QVERIFY(p.prompter.messages().empty()); // no "Please restart" box before restarting
    }

    void germanForQtsOwnTexts() {
        Program p;
        // This run gets the German catalogue of the build under its own folder.
        fs::create_directories(p.dir.file("locale/de/LC_MESSAGES"));
        fs::copy_file(std::string(ARDELON_BIN_DIR) + "/locale/de/LC_MESSAGES/default.mo",
                      p.dir.file("locale/de/LC_MESSAGES/default.mo"));
        // Selecting language 1 directly in the settings file, without going through the dialog.
        writeFileBytes(p.paths.settingsFile, "[Preferences]\nRadioGroupLang_ItemIndex=1\n");
        TMForm& w = p.start();
        QCOMPARE(w.menu("MenuFile")->title(), QString("&Datei"));
        QCOMPARE(w.action("ActionMultiRebuild")->text(), QString("Mehrfach neu erstellen"));
        // Qt's own German texts are checked only if Qt's translation file is installed; otherwise
        // the test warns and goes on.
        if (QFileInfo(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm").exists())
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Abbrechen"));
        else
            qWarning("qtbase_de.qm not installed (package qt6-translations-l10n)");
        // Back in English, Qt's texts are English again.
        p.window.reset();
        writeFileBytes(p.paths.settingsFile, "[Preferences]\nRadioGroupLang_ItemIndex=0\n");
        // A second start in English in the same process must drop the German translation of Qt's
        // texts again.
        p.start();
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
    }

    void restoredWindowFitsTheScreen() {
        Program p;
        // Stored at a scale factor of 2 on a wide screen: far larger than this one.
        writeFileBytes(p.paths.settingsFile, "[TMForm]\nNormPos=40,30,2354,1430\nShowCmd=1\n");
        TMForm& w = p.start();
        const QRect avail = w.screen()->availableGeometry();
        QVERIFY2(w.width() <= avail.width() && w.height() <= avail.height(),
                 qPrintable(QString("%1x%2 on %3x%4").arg(w.width()).arg(w.height()).arg(avail.width()).arg(avail.height())));
        // The whole window, position included, must lie inside the available area, not only its
        // size.
        QVERIFY2(avail.contains(QRect(w.pos(), w.size())),
                 qPrintable(QString("%1,%2 %3x%4 in %5,%6 %7x%8")
                            .arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())
                            .arg(avail.x()).arg(avail.y()).arg(avail.width()).arg(avail.height())));
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test; the moc include is
// needed because the Q_OBJECT class is in this file.
QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
