/*
 * Drives the map disc tab of the main window through its widgets, which it finds by object name.
 * The Program fixture extends ProgramWindow with lookups, a load step and a right-click helper.
 * Load points the directory edit at the fixture disc and presses Load. Each test starts the window
 * and loads the disc, then works on the category tree. It checks labels, edits, tab captions,
 * files written under the local save folder, and prompter messages. Tree items are found by their
 * exact caption, which ends in the number in brackets and a trailing space.
 */
#include "ProgramWindow.h"
#include "TestDir.h"
#include "app/ui/TMForm.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "common/ui/PathEdit.h"
#include "mapdisc/ui/MapDiscTabController.h"
#include "mapdisc/ui/TCatListTreeDlg.h"
#include "settings/AppContext.h"
#include "settings/Startup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

// The fixture folder comes from a build-time define; the trailing slash is part of the path the
// directory edit receives.
const QString kDisc = QStringLiteral(ARDELON_MAPDISC_FIXTURES "/disc/");

struct Program : ProgramWindow {
    // Dereferenced without a check, so this may only be called once start() has built the window
    // and its controller.
    MapDiscTabController& tab() const { return *window->findChild<MapDiscTabController*>(); }
    QTreeWidget* tree() const { return window->control<QTreeWidget>("TV"); }
    QString text(const char* name) const { return window->control<QLineEdit>(name)->text(); }
    // Finds the page by name and reads the caption at its index, so the check does not depend on
    // the order of the tabs.
    QString tabText(const char* page) const {
        auto* pc = window->control<QTabWidget>("PageControl");
        return pc->tabText(pc->indexOf(window->control<QWidget>(page)));
    }
    // Searches every level for an exact caption; value(0) yields null when nothing matches, so a
    // misspelt caption (for example one without the trailing space) gives null rather than an
    // out-of-range access.
    QTreeWidgetItem* item(const QString& text) const {
        const auto found = tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    // Must come before any tree check: until Load is pressed the tree is disabled and the page
    // control hidden.
    void load() {
        window->control<PathEdit>("DirectoryEdit")->setText(kDisc);
        QTest::mouseClick(window->control<QPushButton>("ButtonLoad"), Qt::LeftButton);
    }
    // Opens the tree's menu on an item as a right click would, then triggers an item.
    void menuCommand(QTreeWidgetItem* on, const char* actionName) {
        // The click selects the item under the cursor, which only works for an item that is shown;
        // the paste test expands the tree first for that reason.
        QTest::mouseClick(tree()->viewport(), Qt::RightButton, {}, tree()->visualItemRect(on).center());
        // Emitting aboutToShow runs the menu's enabling logic without opening a popup that would
        // block the test.
        emit window->menu("PopupMenuTree")->aboutToShow();
        QAction* a = window->action(actionName);
        // A failure here returns from this helper only; QTest still records it for the running
        // test.
        QVERIFY(a->isEnabled());
        a->trigger();
    }
};

} // namespace

