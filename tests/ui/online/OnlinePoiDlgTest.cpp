/*
 * Tests the online POI dialog and its controller against a local CatalogueServer that serves two
 * catalogues. The Fixture builds the server, a temporary folder, a scripted prompter and settings.
 * open() builds the dialog with the catalogue URL pointing at that server. It records URLs instead
 * of opening them, then shows the dialog and waits for it to become active. Helpers find widgets
 * by object name, and item() walks the tree by exact captions, level by level. The tests check
 * which nodes enable OK, the description link, tooltips, F3 search, Enter handling, downloads,
 * partial loads, and the controller's version check and its cancelling.
 */
#include "OnlineTestSupport.h"

#include "common/Error.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/Translator.h"
#include "online/ui/OnlineController.h"
#include "online/ui/TOnlinePoiDlg.h"
#include "settings/SettingsKeys.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QtTest>

#include <filesystem>

using namespace ardelon;

namespace {

// Fixture is declared first so that qurl can be declared here and defined after the struct.
struct Fixture;
QString qurl(const Fixture& f, const std::string& path);

// A catalogue server with both catalogues, a temporary folder and a dialog over them.
struct Fixture {
    CatalogueServer server;
    TestDir dir;
    ScriptedPrompter prompter;
    // Members are built in declaration order, so `dir` exists before the settings file is placed
    // in it.
    Settings settings{dir.file("test.INI")};
    // Declared after settings and prompter, so it is destroyed before the objects the dialog
    // refers to.
    std::unique_ptr<TOnlinePoiDlg> dlg;
    QStringList opened;

    Fixture() {
        // Downloads are unpacked into "tmp", which must exist before the dialog is built.
        std::filesystem::create_directories(dir.file("tmp"));
        serveCatalogues(server, dir);
    }
    TOnlinePoiDlg& open() {
        OnlineSettings online;
        online.catalogueBaseUrl = server.url();
        online.ansiCodePage = "windows-1252";
        dlg = std::make_unique<TOnlinePoiDlg>(online, dir.file("tmp"), settings, prompter);
        // Records every URL the dialog would open, so tests can check what reached the opener.
        dlg->setUrlOpener([this](const QString& url) { opened << url; });
        dlg->show();
        dlg->activateWindow();
        // Only warns; keyboard tests such as the F3 search may then fail because the dialog lacks
        // focus.
        if (!QTest::qWaitForWindowActive(dlg.get()))
            qWarning("dialog not active");
        return *dlg;
    }
    QTreeWidget* tree() const { return dlg->findChild<QTreeWidget*>("TreeView1"); }
    QPushButton* ok() const { return dlg->findChild<QPushButton*>("OKBtn"); }
    QLabel* link() const { return dlg->findChild<QLabel*>("LinkLabelDescr"); }
    QLineEdit* search() const { return dlg->findChild<QLineEdit*>("EditSearch"); }
    // Follows the path from the top level and takes the first child whose caption matches each
    // step exactly; returns null as soon as a step is missing.
    QTreeWidgetItem* item(const QStringList& path) const {
        QTreeWidgetItem* at = nullptr;
        for (const QString& text : path) {
            QTreeWidgetItem* next = nullptr;
            const int n = at ? at->childCount() : tree()->topLevelItemCount();
            for (int i = 0; i < n && !next; ++i) {
                QTreeWidgetItem* c = at ? at->child(i) : tree()->topLevelItem(i);
                if (c->text(0) == text)
                    next = c;
            }
            if (!next)
                return nullptr;
            at = next;
        }
        return at;
    }
    void select(const QStringList& path) const { tree()->setCurrentItem(item(path)); }
};

QString qurl(const Fixture& f, const std::string& path) {
    return QString::fromStdString(f.server.url(path));
}

} // namespace

class OnlinePoiDlgTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test; clearing the translator keeps every compared text in English.
    void init() { Translator::instance().clear(); }

    void treeLinksAndOkRules() {
        Fixture f;
        TOnlinePoiDlg& dlg = f.open();
        QCOMPARE(dlg.windowTitle(), QString("Online POIs"));
        QCOMPARE(f.tree()->topLevelItemCount(), 2);
        QCOMPARE(f.tree()->topLevelItem(0)->text(0), QString("Ardelon POIs"));
        QVERIFY(f.tree()->topLevelItem(0)->isExpanded());
        QVERIFY(!f.tree()->topLevelItem(0)->icon(0).isNull());
        QVERIFY(!f.ok()->isEnabled());

        // Only a leaf with a file enables OK. A leaf without a file links to the catalogue's base
        // address, and a group without a record shows no link.
        const struct {
            QStringList path;
            bool ok;
            QString link;
        } cases[] = {
            {{"Ardelon POIs"}, false, qurl(f, "files/")},
            {{"Ardelon POIs", "Speed cameras"}, false, qurl(f, "files/cams/")},
            {{"Ardelon POIs", "Speed cameras", "Germany"}, true, qurl(f, "files/cams/de.html")},
            {{"Ardelon POIs", "Speed cameras", "No file"}, false, qurl(f, "files/")}, // leaf without file
            {{"Ardelon POIs", "Fuel"}, false, QString()},              // a group without record
        };
        for (const auto& c : cases) {
            f.select(c.path);
            QCOMPARE(f.ok()->isEnabled(), c.ok);
            if (c.link.isNull())
                QCOMPARE(f.link()->text(), QString());
            else
                QVERIFY2(f.link()->text().startsWith(QString("<a href=\"%1\">").arg(c.link)),
                         qPrintable(f.link()->text()));
        }
        f.select({"Ardelon POIs", "Speed cameras", "Germany"});
        // The link reads: the node's name as an anchor to its file, then its description.
        QCOMPARE(f.link()->text(), QString("<a href=\"%1\">Germany</a> Fixed cameras").arg(qurl(f, "files/cams/de.html")));
        emit f.link()->linkActivated(qurl(f, "files/cams/de.html"));
        // An address that is not the catalogue's is not forwarded, so only the first URL reaches
        // the opener.
        emit f.link()->linkActivated("file:///etc/passwd"); // never from a catalogue
        QCOMPARE(f.opened, QStringList{qurl(f, "files/cams/de.html")});
    }

    // What a tooltip shows: Qt renders a text it takes for markup.
    static QString shownTip(const QString& tip) {
        // Text that Qt does not take for markup is shown as is; otherwise it is rendered as HTML
        // and reduced to its plain text.
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument doc;
        doc.setHtml(tip);
        return doc.toPlainText();
    }

    void tooltipsShowTheCatalogueTextsAsPlainText() {
        Fixture f;
        // Markup in a catalogue name, its "updated" text, a group name and a description; each
        // must appear literally in the tooltip.
        f.server.put("ardelon.json", R"({"<h1>Cat</h1>": {"url": "u/", "poitype": "gpx", "compression": false,
            "updated": "<a href='http://evil.example/'>click</a> & <b>more</b>",
            "categories": [{"name": "<i>Group</i>", "nodes": [
              {"name": "Leaf", "descr": "<img src='x'> 1 < 2 & 3 > 2", "gpx": "f.gpx"}]}]}})");
        f.open();
        const struct {
            QStringList path;
            QString shown;
        } cases[] = {
            {{"<h1>Cat</h1>"}, "<a href='http://evil.example/'>click</a> & <b>more</b>"},
            {{"<h1>Cat</h1>", "<i>Group</i>"}, "<i>Group</i>"},
            {{"<h1>Cat</h1>", "<i>Group</i>", "Leaf"}, "<img src='x'> 1 < 2 & 3 > 2"},
        };
        for (const auto& c : cases) {
            QTreeWidgetItem* item = f.item(c.path);
            QVERIFY2(item, qPrintable(c.path.join('/')));
            QCOMPARE(shownTip(item->toolTip(0)), c.shown);
        }
    }

    void searchWithF3WrapsAround() {
        Fixture f;
        TOnlinePoiDlg& dlg = f.open();
        // "CAM" matches "Speed cameras" and "Camps", so the search ignores case.
        f.search()->setText("CAM");
        QTest::keyClick(&dlg, Qt::Key_F3);
        QCOMPARE(f.tree()->currentItem()->text(0), QString("Speed cameras"));
        QTest::keyClick(&dlg, Qt::Key_F3);
        QCOMPARE(f.tree()->currentItem()->text(0), QString("Camps"));
        QTest::keyClick(&dlg, Qt::Key_F3);
        // After the last match, F3 starts again from the top.
        QCOMPARE(f.tree()->currentItem()->text(0), QString("Speed cameras")); // from the top again
        f.search()->setText("nowhere");
        // When nothing matches, the button reports "Not found!" and keeps the current selection.
        f.dlg->findChild<QPushButton*>("ButtonSearch")->click();
        QCOMPARE(f.prompter.texts("information"), std::vector<std::string>{"Not found!"});
        QCOMPARE(f.tree()->currentItem()->text(0), QString("Speed cameras"));
    }

    // Enter in the search field searches; it never presses OK (which would download).
    void enterInTheSearchFieldSearches() {
        Fixture f;
        TOnlinePoiDlg& dlg = f.open();
        f.select({"Ardelon POIs", "Speed cameras", "Germany"});
        QVERIFY(f.ok()->isEnabled());
        f.search()->setFocus();
        f.search()->setText("camps");
        // Drops the requests made so far, so the check below sees only what Enter caused.
        f.server.forgetRequests();
        // Both the main Return key and the keypad Enter are tried.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(f.search(), key);
            QVERIFY(dlg.isVisible());
            QCOMPARE(f.tree()->currentItem()->text(0), QString("Camps"));
        }
        QVERIFY(f.server.requests().empty());
        // Nothing was downloaded, so no POI file is reported.
        QCOMPARE(dlg.getPoiFileName(), QString());
    }

    void okDownloadsOrStaysOpen() {
        Fixture f;
        TOnlinePoiDlg& dlg = f.open();
        // A zip without a lower-case ".gpx" entry: open, silently.
        f.select({"Velmora", "Zipped", "Upper case"});
        f.ok()->click();
        QVERIFY(dlg.isVisible());
        QVERIFY(f.prompter.messages().empty());
        // A missing file: the server's answer, still open.
        f.server.remove("files/de.gpx");
        f.select({"Ardelon POIs", "Speed cameras", "Germany"});
        f.ok()->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(f.prompter.texts("error"), std::vector<std::string>{"Response error: [404]"});
        QCOMPARE(dlg.getPoiFileName(), QString());
        // A zip with a GPX: downloaded, unpacked, closed with OK.
        f.select({"Velmora", "Zipped", "Camps"});
        f.ok()->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The GPX is unpacked into "tmp" under its own name and holds the served content.
        QCOMPARE(dlg.getPoiFileName(), QString::fromStdString(f.dir.file("tmp") + "/camps.gpx"));
        QCOMPARE(QString::fromStdString(readFileBytes(f.dir.file("tmp") + "/camps.gpx")), QString(kGpx));
    }

    void aFailedLoadShowsWhatCameBefore() {
        Fixture f;
        // Without the second catalogue, its load fails with an error and the tree keeps only the
        // first catalogue.
        f.server.remove("velmora_com.json");
        f.open();
        QCOMPARE(f.prompter.texts("error"), std::vector<std::string>{"Response error: HTTP[404] "});
        QCOMPARE(f.tree()->topLevelItemCount(), 1);
    }

    // The controller: no address, no dialog; the version check behind the Info link.
    void controllerVersionCheck() {
        Fixture f;
        QWidget window;
        StartupState state;
        AppContext context{AppPaths::forFolder(f.dir.path()), f.settings, f.prompter, state};
        OnlineController online(&window, context);
        QStringList opened;
        online.setUrlOpener([&opened](const QString& url) { opened << url; });
        // With no catalogue address configured, choosePoiFile returns empty, shows one warning and
        // builds no dialog.
        QCOMPARE(online.choosePoiFile(), QString());
        QVERIFY(!online.dialog());
        QCOMPARE(f.prompter.texts("warning").size(), 1u);

        f.settings.writeString(keys::VersionCheckUrl, f.server.url("version"));
        f.settings.writeString(keys::DownloadPageUrl, "https://example.org/download");
        // "999.1" is newer than the build's version, so the check announces it and hands the
        // download page to the opener.
        f.server.put("version", "999.1");
        online.checkVersion(&window);
        // The build's own version gives the "latest version" message and does not call the opener
        // again.
        f.server.put("version", ARDELON_VERSION);
        online.checkVersion(&window);
        QCOMPARE(f.prompter.texts("information"),
                 (std::vector<std::string>{"New version '999.1' is available at https://example.org/download",
                                           "You have already the latest version."}));
        QCOMPARE(opened, QStringList{"https://example.org/download"});

        // A login page instead of a version: an error, and the download page stays shut.
        f.server.put("version", "<html><body>Please log in</body></html>");
        // A page that is not a version number throws Error; the opener and the message count stay
        // as they were.
        QVERIFY_THROWS_EXCEPTION(Error, online.checkVersion(&window));
        QCOMPARE(opened, QStringList{"https://example.org/download"});
        QCOMPARE(f.prompter.texts("information").size(), 2u);
    }

    // A slow version server: the progress window's Cancel ends the check, with nothing to tell.
    void versionCheckCanBeCancelled() {
        Fixture f;
        QWidget window;
        StartupState state;
        AppContext context{AppPaths::forFolder(f.dir.path()), f.settings, f.prompter, state};
        OnlineController online(&window, context);
        QStringList opened;
        online.setUrlOpener([&opened](const QString& url) { opened << url; });
        // The "slow/" path makes the server answer late, long enough for the progress window to
        // appear.
        f.settings.writeString(keys::VersionCheckUrl, f.server.url("slow/10"));
        f.settings.writeString(keys::DownloadPageUrl, "https://example.org/download");
        bool cancelShown = false;
        QTimer clicker;
        // The check waits with the event loop running, so this timer fires during it and clicks
        // Cancel on any visible progress window.
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            for (QProgressDialog* progress : window.findChildren<QProgressDialog*>()) {
                QPushButton* cancel = progress->findChild<QPushButton*>();
                if (progress->isVisible() && cancel && cancel->isVisible()) {
                    cancelShown = true;
                    cancel->click();
                }
            }
        });
        clicker.start(100);
        QElapsedTimer clock;
        clock.start();
        online.checkVersion(&window);
        QVERIFY(cancelShown);
        // Finishing well under five seconds shows that Cancel ended the wait rather than the
        // server's answer.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // A cancelled check shows no message and opens nothing.
        QVERIFY(f.prompter.messages().empty());
        QVERIFY(opened.isEmpty());
    }
};

QTEST_MAIN(OnlinePoiDlgTest)
#include "OnlinePoiDlgTest.moc"
