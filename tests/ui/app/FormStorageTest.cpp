/*
 * Checks how FormStorage keeps a dialog's control values and geometry in the settings file. A Form
 * builds one control of each stored kind, registers them by "Name.Property" paths and adds one
 * custom getter/setter pair. Each test builds a Form over a Settings file in a TestDir, shows and
 * edits it, and lets close or destruction save. It then reads the file back through a new Settings
 * and a new Form. The tests expect values to be restored on show and saved only once shown, keys
 * as "Section\\Name_Property", and a non-numeric integer to be reported by its key while the other
 * values still restore.
 */
#include "common/ui/FormStorage.h"
#include "TestDir.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace ardelon;

namespace {

// A small window with one control of every stored kind.
struct Form : QDialog {
    // Pointers to the children the tests change and read back; the widgets belong to the dialog
    // through the Qt parent chain.
    QSplitter* splitter;
    QWidget* tree;
    QLineEdit* edit;
    QDoubleSpinBox* zoom;
    QCheckBox* check;
    QComboBox* combo;
    QTabWidget* tabs;
    int filterIndex = 1; // a value behind a custom getter/setter
    FormStorage* storage;

    // The object names match the paths given to add(). The designed values set here (text
    // "designed", zoom 10, checked, combo index 0, tab 1) are what a missing key leaves in place.
    Form(Settings& settings, Prompter* prompter) {
        setObjectName("TestDlg");
        auto* layout = new QVBoxLayout(this);
        splitter = new QSplitter(this);
        tree = new QWidget(splitter);
        tree->setObjectName("TV");
        tabs = new QTabWidget(splitter);
        tabs->setObjectName("JvPageControl1");
        tabs->addTab(new QWidget, "A");
        tabs->addTab(new QWidget, "B");
        tabs->setCurrentIndex(1);
        // Extra width goes to the tab pane, so the tree's width is the first splitter size, which
        // the tests set directly.
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        layout->addWidget(splitter);
        edit = new QLineEdit("designed", this);
        edit->setObjectName("DirectoryEdit");
        zoom = new QDoubleSpinBox(this);
        zoom->setObjectName("JvSpinEditZoom");
        // The range is 3 to 18 with no decimals, so the zoom values 10 and 14 used below
        // round-trip without rounding.
        zoom->setRange(3, 18);
        zoom->setDecimals(0);
        zoom->setValue(10);
        check = new QCheckBox(this);
        check->setObjectName("CheckBoxPreviewPOI");
        check->setChecked(true);
        combo = new QComboBox(this);
        combo->setObjectName("ComboBoxLang");
        combo->addItems({"a", "b", "c"});
        for (QWidget* w : std::initializer_list<QWidget*>{edit, zoom, check, combo})
            layout->addWidget(w);
        // Sized before the storage is made; 700x300 is the size the round trip expects in NormPos
        // and after restoring.
        resize(700, 300);
        // Section "TestDlg" in SizeAndPosition mode: the round trip expects NormPos to be written
        // but no ShowCmd.
        storage = new FormStorage(this, settings, "TestDlg", FormStorage::SizeAndPosition, prompter);
        // The file key swaps the dot for an underscore under the section. For example,
        // "JvSpinEditZoom.Value" becomes "TestDlg\\JvSpinEditZoom_Value".
        storage->add({"TV.Width", "DirectoryEdit.Text", "JvSpinEditZoom.Value", "CheckBoxPreviewPOI.Checked",
                      "ComboBoxLang.ItemIndex", "JvPageControl1.TabIndex"});
        // A value with no widget property behind it, stored as an Integer. Both lambdas capture
        // this, so they are only valid while the Form lives.
        storage->addCustom(
            "FilenameEditPOI.FilterIndex", FormStorage::Kind::Integer,
            [this] { return QVariant(filterIndex); }, [this](const QVariant& v) { filterIndex = v.toInt(); });
    }
};

} // namespace

class FormStorageTest : public QObject {
    Q_OBJECT
private slots:
    void absentKeysKeepDesignedValuesAndNothingIsWrittenBeforeShow() {
        TestDir dir;
        Settings settings(dir.file("t.INI"));
        ScriptedPrompter prompter;
        {
            // Destroyed at the end of this block without ever being shown.
            Form f(settings, &prompter);
            QCOMPARE(f.edit->text(), QString("designed"));
        }
        // Never shown, never restored: closing must not overwrite anything.
        QVERIFY(!settings.ini().hasSection("TestDlg"));
        // No error either, since nothing was read.
        QVERIFY(prompter.messages().empty());
    }