class MapDiscTabTest : public QObject {
    Q_OBJECT
private slots:
    void loadsSelectsAndShowsDetail() {
        Program p;
        TMForm& w = p.start();
        // Before loading, the tree is disabled and the detail pages are hidden.
        QVERIFY(!w.control<QTreeWidget>("TV")->isEnabled());
        QVERIFY(w.control<QTabWidget>("PageControl")->isHidden());
        p.load();
        QCOMPARE(w.control<QLabel>("LabelVOL")->text(), QStringLiteral("6672"));
        QCOMPARE(w.control<QLabel>("LabelVER")->text(), QStringLiteral("EU_2012"));
        QCOMPARE(w.control<QLabel>("LabelArea")->text(), QStringLiteral("Europe West"));
        QCOMPARE(w.control<QComboBox>("ComboBoxLang")->currentText(), QStringLiteral("ENG"));
        QVERIFY(p.tree()->isEnabled());
        QVERIFY(!w.control<QTabWidget>("PageControl")->isHidden());
        // The fixture's categories are followed by a last node, "[Unlinked items]".
        QCOMPARE(p.tree()->topLevelItemCount(), 5);
        QCOMPARE(p.tree()->topLevelItem(4)->text(0), QStringLiteral("[Unlinked items]"));
        QCOMPARE(p.tree()->currentItem(), p.tree()->topLevelItem(0));
        // A file read from the disc itself has no "(local)" suffix; compare the overlay case in
        // the next test.
        QCOMPARE(p.tabText("TabSheet1"), QStringLiteral("ENG\\ENG.lsc"));
        QVERIFY(!p.tree()->topLevelItem(0)->icon(0).isNull());
        QCOMPARE(p.tree()->iconSize(), QSize(20, 23));

        p.tree()->setCurrentItem(p.item(QStringLiteral("Fuel (110) ")));
        QCOMPARE(p.text("EditCatName"), QStringLiteral("Fuel"));
        QCOMPARE(p.text("EditLIcon"), QStringLiteral("/ICONS/FUEL.png"));
        QCOMPARE(w.control<QLabel>("StaticTextIconSize")->text(), QStringLiteral("S015"));
        QCOMPARE(p.text("EditLMapScale"), QStringLiteral("2000"));
        // The detail memo begins with the group lines that mention 110, then the category's own
        // TPD-CAT line.
        QVERIFY(w.control<QPlainTextEdit>("MemoDetail")->toPlainText().startsWith(
            QStringLiteral("TPD-GRP 100 110 120 130 \nTPD-GRP 120 121 122 110  124 \nTPD-CAT 110 N Fuel")));
        QVERIFY(!w.control<QLabel>("ImageCat")->pixmap().isNull());
        QCOMPARE(p.tabText("TabSheetSF"), QStringLiteral("ENG\\SF_110.HTM"));
        QVERIFY(w.control<QPlainTextEdit>("MemoST")->toPlainText().contains(QStringLiteral("Search text 110")));

        // A group has no pages.
        p.tree()->setCurrentItem(p.item(QStringLiteral("Food (120) ")));
        // A group has no search form, so the caption falls back to the plain "SF".
        QCOMPARE(p.tabText("TabSheetSF"), QStringLiteral("SF"));
        QVERIFY(w.control<QPlainTextEdit>("MemoSF")->toPlainText().isEmpty());
        QVERIFY(p.prompter.texts("error").empty());

        // The other language.
        w.control<QComboBox>("ComboBoxLang")->setCurrentIndex(1);
        // Changing the language rebuilds the tree with that language's names.
        QCOMPARE(p.tree()->topLevelItem(0)->text(0), QStringLiteral("Reisen (100) "));
    }

