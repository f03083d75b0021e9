/*
 * Drives the main window TMForm and its dialogs as a user would. Each test makes a Program (a
 * ProgramWindow whose stop closes before destroying), starts it, and checks captions, menus,
 * enabled states, keyboard routing and what the settings file holds after a close or destruction.
 * The preferences tests build TPreferencesDlg directly over the program's Settings. They check
 * defaults, what bad stored values become, which edits bring the restart message, and that
 * untouched floats keep their exact stored text. A modal dialog opened by a click is answered by a
 * whenModal callback registered before that click, and the last test loads a German catalogue to
 * check that the stored language shows at the next start.
 */
#include "ProgramWindow.h"
#include "TestDir.h"
#include "settings/AppContext.h"
#include "settings/SettingsKeys.h"
#include "common/ui/PathEdit.h"
#include "common/ui/RadioGroup.h"
#include "app/ui/TInfoDlg.h"
#include "app/ui/TMForm.h"
#include "app/ui/TPreferencesDlg.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "common/ui/FixedFont.h"
#include "common/ui/FormStorage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>

using namespace ardelon;

namespace {

// One program folder with its settings file, as a start of the program sees it.
struct Program : ProgramWindow {
    // Closing first runs the window's close path, which the tests expect to write the settings. On
    // a Program that was never started, this only resets.
    void stop() {
        if (window)
            window->close();
        window.reset();
    }
};

// Reads the "text" property so labels and buttons compare alike; an object without that property
// gives an empty string.
QString textOf(QObject* o) {
    return o->property("text").toString();
}

// The items of a menu as "name|caption", "-" for a separator and "name>" for a submenu.
QStringList walk(QMenu* menu) {
    QStringList out;
    // A submenu entry takes the submenu's objectName, not the action's, e.g. "menuSharepoi>Link
    // POI|cat - Copy/Paste"; walk does not descend into submenus.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << QStringLiteral("-");
        else if (a->menu())
            out << a->menu()->objectName() + QStringLiteral(">") + a->text();
        else
            out << a->objectName() + QStringLiteral("|") + a->text();
    }
    return out;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // A language loaded by an earlier test must not carry over into the English captions checked
    // here.
    void init() { Translator::instance().clear(); }

    void captionTabsAndControls() {
        Program p;
        TMForm& w = p.start();
        // ARDELON_VERSION must be a string literal, since it is joined to the caption by literal
        // concatenation.
        QCOMPARE(w.windowTitle(), QString("Ardelon (for RNS510 & MIB) v" ARDELON_VERSION " by Mervik"));
        auto* pages = w.control<QTabWidget>("JvPageControl1");
        QVERIFY(pages);
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->tabText(0), QString("Build in DVD POIs"));
        QCOMPARE(pages->tabText(1), QString("DB3 POIs"));
        // With no stored tab index, the DB3 tab is the one shown at start.
        QCOMPARE(pages->currentIndex(), 1);
        auto* db3Pages = w.control<QTabWidget>("PageControlDB3");
        QCOMPARE(db3Pages->tabText(0), QString("Category"));
        QCOMPARE(db3Pages->tabText(1), QString("POI list"));
        QCOMPARE(db3Pages->currentIndex(), 1);
        auto* detail = w.control<QTabWidget>("PageControl");
        QStringList detailTabs;
        for (int i = 0; i < detail->count(); ++i)
            detailTabs << detail->widget(i)->objectName() + "=" + detail->tabText(i);
        QCOMPARE(detailTabs,
                 QStringList({"TabSheet2=Detail", "TabSheet1=TabSheet1", "TabSheetSF=SF", "TabSheetST=ST"}));
        QVERIFY(!detail->isVisible()); // until a language is loaded