    void valuesRoundTripInTheFileFormats() {
        TestDir dir;
        Settings settings(dir.file("t.INI"));
        ScriptedPrompter prompter;
        {
            Form f(settings, &prompter);
            // Shown first, so the stored values are loaded now and saved when it closes.
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            f.edit->setText("/media/dvd");
            f.zoom->setValue(14);
            f.check->setChecked(false);
            f.combo->setCurrentIndex(2);
            f.tabs->setCurrentIndex(0);
            f.filterIndex = 3;
            {
                QList<int> sz = f.splitter->sizes();
                // The first pane becomes 180 pixels and the total stays the same, so the stored
                // tree width is 180.
                f.splitter->setSizes({180, sz[0] + sz[1] - 180});
            }
            f.move(40, 50);
            f.close(); // saves
        }
        Settings reread(dir.file("t.INI"));
        QCOMPARE(reread.readString("TestDlg\\DirectoryEdit_Text"), std::string("/media/dvd"));
        // Floats are stored as the text encodeFloat80 gives, not as a decimal number.
        QCOMPARE(reread.readString("TestDlg\\JvSpinEditZoom_Value"), encodeFloat80(14));
        // Booleans are stored as FALSE or TRUE.
        QCOMPARE(reread.readString("TestDlg\\CheckBoxPreviewPOI_Checked"), std::string("FALSE"));
        QCOMPARE(reread.readString("TestDlg\\ComboBoxLang_ItemIndex"), std::string("2"));
        QCOMPARE(reread.readString("TestDlg\\JvPageControl1_TabIndex"), std::string("0"));
        QCOMPARE(reread.readString("TestDlg\\FilenameEditPOI_FilterIndex"), std::string("3"));
        QCOMPARE(reread.readString("TestDlg\\TV_Width"), std::string("180"));
        QRect g;
        // Only the size of the parsed rectangle is compared, not the position from move().
        QVERIFY(FormStorage::parseNormPos(QString::fromStdString(reread.readString("TestDlg\\NormPos")), g));
        QCOMPARE(g.size(), QSize(700, 300));
        QVERIFY(!reread.has("TestDlg\\ShowCmd")); // no state stored for this window

        // A second Form over the reread file gets every value back when shown.
        Form f(reread, &prompter);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.edit->text(), QString("/media/dvd"));
        QCOMPARE(f.zoom->value(), 14.0);
        QVERIFY(!f.check->isChecked());
        QCOMPARE(f.combo->currentIndex(), 2);
        QCOMPARE(f.tabs->currentIndex(), 0);
        QCOMPARE(f.filterIndex, 3);
        QCOMPARE(f.splitter->sizes().value(0), 180);
        QCOMPARE(f.size(), QSize(700, 300));
        QVERIFY(prompter.messages().empty());
    }

    void badValuesAreReportedByKeyAndTheRestIsRestored() {
        TestDir dir;
        // ItemIndex "two" is no number, zoom "1234" is too short and NormPos cannot be parsed.
        // Only the text value is usable.
        writeFileBytes(dir.file("t.INI"), "[TestDlg]\nComboBoxLang_ItemIndex=two\nDirectoryEdit_Text=/x\n"
                                          "JvSpinEditZoom_Value=1234\nNormPos=garbage\n");
        Settings settings(dir.file("t.INI"));
        ScriptedPrompter prompter;
        Form f(settings, &prompter);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Only the non-numeric integer produces an error. The short float and the bad NormPos are
        // passed over without a message.
        QCOMPARE(prompter.texts("error").size(), size_t(1));
        QVERIFY(prompter.texts("error")[0].find("TestDlg\\ComboBoxLang_ItemIndex") != std::string::npos);
        QCOMPARE(f.edit->text(), QString("/x"));
        QCOMPARE(f.zoom->value(), 10.0); // a float shorter than 20 digits counts as missing
        // The combo keeps index 0, its designed value from addItems.
        QCOMPARE(f.combo->currentIndex(), 0);
        // The error does not stop the window from showing.
        QVERIFY(f.isVisible());
    }

    void destroyingAShownWindowSaves() {
        TestDir dir;
        Settings settings(dir.file("t.INI"));
        {
            // No prompter at all; saving on destruction must still happen.
            Form f(settings, nullptr);
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            f.edit->setText("kept");
        }
        // Read from the same Settings object the form was given.
        QCOMPARE(settings.readString("TestDlg\\DirectoryEdit_Text"), std::string("kept"));
    }

    void normPosText() {
        // NormPos is left,top,right,bottom with right = x + width and bottom = y + height: 10 +
        // 300 = 310 and 20 + 200 = 220.
        QCOMPARE(FormStorage::normPosText(QRect(10, 20, 300, 200)), QString("10,20,310,220"));
        QRect g;
        // Fewer than four numbers is rejected.
        QVERIFY(!FormStorage::parseNormPos("1,2,3", g));
        // A right edge of 5 left of the left edge at 10 (and the bottom above the top) is
        // rejected.
        QVERIFY(!FormStorage::parseNormPos("10,10,5,5", g));
    }
};

QTEST_MAIN(FormStorageTest)
#include "FormStorageTest.moc"