    void pastesACopiedCategoryAndLinksFromSelection() {
        Program p;
        // An ENG.LSC placed in the local save folder before start is read instead of the disc's
        // copy, as the "(local)" caption shows. In this text, group 1 holds 5 and 7, group 5 holds
        // 10 and 12, and 20 and 30 belong to no group.
        fs::create_directories(p.paths.localSaveDir() + "/EU_2012/tpd/POIDATA/ENG");
        writeFileBytes(p.paths.localSaveDir() + "/EU_2012/tpd/POIDATA/ENG/ENG.LSC",
                       "CAR-BR 1 Top\nTPD-GRP 0 1 \nTPD-GRP 1 5 7 \nTPD-CAT 5 Y Five\nTPD-GRP 5 10 12 \n"
                       "TPD-CAT 10 N Ten\nTPD-CAT 12 N Twelve\nTPD-CAT 7 Y Seven\nTPD-GRP 7 \n"
                       "TPD-CAT 20 N Twenty\nTPD-CAT 30 N Thirty\n");
        TMForm& w = p.start();
        p.load();
        QCOMPARE(p.tabText("TabSheet1"), QStringLiteral("ENG\\ENG.lsc (local)"));
        // Expanding puts the nested items on screen so the right clicks land on them.
        p.tree()->expandAll();

        // Before anything is copied, pasting is off.
        QTest::mouseClick(p.tree()->viewport(), Qt::RightButton, {},
                          p.tree()->visualItemRect(p.item(QStringLiteral("Twelve (12) "))).center());
        emit w.menu("PopupMenuTree")->aboutToShow();
        // Pasting stays disabled while nothing has been copied.
        QVERIFY(!w.action("Pasteafterselected1")->isEnabled());
        QVERIFY(w.action("Unlink1")->isEnabled());
        // The main window attaches adding, rebuilding and the image; a category without
        // tables of its own has nothing to rebuild.
        QVERIFY(w.action("Addpoicategoryafterselectedpoi")->isEnabled());
        QVERIFY(!w.action("RebuildnewIDXURL1")->isEnabled());
        QVERIFY(w.control<QPushButton>("ButtonBurn")->isEnabled());

        // Twenty is pasted after Twelve, so it becomes Five's third child and group 5's line grows
        // from "10 12" to "10 12 20".
        p.menuCommand(p.item(QStringLiteral("Twenty (20) ")), "Copyselected1");
        p.menuCommand(p.item(QStringLiteral("Twelve (12) ")), "Pasteafterselected1");
        QTreeWidgetItem* five = p.item(QStringLiteral("Five (5) "));
        QCOMPARE(five->childCount(), 3);
        QCOMPARE(five->child(2)->text(0), QStringLiteral("Twenty (20) "));
        QCOMPARE(p.tree()->currentItem(), five->child(2));
        QCOMPARE(p.text("EditCatName"), QStringLiteral("Twenty"));
        // The raw text in Memo1 is rewritten along with the tree.
        QVERIFY(w.control<QPlainTextEdit>("Memo1")->toPlainText().contains(QStringLiteral("TPD-GRP 5 10 12 20 \n")));

        // Link from the selection dialog: a top-level choice keeps it open, a category closes it.
        bool checked = false;
        // The paste below blocks in the selection dialog's own event loop, so this zero-delay
        // timer runs inside that loop once the dialog is modal.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TCatListTreeDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QTreeWidget* t = dlg->treeView();
            t->setCurrentItem(t->topLevelItem(0));
            dlg->accept();
            // accept() with a top-level node chosen leaves the dialog open.
            QVERIFY(dlg->isVisible());
            t->setCurrentItem(t->findItems(QStringLiteral("Thirty (30) "), Qt::MatchExactly | Qt::MatchRecursive)
                                  .value(0));
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
            checked = true;
        });
        p.menuCommand(p.item(QStringLiteral("Ten (10) ")), "Pastebeforeselected2");
        // QVERIFY failures inside the lambda return only from the lambda; this flag proves that it
        // ran to the end.
        QVERIFY(checked);
        five = p.item(QStringLiteral("Five (5) "));
        // Pasting before Ten with Thirty chosen in the dialog makes Thirty the first child of
        // Five.
        QCOMPARE(five->child(0)->text(0), QStringLiteral("Thirty (30) "));
        QCOMPARE(p.tree()->currentItem(), five->child(0));

        // Unlink with a confirmation.
        p.prompter.answerYes();
        p.menuCommand(five->child(0), "Unlink1");
        // After Thirty is unlinked, Five is back to 10, 12 and 20.
        QCOMPARE(p.item(QStringLiteral("Five (5) "))->childCount(), 3);
        QCOMPARE(p.prompter.texts("information").back(), std::string("Unlink POI done."));
    }

    void savesRawTextAndPagesToTheOverlay() {
        Program p;
        TMForm& w = p.start();
        p.load();
        // Saves go to this language folder under the local save folder, not to the fixture disc.
        const std::string overlay = p.paths.localSaveDir() + "/EU_2012/tpd/POIDATA/ENG/";
        auto* memo = w.control<QPlainTextEdit>("Memo1");
        // Renames the CAR-BR 300 branch in the raw text; Save1 then writes the file and rebuilds
        // the tree from it.
        memo->setPlainText(memo->toPlainText().replace(QStringLiteral("CAR-BR 300 Leisure"),
                                                       QStringLiteral("CAR-BR 300 Free time")));
        w.action("Save1")->trigger();
        QCOMPARE(p.prompter.texts("error"), std::vector<std::string>());
        QCOMPARE(p.prompter.texts("information"), std::vector<std::string>{"Saved."});
        QCOMPARE(p.tree()->topLevelItem(2)->text(0), QStringLiteral("Free time (300) "));
        QCOMPARE(p.tabText("TabSheet1"), QStringLiteral("ENG\\ENG.lsc (local)"));
        // The overlay file is written with the upper-case name ENG.LSC.
        QVERIFY(readFileBytes(overlay + "ENG.LSC").find("CAR-BR 300 Free time\n") != std::string::npos);

        p.tree()->setCurrentItem(p.item(QStringLiteral("Museums (310) ")));
        w.control<QPlainTextEdit>("MemoSF")->setPlainText(QStringLiteral("<p>new form</p>"));
        // MenuItem1 saves the search-form memo of the selected category.
        w.action("MenuItem1")->trigger();
        // The file holds exactly the memo text, with no newline added.
        QCOMPARE(readFileBytes(overlay + "SF_310.HTM"), std::string("<p>new form</p>"));
        // The tree was rebuilt: the first node is selected again.
        QCOMPARE(p.tree()->currentItem(), p.tree()->topLevelItem(0));
        p.tree()->setCurrentItem(p.item(QStringLiteral("Museums (310) ")));
        // The search-form caption puts "(local)" directly after the file name, with no space.
        QCOMPARE(p.tabText("TabSheetSF"), QStringLiteral("ENG\\SF_310.HTM(local)"));
        QVERIFY(p.prompter.texts("error").empty());
    }
};

QTEST_MAIN(MapDiscTabTest)
#include "MapDiscTabTest.moc"