        // Every control with its caption; operations of later work start disabled.
        struct Control {
            const char* name;
            const char* text;
            bool enabled;
        };
        // Each control with its caption and whether it starts enabled. "&&" is how a literal
        // ampersand appears in a button's text property.
        for (Control c : {Control{"ButtonLoad", "Load", true},
                          Control{"ButtonBurn", "Create ISO && Burn DVD", false},
                          Control{"ButtonMR", "Multi rebuild", false},
                          Control{"SpeedButtonPrefs", "Preferences", true},
                          Control{"SpeedButton1", "Info", true},
                          Control{"SpeedButtonDb3New", "New", true},
                          Control{"ButtonDB3Load", "Reload", true},
                          Control{"JvArrowButtonDb3Tools", "Tools", false},
                          Control{"SpeedButtonPrefdb3", "Preferences", true},
                          Control{"SpeedButton2", "Info", true},
                          Control{"CheckBoxMapRefr", "Locate on click only", true},
                          Control{"LabelVOLCaption", "Volume:", true},
                          Control{"LabelDBVerCaption", "DB version:", true},
                          Control{"LabelAreaCaption", "Area:", true},
                          Control{"LabelVERCaption", "Version:", true},
                          Control{"LabelDBIDCaption", "DB ID:", true},
                          Control{"LabelDBCREATEDCaption", "Created:", true},
                          Control{"LabelDBCORECaption", "Core ver.:", true},
                          Control{"LabelDBPOICaption", "POI ver.:", true},
                          Control{"LabelDB3POIRecCountCaption", "Total rec. count:", true},
                          Control{"LabelZoomCaption", "Zoom level:", true}}) {
            auto* widget = w.control<QWidget>(c.name);
            // QVERIFY2 names the missing control and stops the test before textOf would use a null
            // pointer.
            QVERIFY2(widget, c.name);
            QCOMPARE(textOf(widget), QString(c.text));
            QVERIFY2(widget->isEnabled() == c.enabled, c.name);
        }
        // These controls only have to exist under these names.
        for (const char* name : {"DirectoryEdit",
                                 "ComboBoxLang",
                                 "TV",
                                 "JvFilenameEditDB3",
                                 "ComboBoxLangDB3",
                                 "ComboBoxDB3ImageSet",
                                 "JvDBTreeViewDB3",
                                 "JvDBGridPOI",
                                 "JvInspector1",
                                 "JvInspectorPoiDetail",
                                 "DBText1",
                                 "ImageDB3Cat",
                                 "LabelVOL",
                                 "LabelDBVer",
                                 "LabelArea",
                                 "LabelVER",
                                 "LabelDBID",
                                 "LabelDBCREATED",
                                 "LabelDBCORE",
                                 "LabelDBPOI",
                                 "LabelDB3POIRecCount",
                                 "Memo1",
                                 "MemoSF",
                                 "MemoST",
                                 "MemoDetail",
                                 "EditLIcon",
                                 "StaticTextIconSize",
                                 "RxSpinEditCatID",
                                 "EditCatName",
                                 "CheckBoxGcat",
                                 "EditLSA",
                                 "EditLIA",
                                 "EditLSEA",
                                 "EditLUrl",
                                 "EditLMapScale",
                                 "ImageCat",
                                 "Labellocimg"})
            QVERIFY2(w.control<QWidget>(name), name);
        // The map-disc tree starts disabled, while the DB3 file chooser can be used at once.
        QVERIFY(!w.control<QWidget>("TV")->isEnabled());
        QVERIFY(w.control<QWidget>("JvFilenameEditDB3")->isEnabled());

