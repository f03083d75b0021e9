/*
 * Exports a card, alters one icon so the check has something to find, then checks that the dialog
 * names that file and reports problems, and that Save writes exactly the shown report.
 */
#include "ExportSupport.h"
#include "cards/ui/CheckCardDialog.h"
#include "common/TextFile.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace ardelon;

// The dialog shows the inspect report; Save writes the same text to the chosen file.
class CheckCardTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheReportAndSavesIt() {
        ExportEnv env;
        QVERIFY(env.exportTo(false));
        const std::string icon = env.card + "PersonalPOI/MIB2TSD/personalpoi/ppoidb/1/default/icon/000_image.png";
        // One extra byte on the icon makes its content differ from what the export wrote.
        writeFileBytes(icon, readFileBytes(icon) + "x");
        CheckCardDialog dialog(QString::fromStdString(env.card), env.prompter);
        QVERIFY(!dialog.sound());
        QVERIFY(dialog.reportText().contains("000_image.png"));
        QVERIFY(dialog.findChild<QLabel*>("verdict")->text().contains("problems"));

        const std::string out = env.dir.file("report.txt");
        // The chooser returns a fixed path, so clicking Save opens no file dialog.
        CheckCardDialog::setSaveChooser([&](QWidget*) { return QString::fromStdString(out); });
        QTest::mouseClick(dialog.findChild<QPushButton*>("save"), Qt::LeftButton);
        QCOMPARE(QString::fromStdString(readFileBytes(out)), dialog.reportText());
    }
};

QTEST_MAIN(CheckCardTest)
#include "CheckCardTest.moc"