        auto* tools = w.control<QToolButton>("JvArrowButtonDb3Tools");
        // The tools button drops down the same menu object found by name, on a plain click.
        QCOMPARE(tools->menu(), w.menu("PopupMenuDB3Tools"));
        QCOMPARE(tools->popupMode(), QToolButton::InstantPopup);
        auto* search = w.control<QLineEdit>("JvEdit1");
        QCOMPARE(search->placeholderText(), QString("Enter search text..."));
        QCOMPARE(search->toolTip(), QString("For search inside name start with %"));
        auto* zoom = w.control<QDoubleSpinBox>("JvSpinEditZoom");
        QCOMPARE(zoom->minimum(), 3.0);
        QCOMPARE(zoom->maximum(), 18.0);
        QCOMPARE(zoom->value(), 10.0);
        QVERIFY(!w.control<QProgressBar>("GaugeProgress")->isVisible());
        auto* browser = w.control<QWidget>("WebBrowser");
        QVERIFY(qobject_cast<QVBoxLayout*>(browser->layout()));
        auto* grid = w.control<QTableView>("JvDBGridPOI");
        QStringList headers;
        // Column captions come from the grid model's horizontal header.
        for (int i = 0; i < grid->model()->columnCount(); ++i)
            headers << grid->model()->headerData(i, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"Name", "Latitude", "Longitude"}));
        auto* dir = w.control<PathEdit>("DirectoryEdit");
        QCOMPARE(dir->text(), QString()); // designed empty: the dialog starts in the home folder
        QVERIFY(!dir->lineEdit()->isReadOnly()); // a path can be typed or pasted
        auto* db3File = w.control<PathEdit>("JvFilenameEditDB3");
        QCOMPARE(db3File->filters(), QStringList({"SQLlite files (*.db3)"}));
        // Start-up in a fresh folder prompted nothing.
        QVERIFY(p.prompter.messages().empty());
    }

    void everyMenuItemAndSeparator() {
        Program p;
        TMForm& w = p.start();
        // The whole context menu of the tree, separators included, in the form walk produces.
        QCOMPARE(
            walk(w.menu("PopupMenuTree")),
            QStringList({"AddPOIgroupcategory1>Add POI/group category", "-",
                         "menuSharepoi>Link POI|cat - Copy/Paste", "menuLinkpoi>Link POI|cat from selection",
                         "-", "Unlink1|Unlink", "Unlinkalloccurency1|Unlink all occurrences", "Delete1|Delete",
                         "-", "RebuildnewIDXURL1|Rebuild new IDX/URL"}));
        QCOMPARE(walk(w.menu("AddPOIgroupcategory1")),
                 QStringList({"Addpoicategoryafterselectedpoi|- after selected poi",
                              "Addpoicategorybeforeselectedpoi|- before selected poi",
                              "as1stchild1|- as 1st child of selected group"}));
        QCOMPARE(walk(w.menu("menuSharepoi")),
                 QStringList({"Copyselected1|Copy selected", "-", "Pasteafterselected1|Paste after selected",
                              "Pastebeforeselected1|Paste before selected",
                              "Pasteas1stchildofselectedgroup1|Paste as 1st child of selected group"}));
        QCOMPARE(
            walk(w.menu("menuLinkpoi")),
            QStringList({"Pasteafterselected2|- after selected", "Pastebeforeselected2|- before selected",
                         "as1stchildofselectedgroup1|- as 1st child of selected group"}));
        QCOMPARE(walk(w.menu("PopupMenuDB3Tree")),
                 QStringList({"Addcategory1>Add category", "Editcategory1|Edit category",
                              "Deletecategory1|Delete category", "-", "AddPOIs1|Add POIs", "-",
                              "DeletePOIs1|Delete POIs", "-", "ExtractPOIs1|Extract POIs"}));
        QCOMPARE(walk(w.menu("Addcategory1")),
                 QStringList({"tocurrenttreelevel1|- as sibling", "aschild1|- as child"}));
        QCOMPARE(walk(w.menu("PopupMenuDB3Tools")),
                 QStringList({"Icons1|Icons...", "Batchpoirebuild1|Batch POI rebuild...", "-",
                              "ransfercustomdbtoSDcard1|Transfer current DB to SD card", "-",
                              "VacuuncurrentDB1|Vacuum current DB"}));
        QCOMPARE(walk(w.menu("PopupMenuPOIlist")),
                 QStringList({"Delete2|Delete POI", "-", "Showallonmap1|Show all on map",
                              "Showselectedonmap1|Show selected on map"}));
        // Each memo's context menu holds a single action.
        for (const char* memoMenu : {"PopupMenuMemo1", "PopupMenuMemoSF", "PopupMenuMemoST"})
            QCOMPARE(w.menu(memoMenu)->actions().size(), 1);
        QCOMPARE(w.action("Save1")->text(), QString("Save"));
        QVERIFY(w.action("MenuItem1") && w.action("MenuItem2"));

        // Nothing pretends to work: every command waits for its subsystem.
        for (QAction* a : w.findChildren<QAction*>())
            if (!a->menu() && !a->isSeparator() && !a->objectName().isEmpty() &&
                a->parent()->inherits("QMenu"))
                QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        // Delete2 carries the platform's Delete key sequence, which the keyboard test relies on.
        QCOMPARE(w.action("Delete2")->shortcut(), QKeySequence(QKeySequence::Delete));
        // A submenu's name finds the submenu and its action.
        QCOMPARE(w.action("menuSharepoi"), w.menu("menuSharepoi")->menuAction());
    }

    void db3ConnectionStateDrivesTools() {
        Program p;
        TMForm& w = p.start();
        auto* tools = w.control<QToolButton>("JvArrowButtonDb3Tools");
        QVERIFY(!tools->isEnabled());
        // The tools button follows setDb3Open in both directions.
        w.setDb3Open(true);
        QVERIFY(tools->isEnabled());
        QVERIFY(w.isDb3Open());
        w.setDb3Open(false);
        QVERIFY(!tools->isEnabled());
    }

    void keyboard() {
        Program p;
        TMForm& w = p.start();
        // Activated again and checked here: start only warns when activation fails, and key clicks
        // go to whatever widget has focus.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // F5 reloads on the DB3 tab and loads on the map-disc tab, once their buttons work.
        int reloads = 0, loads = 0;
        auto* reload = w.control<QPushButton>("ButtonDB3Load");
        auto* load = w.control<QPushButton>("ButtonLoad");
        // The counters only see real clicks; a disabled button emits no clicked signal.
        connect(reload, &QPushButton::clicked, [&reloads] { ++reloads; });
        connect(load, &QPushButton::clicked, [&loads] { ++loads; });
        // F5 is sent to the focus widget, but which button it presses depends on the top tab
        // shown.
        w.control<QWidget>("JvDBGridPOI")->setFocus();
        // Disabled first, to show that F5 does not press a disabled button.
        reload->setEnabled(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCOMPARE(reloads, 0); // disabled: nothing happens
        reload->setEnabled(true);
        load->setEnabled(true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCOMPARE(reloads, 1);
        QCOMPARE(loads, 0);
        // On the map-disc tab, F5 presses Load instead of Reload.
        w.control<QTabWidget>("JvPageControl1")->setCurrentIndex(0);
        w.control<QWidget>("SpeedButtonPrefs")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCOMPARE(loads, 1);
        QCOMPARE(reloads, 1);

        // Ctrl+F goes to the search box from anywhere, once searching works.
        auto* search = w.control<QLineEdit>("JvEdit1");
        search->setEnabled(true);
        // Ctrl+F from a widget on the other tab switches both tab widgets to the POI list and
        // focuses the search box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(w.control<QTabWidget>("JvPageControl1")->currentIndex(), 1);
        QCOMPARE(w.control<QTabWidget>("PageControlDB3")->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), search);

        // Delete in the POI list triggers "Delete POI".
        int deletes = 0;
        QAction* del = w.action("Delete2");
        // Enabled by hand, since every menu action starts disabled.
        del->setEnabled(true);
        connect(del, &QAction::triggered, [&deletes] { ++deletes; });
        w.control<QWidget>("JvDBGridPOI")->setFocus();
        // Delete with the grid focused reaches the action through its shortcut.
        QTest::keyClick(w.control<QWidget>("JvDBGridPOI"), Qt::Key_Delete);
        QCOMPARE(deletes, 1);
        QTest::keyClick(search, Qt::Key_Delete); // in the search box Delete edits text
        QCOMPARE(deletes, 1);
    }

    void storedPropertiesSurviveARestart() {
        Program p;
        // A map-disc language chosen in an earlier run, while no disc is loaded in this one.
        writeFileBytes(p.paths.settingsFile, "[TMForm]\nComboBoxLang_ItemIndex=2\n");
        {
            TMForm& w = p.start();
            // Keys the file lacks keep their designed values: tab 1, zoom 10, splitter first pane
            // 265.
            QCOMPARE(w.control<QTabWidget>("JvPageControl1")->currentIndex(), 1);
            QCOMPARE(w.control<QDoubleSpinBox>("JvSpinEditZoom")->value(), 10.0);
            QCOMPARE(w.findChild<QSplitter*>("SplitterMapDisc")->sizes().value(0), 265);
            w.control<PathEdit>("DirectoryEdit")->setText("/media/cdrom");
            w.control<PathEdit>("JvFilenameEditDB3")->setText("/home/me/custom poi.db3");
            w.control<QTabWidget>("JvPageControl1")->setCurrentIndex(0);
            w.control<QTabWidget>("PageControlDB3")->setCurrentIndex(0);
            w.control<QDoubleSpinBox>("JvSpinEditZoom")->setValue(14);
            auto* split = w.findChild<QSplitter*>("SplitterMapDisc");
            QList<int> sizes = split->sizes();
            // The map-disc splitter's first pane is set to 300 with the total kept, and it is
            // stored as TV_Width.
            split->setSizes({300, sizes[0] + sizes[1] - 300});
            // stop closes the window, which writes every stored value.
            p.stop();
        }
        Settings file(p.paths.settingsFile);
        QCOMPARE(file.readString("TMForm\\TV_Width"), std::string("300"));
        QCOMPARE(file.readString("TMForm\\DirectoryEdit_Text"), std::string("/media/cdrom"));
        QCOMPARE(file.readString("TMForm\\JvFilenameEditDB3_Text"), std::string("/home/me/custom poi.db3"));
        QCOMPARE(file.readString("TMForm\\JvPageControl1_TabIndex"), std::string("0"));
        QCOMPARE(file.readString("TMForm\\PageControlDB3_TabIndex"), std::string("0"));
        // The zoom of 14, as 20-character float text.
        QCOMPARE(file.readString("TMForm\\JvSpinEditZoom_Value"), std::string("00000000000000E00240"));
        QCOMPARE(file.readString("TMForm\\ComboBoxLang_ItemIndex"), std::string("2")); // kept, not -1
        // Unlike the test dialog, the main window also stores its show state.
        QCOMPARE(file.readString("TMForm\\ShowCmd"), std::string("1"));
        QVERIFY(file.has("TMForm\\NormPos"));

        // Choosing the (missing) DB3 file above, in the active window, tried to open it.
        p.prompter.clear();
        // start makes a new Settings from the file, so the values below come from disk, not from
        // memory.
        TMForm& w = p.start();
        QCOMPARE(w.control<PathEdit>("DirectoryEdit")->text(), QString("/media/cdrom"));
        QCOMPARE(w.control<PathEdit>("JvFilenameEditDB3")->text(), QString("/home/me/custom poi.db3"));
        QCOMPARE(w.control<QTabWidget>("JvPageControl1")->currentIndex(), 0);
        QCOMPARE(w.control<QTabWidget>("PageControlDB3")->currentIndex(), 0);
        QCOMPARE(w.control<QDoubleSpinBox>("JvSpinEditZoom")->value(), 14.0);
        QCOMPARE(w.findChild<QSplitter*>("SplitterMapDisc")->sizes().value(0), 300);
        QVERIFY(!w.isDb3Open()); // a stored file name opens nothing
        QVERIFY(p.prompter.messages().empty());

        // Destroyed without closing (and a window that was never shown) still saves.
        w.control<QDoubleSpinBox>("JvSpinEditZoom")->setValue(5);
        // Reset without a close: destruction alone writes the zoom of 5, which reads back as a
        // long double.
        p.window.reset();
        QCOMPARE(Settings(p.paths.settingsFile).readFloat("TMForm\\JvSpinEditZoom_Value", 0), 5.0L);
    }

    void nonNumericIntegerIsReportedAndTheWindowStaysUsable() {
        Program p;
        writeFileBytes(p.paths.settingsFile,
                       "[TMForm]\nJvPageControl1_TabIndex=DB3\nJvSpinEditZoom_Value=00000000000000C00140\n");
        // The tab index text "DB3" is no number. The zoom text is expected to restore a zoom of 6.
        TMForm& w = p.start();
        auto errors = p.prompter.texts("error");
        QCOMPARE(errors.size(), size_t(1));
        QVERIFY2(errors[0].find("TMForm\\JvPageControl1_TabIndex") != std::string::npos, errors[0].c_str());
        QCOMPARE(w.control<QTabWidget>("JvPageControl1")->currentIndex(), 1); // designed value
        QCOMPARE(w.control<QDoubleSpinBox>("JvSpinEditZoom")->value(), 6.0);  // the others were restored

        // Still usable: the preferences open and close.
        bool opened = false;
        // Registered before the click, because the click opens the dialog modally and only returns
        // once it is closed. The poll timer answers the dialog from inside the dialog's event
        // loop.
        whenModal([&opened](QWidget* dlg) {
            opened = dlg->objectName() == "PreferencesDlg";
            QTest::mouseClick(dlg->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        });
        QTest::mouseClick(w.control<QToolButton>("SpeedButtonPrefs"), Qt::LeftButton);
        QVERIFY(opened);
        // Closing writes good values over the bad one.
        p.stop();
        // The value shown, tab 1, replaces the bad text when the window closes.
        QCOMPARE(Settings(p.paths.settingsFile).readString("TMForm\\JvPageControl1_TabIndex"),
                 std::string("1"));
    }

    void preferencesPagesAndDefaults() {
        Program p;
        p.start();
        // fromDb3 true passes false as the third argument, which hides the Main page.
        for (bool fromDb3 : {false, true}) {
            TPreferencesDlg dlg(*p.settings, p.prompter, !fromDb3);
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            QCOMPARE(dlg.windowTitle(), QString("Preferences"));
            auto* pages = dlg.findChild<QTabWidget*>("PageControl1");
            QStringList visible;
            for (int i = 0; i < pages->count(); ++i)
                if (pages->isTabVisible(i))
                    visible << pages->tabText(i);
            if (fromDb3)
                QCOMPARE(visible, QStringList({"Program", "POI data encoding", "Options"}));
            else
                QCOMPARE(visible, QStringList({"Main", "Program", "POI data encoding", "Options"}));
            // Options is the page shown first in both variants.
            QCOMPARE(pages->currentWidget()->objectName(), QString("TabSheetOptions"));
            // With SetFixedSize, the dialog keeps its layout's size.
            QCOMPARE(dlg.layout()->sizeConstraint(), QLayout::SetFixedSize);

            struct List {
                const char* name;
                int index;
            };
            // Each encoding list has six entries, with defaults at entries 3, 3, 0 and 5.
            for (List l :
                 {List{"pEncASC", 3}, List{"pEncGPX", 3}, List{"pEncKML", 0}, List{"pEncIDXURL", 5}}) {
                auto* box = dlg.findChild<QComboBox*>(l.name);
                QCOMPARE(box->count(), 6);
                QCOMPARE(box->itemText(0), QString("UTF8"));
                QCOMPARE(box->itemText(3), QString("Default"));
                QCOMPARE(box->currentIndex(), l.index);
            }
            QCOMPARE(dlg.findChild<QDoubleSpinBox*>("pStartID")->value(), 9000.0);
            QCOMPARE(dlg.findChild<QDoubleSpinBox*>("JvSpinEditDuplRange")->value(), 1.0);
            // System proxy is on by default, which disables the server and port boxes.
            QVERIFY(dlg.findChild<QCheckBox*>("cbProxySystem")->isChecked());
            QVERIFY(!dlg.findChild<QLineEdit*>("editProxyServer")->isEnabled());
            QVERIFY(!dlg.findChild<QLineEdit*>("editProxyPort")->isEnabled());
            QCOMPARE(dlg.findChild<QLineEdit*>("editProxyPort")->text(), QString());
            QCOMPARE(dlg.findChild<QLineEdit*>("editProxyServer")->toolTip(),
                     QString("Leave empty to disable"));
            auto* lang = dlg.findChild<RadioGroup*>("RadioGroupLang");
            QCOMPARE(lang->title(), QString("Language"));
            // Eleven languages with the first selected; the buttons are named RadioGroupLang_ plus
            // their index.
            QCOMPARE(lang->count(), 11);
            QCOMPARE(lang->itemIndex(), 0);
            QCOMPARE(lang->findChild<QAbstractButton*>("RadioGroupLang_1")->text(), QString("Deutsch"));
            QCOMPARE(lang->findChild<QAbstractButton*>("RadioGroupLang_10")->text(), QString("*中文"));
            QVERIFY(dlg.findChild<QCheckBox*>("cbEnable39")->isChecked());
            QVERIFY(!dlg.findChild<QCheckBox*>("cbCatStore")->isChecked());
            QVERIFY(!dlg.findChild<QCheckBox*>("cbDuplBatch")->isChecked());
            // The ANSI code page is held as item data, with windows-1252 as default.
            QCOMPARE(dlg.findChild<QComboBox*>("AnsiCodePage")->currentData().toString(),
                     QString("windows-1252"));
            auto* ok = dlg.findChild<QPushButton*>("OKBtn");
            QVERIFY(ok->isDefault());
            // Each variant is left with Escape before the next round.
            QTest::keyClick(&dlg, Qt::Key_Escape);
            QVERIFY(!dlg.isVisible());
        }
        // Escape is Cancel: nothing was stored.
        QVERIFY(!p.settings->has(keys::Enable39));
        // Closed once with OK: 39x39 icons are now on for the readers too.
        {
            TPreferencesDlg dlg(*p.settings, p.prompter, true);
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            // OK with nothing changed still stores the defaults shown, so Enable39 reads back
            // true.
            QTest::mouseClick(dlg.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        }
        QVERIFY(p.settings->readBool(keys::Enable39, false));
        QVERIFY(p.prompter.messages().empty());
    }

    // Each row gives the control to change, whether the dialog is left with OK, and whether the
    // restart message must appear.
    void restartMessageOnlyForProxyAndLanguage_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("message");
        QTest::newRow("nothing") << "" << true << false;
        QTest::newRow("encoding") << "encoding" << true << false;
        QTest::newRow("radius") << "radius" << true << false;
        QTest::newRow("language") << "language" << true << true;
        // A language picked and then cancelled gives no message.
        QTest::newRow("language, Escape") << "language" << false << false;
        QTest::newRow("system proxy") << "system" << true << true;
        QTest::newRow("server") << "server" << true << true;
        QTest::newRow("port") << "port" << true << true;
    }

    void restartMessageOnlyForProxyAndLanguage() {
        QFETCH(QString, edit);
        QFETCH(bool, ok);
        QFETCH(bool, message);
        Program p;
        // Settings are made without starting the program: no main window, only the dialog over the
        // file.
        p.settings = std::make_unique<Settings>(p.paths.settingsFile);
        p.settings->writeBool(keys::ProxySystem, false); // the manual proxy boxes can be typed in
        TPreferencesDlg dlg(*p.settings, p.prompter, true);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        if (edit == "encoding")
            dlg.findChild<QComboBox*>("pEncGPX")->setCurrentIndex(0);
        else if (edit == "radius")
            dlg.findChild<QDoubleSpinBox*>("JvSpinEditDuplRange")->setValue(5);
        else if (edit == "language")
            QTest::mouseClick(dlg.findChild<QAbstractButton*>("RadioGroupLang_1"), Qt::LeftButton);
        else if (edit == "system")
            QTest::keyClick(dlg.findChild<QCheckBox*>("cbProxySystem"), Qt::Key_Space);
        else if (edit == "server")
            QTest::keyClicks(dlg.findChild<QLineEdit*>("editProxyServer"), "proxy.lan");
        else if (edit == "port")
            QTest::keyClicks(dlg.findChild<QLineEdit*>("editProxyPort"), "3128");
        if (ok)
            QTest::mouseClick(dlg.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        else
            QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        auto infos = p.prompter.texts("information");
        // The message appears at most once for each dialog.
        QCOMPARE(infos.size(), size_t(message ? 1 : 0));
        if (message)
            QCOMPARE(infos[0], std::string("Please restart application."));
        // OK stores the values, Escape (Cancel) nothing.
        Settings file(p.paths.settingsFile);
        if (edit == "encoding")
            QCOMPARE(file.readInteger(keys::EncGpx, -1), 0LL);
        if (edit == "language")
            QCOMPARE(file.readInteger(keys::Language, -1), ok ? 1LL : -1LL);
        if (edit == "port")
            QCOMPARE(file.readString(keys::ProxyPort), std::string("3128"));
    }

    void preferencesRoundTripAndStoredFormats() {
        Program p;
        p.settings = std::make_unique<Settings>(p.paths.settingsFile);
        {
            TPreferencesDlg dlg(*p.settings, p.prompter, true);
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            // Changes on every kind of control, confirmed with OK below.
            dlg.findChild<QDoubleSpinBox*>("pStartID")->setValue(12000);
            dlg.findChild<QDoubleSpinBox*>("JvSpinEditDuplRange")->setValue(2.5);
            QTest::keyClick(dlg.findChild<QCheckBox*>("cbProxySystem"), Qt::Key_Space);
            QVERIFY(dlg.findChild<QLineEdit*>("editProxyPort")->isEnabled()); // re-applied on click
            QTest::keyClicks(dlg.findChild<QLineEdit*>("editProxyServer"), "proxy.lan");
            auto* port = dlg.findChild<QLineEdit*>("editProxyPort");
            QTest::keyClicks(port, "8x0:8-0"); // digits only
            QCOMPARE(port->text(), QString("8080"));
            QTest::keyClicks(port, "0"); // 80800 is no port
            QCOMPARE(port->text(), QString("8080"));
            auto* ansi = dlg.findChild<QComboBox*>("AnsiCodePage");
            // Selected by item data; the name is stored as text.
            ansi->setCurrentIndex(ansi->findData("windows-1250"));
            dlg.findChild<QComboBox*>("pEncKML")->setCurrentIndex(2);
            QTest::mouseClick(dlg.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        }
        Settings file(p.paths.settingsFile);
        // Floats are stored as encodeFloat80 text. The untouched EncAsc default 3, Enable39 TRUE
        // and Language 0 are written too.
        QCOMPARE(file.readString(keys::StartId), encodeFloat80(12000));
        QCOMPARE(file.readString(keys::DuplRange), encodeFloat80(2.5));
        QCOMPARE(file.readString(keys::ProxySystem), std::string("FALSE"));
        QCOMPARE(file.readString(keys::ProxyServer), std::string("proxy.lan"));
        QCOMPARE(file.readString(keys::ProxyPort), std::string("8080"));
        QCOMPARE(file.readString(keys::EncKml), std::string("2"));
        QCOMPARE(file.readString(keys::EncAsc), std::string("3"));
        QCOMPARE(file.readString(keys::AnsiCodePage), std::string("windows-1250"));
        QCOMPARE(file.readString(keys::Enable39), std::string("TRUE"));
        QCOMPARE(file.readString(keys::Language), std::string("0"));

        // From the DB3 tab: the hidden page's values are shown nowhere and stay stored.
        TPreferencesDlg dlg(*p.settings, p.prompter, false);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The values from the first round are shown again, including those on pages this variant
        // hides.
        QCOMPARE(dlg.findChild<QDoubleSpinBox*>("JvSpinEditDuplRange")->value(), 2.5);
        QCOMPARE(dlg.findChild<QLineEdit*>("editProxyPort")->text(), QString("8080"));
        QVERIFY(dlg.findChild<QLineEdit*>("editProxyServer")->isEnabled());
        QCOMPARE(dlg.findChild<QComboBox*>("pEncKML")->currentIndex(), 2);
        QTest::mouseClick(dlg.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        // OK from the DB3 variant leaves the start id on the hidden page at 12000.
        QCOMPARE(Settings(p.paths.settingsFile).readFloat(keys::StartId, 0), 12000.0L);
        // The proxy changed in the first round only.
        QCOMPARE(p.prompter.texts("information"), std::vector<std::string>{"Please restart application."});
        QVERIFY(p.prompter.texts("error").empty());
    }

    void preferencesAfterRestoreFixesAndBadValues() {
        Program p;
        // Each line tests one repair; of these, the tests expect an error only for the non-numeric
        // ItemIndex.
        writeFileBytes(p.paths.settingsFile, "[Preferences]\n"
                                             "pStartID_Value=1234\n"     // too short for a float
                                             "pEncASC_ItemIndex=9\n"     // outside the list
                                             "pEncGPX_ItemIndex=first\n" // no number
                                             "editProxyPort_Value=0\n"
                                             "JvSpinEditDuplRange_Value=0000000000000080FF3F\n"
                                             "AnsiCodePage=CP1125\n");
        p.settings = std::make_unique<Settings>(p.paths.settingsFile);
        TPreferencesDlg dlg(*p.settings, p.prompter, true);
        // The dialog restores in its constructor, so the error is there before it is shown.
        auto errors = p.prompter.texts("error");
        QCOMPARE(errors.size(), size_t(1));
        QVERIFY(errors[0].find("Preferences\\pEncGPX_ItemIndex") != std::string::npos);
        // The short float and the out-of-list index fall back to the defaults 9000 and 3 without
        // an error. The non-numeric GPX index also falls back to 3, but with the one error.
        QCOMPARE(dlg.findChild<QDoubleSpinBox*>("pStartID")->value(), 9000.0);
        QCOMPARE(dlg.findChild<QComboBox*>("pEncASC")->currentIndex(), 3);
        QCOMPARE(dlg.findChild<QComboBox*>("pEncGPX")->currentIndex(), 3);
        // A stored port of 0 shows as an empty box.
        QCOMPARE(dlg.findChild<QLineEdit*>("editProxyPort")->text(), QString());
        QCOMPARE(dlg.findChild<QDoubleSpinBox*>("JvSpinEditDuplRange")->value(), 1.0);
        // CP1125 is one of the listed code pages, so it stays selected.
        QCOMPARE(dlg.findChild<QComboBox*>("AnsiCodePage")->currentData().toString(), QString("CP1125"));
        // Repairs made while restoring do not count as changes by the user.
        QVERIFY(!dlg.changed());

        // A start id of 0 becomes 9000 too.
        p.settings->writeFloat(keys::StartId, 0);
        TPreferencesDlg again(*p.settings, p.prompter, true);
        // A fresh dialog restores from the changed settings.
        QCOMPARE(again.findChild<QDoubleSpinBox*>("pStartID")->value(), 9000.0);
    }

    void untouchedFloatsKeepEveryBit() {
        Program p;
        // Values the boxes show rounded (12345.678 appears as 12346), while the file must keep the
        // full value.
        const std::string startId = encodeFloat80(12345.678L), range = encodeFloat80(1.234L);
        writeFileBytes(p.paths.settingsFile, "[Preferences]\npStartID_Value=" + startId +
                                                 "\nJvSpinEditDuplRange_Value=" + range +
                                                 "\nAnsiCodePage=NO-SUCH-CODEPAGE\n");
        p.settings = std::make_unique<Settings>(p.paths.settingsFile);
        // Closed with OK and closed with Escape: nothing the user did not touch changes.
        for (bool ok : {true, false}) {
            TPreferencesDlg dlg(*p.settings, p.prompter, true);
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            QCOMPARE(dlg.findChild<QDoubleSpinBox*>("pStartID")->value(), 12346.0);
            if (ok)
                QTest::mouseClick(dlg.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
            else
                QTest::keyClick(&dlg, Qt::Key_Escape);
            QVERIFY(dlg.isHidden());
            Settings file(p.paths.settingsFile);
            QCOMPARE(file.readString(keys::StartId), startId);
            QCOMPARE(file.readString(keys::DuplRange), range);
            // Only names iconv knows are offered, so an unknown one is replaced.
            QCOMPARE(file.readString(keys::AnsiCodePage), std::string("windows-1252"));
        }
        // A value the user changes is stored as the dialog shows it.
        TPreferencesDlg dlg(*p.settings, p.prompter, true);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* spin = dlg.findChild<QDoubleSpinBox*>("JvSpinEditDuplRange");
        // Only the range is changed; the start id keeps its original text.
        spin->setValue(2.5);
        QTest::mouseClick(dlg.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        Settings file(p.paths.settingsFile);
        QCOMPARE(file.readString(keys::DuplRange), encodeFloat80(2.5));
        QCOMPARE(file.readString(keys::StartId), startId);
        // The full long double comes back, not the 12346 the box showed.
        QCOMPARE(file.readFloat(keys::StartId, 0), 12345.678L);
    }

    void infoDialog() {
        // Built alone, without a main window to wire it.
        TInfoDlg dlg;
        QCOMPARE(dlg.windowTitle(), QString("Info"));
        auto* memo = dlg.findChild<QPlainTextEdit*>("Memo1");
        QVERIFY(memo->isReadOnly());
        QVERIFY(memo->toPlainText().startsWith("I'm not liable for any loss or damages using this tool."));
        // The memo uses a fixed-pitch font.
        QVERIFY(QFontInfo(memo->font()).fixedPitch());
        // Whatever the system offers as its fixed font (some "Mono" families are not
        // fixed-pitch to the font system), the memos get one that is.
        for (const char* family : {"DejaVu Sans", "Noto Sans Mono", "no such family"})
            QVERIFY2(QFontInfo(fixedPitchFont(QFont(family))).fixedPitch(), family);
        auto* link = dlg.findChild<QLabel*>("LinkLabelVerCheck");
        QVERIFY(link->text().contains("Check for the new version"));
        // The version-check link stays disabled until a check is set.
        QVERIFY(!link->isEnabled());

        // Wired by the main window once a version check exists.
        Program p;
        TMForm& w = p.start();
        int checks = 0;
        // The callback only counts calls; its QWidget argument is not used here.
        w.setVersionCheck([&checks](QWidget*) { ++checks; });
        bool enabled = false;
        whenModal([&enabled](QWidget* shown) {
            auto* l = shown->findChild<QLabel*>("LinkLabelVerCheck");
            enabled = l && l->isEnabled();
            // linkActivated is emitted directly, as a click on the link would emit it; the check
            // must then run exactly once.
            if (l)
                emit l->linkActivated("#check");
            QTest::keyClick(shown, Qt::Key_Return); // OK is the default button
        });
        // The DB3 tab's Info button opens the dialog modally, so the callback above runs inside
        // it.
        QTest::mouseClick(w.control<QToolButton>("SpeedButton2"), Qt::LeftButton);
        QVERIFY(enabled);
        QCOMPARE(checks, 1);
    }

    // The language the preferences store is the one the next start shows.
    void germanAtTheNextStart() {
        Program p;
        // The German catalogue is copied from the folder ARDELON_BIN_DIR names into the test's
        // program folder, so a start from that folder can load it.
        std::filesystem::create_directories(p.dir.file("locale/de/LC_MESSAGES"));
        std::filesystem::copy_file(std::string(ARDELON_BIN_DIR) + "/locale/de/LC_MESSAGES/default.mo",
                                   p.dir.file("locale/de/LC_MESSAGES/default.mo"));
        TMForm& w = p.start();
        QCOMPARE(w.control<QTabWidget>("JvPageControl1")->tabText(1), QString("DB3 POIs"));
        whenModal([](QWidget* dlg) {
            // Picks the second language and confirms with OK; the restart message follows.
            QTest::mouseClick(dlg->findChild<QAbstractButton*>("RadioGroupLang_1"), Qt::LeftButton);
            QTest::mouseClick(dlg->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        });
        QTest::mouseClick(w.control<QToolButton>("SpeedButtonPrefs"), Qt::LeftButton);
        QCOMPARE(p.prompter.texts("information"), std::vector<std::string>{"Please restart application."});
        QCOMPARE(w.control<QTabWidget>("JvPageControl1")->tabText(1),
                 QString("DB3 POIs")); // this run stays English
        // The English window is closed before the restart.
        p.stop();

        // start reads the settings afresh and loads the German catalogue chosen above.
        TMForm& next = p.start();
        QCOMPARE(next.windowTitle(), QString("Ardelon (für RNS510 & MIB) v" ARDELON_VERSION " von Mervik"));
        QCOMPARE(next.control<QTabWidget>("JvPageControl1")->tabText(1), QString("DB3-POIs"));
        QCOMPARE(next.control<QPushButton>("ButtonDB3Load")->text(), QString("Neu laden"));
        QCOMPARE(next.menu("PopupMenuPOIlist")->actions().value(0)->text(), QString("POI löschen"));
        auto* grid = next.control<QTableView>("JvDBGridPOI");
        // The grid's column captions are translated too.
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QString("Breitengrad"));
        QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QString("Längengrad"));
        // p.settings is the Settings that start just made, so the dialog shows index 1.
        TPreferencesDlg dlg(*p.settings, p.prompter, true);
        QCOMPARE(dlg.windowTitle(), QString("Einstellungen"));
        QCOMPARE(dlg.findChild<RadioGroup*>("RadioGroupLang")->itemIndex(), 1);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
