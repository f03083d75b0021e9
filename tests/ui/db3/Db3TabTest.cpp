#include "ProgramWindow.h"
#include "TestDir.h"
#include "settings/AppContext.h"
#include "settings/Startup.h"
#include "app/ui/TMForm.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "common/ui/PathEdit.h"
#include "db3/Db3Database.h"
#include "db3/PngImage.h"
#include "db3/ui/CategoryTreeModel.h"
#include "db3/ui/Db3Pictures.h"
#include "db3/ui/Db3TabController.h"
#include "db3/ui/Tdb3AddCategoryDlg.h"
#include "settings/SettingsKeys.h"
#include "db3/ui/Tdb3IconMaintainDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUndoStack>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

// A program folder with the template beside the program, and the main window over it.
struct Program : ProgramWindow {
    Program() { fs::copy_file(ARDELON_DB3_TEMPLATE, paths.programDir + Db3Database::kTemplateName); }

    Db3TabController& tab() const { return *window->findChild<Db3TabController*>(); }
    Db3Database& db() const { return tab().database(); }
    QTreeView* tree() const { return window->control<QTreeView>("JvDBTreeViewDB3"); }
    CategoryTreeModel* model() const { return qobject_cast<CategoryTreeModel*>(tree()->model()); }
    QString label(const char* name) const { return window->control<QLabel>(name)->text(); }

    // A copy of the template under another name, not opened.
    std::string copyTemplate(const std::string& name) const {
        const std::string path = dir.file(name);
        fs::copy_file(ARDELON_DB3_TEMPLATE, path);
        return path;
    }
    // The node of a category name (first match), searched through the whole tree.
    QModelIndex node(const QString& text) const {
        const QModelIndexList found = model()->match(model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                     Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    int categoryId(const QString& text) const { return model()->categoryId(node(text)).value_or(-1); }
    QTreeWidgetItem* inspectorItem(const QString& caption) const {
        auto items = window->control<QTreeWidget>("JvInspector1")
                         ->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return items.value(0);
    }
    long long scalar(const std::string& sql) const {
        sqlite::Statement q(db().connection(), sql);
        return q.step() ? q.int64(0) : -1;
    }
    std::vector<std::string> messages(const char* kind) const { return prompter.texts(kind); }
};

// Fills the category dialog and presses OK.
void answerCategoryDialog(const QString& name, int iconIndex) {
    whenModal([name, iconIndex](QWidget* w) {
        w->findChild<QLineEdit*>("EditName")->setText(name);
        w->findChild<QComboBox*>("JvImageComboBoxIcons")->setCurrentIndex(iconIndex);
        w->findChild<QPushButton*>("OKBtn")->click();
    });
}

QImage iconImage(const QModelIndex& index) {
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    return icon.pixmap(kThumbnailWidth, kThumbnailHeight).toImage().convertToFormat(QImage::Format_RGBA8888);
}

std::unique_ptr<QMimeData> fileMime(const std::string& path) {
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    return mime;
}

// Drops a file onto a widget the way the window system delivers it.
bool dropFile(QWidget* target, const std::string& path) {
    auto mime = fileMime(path);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

class Db3TabTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Translator::instance().clear(); }

    // The category dialog offers the program's built-in icons the file lacks after its own;
    // OK with one imports it, and the new category shows its picture.
    void categoryWithBuiltinIcon() {
        Program p;
        fs::copy(fs::path(ARDELON_DB3_TEMPLATE).parent_path() / "icons", p.paths.programDir + "icons");
        TMForm& w = p.start();
        p.prompter.answerText("Trip");
        w.control<QPushButton>("SpeedButtonDb3New")->click();
        QVERIFY(w.isDb3Open());
        const std::vector<IconEntry> own = p.db().categoryIconChoices();
        QStringList offered;
        whenModal([&](QWidget* dlg) {
            auto* icons = dlg->findChild<QComboBox*>("JvImageComboBoxIcons");
            for (int i = static_cast<int>(own.size()); i < icons->count(); ++i)
                if (!icons->itemData(i, Qt::UserRole).toString().isEmpty()) {
                    offered << icons->itemText(i);
                    QVERIFY(!icons->itemIcon(i).isNull());
                }
            dlg->findChild<QLineEdit*>("EditName")->setText("Police stations");
            icons->setCurrentIndex(icons->findText("police"));
            dlg->findChild<QPushButton*>("OKBtn")->click();
        });
        w.action("tocurrenttreelevel1")->trigger();
        // The file's own "fuel" is not offered twice; an icon it lacks is.
        QVERIFY(offered.contains("police"));
        QVERIFY(!offered.contains("fuel"));
        QVERIFY(p.messages("error").empty());
        const QModelIndex added = p.node("Police stations");
        QVERIFY(added.isValid());
        const std::string png = p.paths.programDir + "icons/police.png";
        QCOMPARE(iconImage(added), toQImage(iconThumbnail(readFileBytes(png), png)));
        QCOMPARE(p.scalar("select count(*) from Image_BaseAttributes I join String_BaseAttributes S on "
                          "S.String_ID = I.Name_String_ID where S.Value = cast('police' as blob)"),
                 1LL);
    }

    void newDatabaseAddRenameAndFindWithIcon() {
        Program p;
        TMForm& w = p.start();
        QVERIFY(!w.control<QToolButton>("JvArrowButtonDb3Tools")->isEnabled());
        QVERIFY(!w.action("tocurrenttreelevel1")->isEnabled());

        p.prompter.answerText("Tour stops");
        w.control<QPushButton>("SpeedButtonDb3New")->click();
        const std::string path = p.paths.programDir + "Tour stops.db3";
        QVERIFY(fs::exists(path));
        QCOMPARE(w.control<PathEdit>("JvFilenameEditDB3")->text(), QString::fromStdString(path));
        QVERIFY(w.isDb3Open());
        QVERIFY(w.control<QToolButton>("JvArrowButtonDb3Tools")->isEnabled());
        QVERIFY(w.action("Icons1")->isEnabled() && w.action("VacuuncurrentDB1")->isEnabled());
        QVERIFY(w.action("Batchpoirebuild1")->isEnabled() && w.action("AddPOIs1")->isEnabled());
        QVERIFY(p.label("LabelDBID").startsWith("Tour stops.db3::EDB_"));
        QCOMPARE(p.label("LabelDBCORE"), QString("3.0"));
        QCOMPARE(p.label("LabelDBPOI"), QString("3.0"));
        QCOMPARE(w.control<QComboBox>("ComboBoxLangDB3")->count(), 2);
        QCOMPARE(w.control<QComboBox>("ComboBoxDB3ImageSet")->currentText(), QString("Standard"));
        // The first node is selected and shown on the category page.
        QCOMPARE(p.model()->rowCount(), 4);
        QCOMPARE(p.tree()->currentIndex(), p.model()->index(0, 0));
        QCOMPARE(w.control<QLabel>("DBText1")->text(), p.model()->index(0, 0).data().toString());
        QVERIFY(!w.control<QLabel>("ImageDB3Cat")->pixmap().isNull());
        QCOMPARE(p.prompter.messages().size(), size_t(1)); // the name question only

        // "- as sibling" on a top-level category adds a top-level one. OK without a name
        // keeps the dialog open with the message.
        const std::vector<IconEntry> icons = p.db().categoryIconChoices();
        whenModal([](QWidget* dlg) {
            dlg->findChild<QPushButton*>("OKBtn")->click();
            QVERIFY(dlg->isVisible());
            dlg->findChild<QLineEdit*>("EditName")->setText("Campsites");
            dlg->findChild<QComboBox*>("JvImageComboBoxIcons")->setCurrentIndex(3);
            dlg->findChild<QPushButton*>("OKBtn")->click();
        });
        w.action("tocurrenttreelevel1")->trigger();
        QCOMPARE(p.messages("information"), std::vector<std::string>{"Fill all required values!"});
        const QModelIndex added = p.node("Campsites");
        QVERIFY(added.isValid());
        QVERIFY(!added.parent().isValid());
        QCOMPARE(p.tree()->currentIndex(), added);
        // Its picture is the 20 x 23 picture of the chosen icon.
        const QImage expected = toQImage(*p.db().iconImageForBlob(icons[3].imageBlobId));
        QCOMPARE(iconImage(added), expected);
        QCOMPARE(
            p.scalar("select count(*) from DatabaseAttribute where name='CountCategories' and value='7'"),
            1LL);

        // Renaming on the category page: the tree, the page and the file follow.
        QTreeWidgetItem* catname = p.inspectorItem("Category name");
        QCOMPARE(catname->text(1), QString("Campsites"));
        QVERIFY(catname->flags() & Qt::ItemIsEditable);
        catname->setText(1, "Camping");
        QVERIFY(p.node("Camping").isValid());
        QVERIFY(!p.node("Campsites").isValid());
        QCOMPARE(p.model()->categoryId(p.tree()->currentIndex()).value_or(-1), p.categoryId("Camping"));
        QCOMPARE(w.control<QLabel>("DBText1")->text(), QString("Camping"));
        QCOMPARE(iconImage(p.node("Camping")), expected);
        QCOMPARE(p.scalar("select count(*) from String_BaseAttributes where cast(value as text)='Camping'"),
                 1LL);

        // "- as child" puts the new category under the selected one, and shows it.
        answerCategoryDialog("Lakeside", 0);
        w.action("aschild1")->trigger();
        const QModelIndex child = p.node("Lakeside");
        QCOMPARE(child.parent(), p.node("Camping"));
        QVERIFY(p.tree()->isExpanded(child.parent()));
        QCOMPARE(p.tree()->currentIndex(), child);

        // "Edit category" starts on the category's own name and icon.
        whenModal([&](QWidget* dlg) {
            QCOMPARE(dlg->findChild<QLineEdit*>("EditName")->text(), QString("Lakeside"));
            QCOMPARE(dlg->findChild<QComboBox*>("JvImageComboBoxIcons")->currentIndex(), 0);
            QVERIFY(!dlg->findChild<QWidget*>("CheckBoxTranslate")->isVisible());
            dlg->findChild<QComboBox*>("JvImageComboBoxIcons")->setCurrentIndex(5);
            dlg->findChild<QPushButton*>("OKBtn")->click();
        });
        w.action("Editcategory1")->trigger();
        QCOMPARE(iconImage(p.node("Lakeside")), toQImage(*p.db().iconImageForBlob(icons[5].imageBlobId)));
        QCOMPARE(p.inspectorItem("Icon ID")->text(1), QString::number(icons[5].imageId));
        QVERIFY(p.prompter.texts("error").empty());
    }

    // The category page's captions are the fields' display labels, in the chosen language.
    void categoryPageCaptionsAreTranslatedLabels() {
        Program p;
        TMForm& w = p.start();
        p.tab().openFile(QString::fromStdString(p.copyTemplate("labels.db3")));
        // The window is passed in: the first one is gone when the second one is asked.
        auto captions = [](TMForm& window) {
            QStringList out;
            auto* inspector = window.control<QTreeWidget>("JvInspector1");
            for (QTreeWidgetItemIterator it(inspector); *it; ++it)
                if ((*it)->childCount() == 0)
                    out << (*it)->text(0);
            return out;
        };
        QCOMPARE(captions(w), QStringList({"Icon ID", "Image ID", "Icon Name", "Width", "Height", "X", "Y", "HotSpotX",
                                          "HotSpotY", "Category ID", "Category name", "Alert"}));
        p.window.reset();

        // German from the next start on, as the preferences would set it.
        fs::create_directories(p.dir.file("locale/de/LC_MESSAGES"));
        fs::copy_file(ARDELON_BIN_DIR "/locale/de/LC_MESSAGES/default.mo",
                      p.dir.file("locale/de/LC_MESSAGES/default.mo"));
        p.settings->writeInteger(keys::Language, 1);
        TMForm& german = p.start();
        p.tab().openFile(QString::fromStdString(p.dir.file("labels.db3")));
        QCOMPARE(german.control<QTreeWidget>("JvInspector1")->topLevelItem(1)->text(0), QString("Kategoriedetails"));
        QCOMPARE(captions(german), QStringList({"Symbol-ID", "Bild-ID", "Symbolname", "Breite", "Höhe", "X", "Y",
                                          "HotSpotX", "HotSpotY", "Kategorie-ID", "Kategoriename", "Warnung"}));
    }

    // Adding starts without an icon, so a forgotten one is asked for, not guessed.
    void newCategoryStartsWithoutAnIcon() {
        Program p;
        TMForm& w = p.start();
        p.tab().openFile(QString::fromStdString(p.copyTemplate("icons.db3")));
        const long long before = p.scalar("select count(*) from Category_BaseAttributes");
        int shownIndex = -2;
        whenModal([&](QWidget* dlg) {
            auto* icons = dlg->findChild<QComboBox*>("JvImageComboBoxIcons");
            shownIndex = icons->currentIndex();
            dlg->findChild<QLineEdit*>("EditName")->setText("No icon yet");
            dlg->findChild<QPushButton*>("OKBtn")->click();
            QVERIFY(dlg->isVisible());
            icons->setCurrentIndex(2);
            dlg->findChild<QPushButton*>("OKBtn")->click();
        });
        w.action("tocurrenttreelevel1")->trigger();
        QCOMPARE(shownIndex, -1);
        QCOMPARE(p.messages("information"), std::vector<std::string>{"Fill all required values!"});
        QCOMPARE(p.scalar("select count(*) from Category_BaseAttributes"), before + 1);
        QVERIFY(p.node("No icon yet").isValid());

        // A name with a line break is refused there and in the inspector.
        whenModal([&](QWidget* dlg) {
            dlg->findChild<QLineEdit*>("EditName")->setText("Two");
            dlg->findChild<QComboBox*>("JvImageComboBoxIcons")->setCurrentIndex(1);
            // A line edit drops typed breaks; a paste or a program can still bring one.
            dlg->findChild<QLineEdit*>("EditName")->setText(QStringLiteral("Two\nlines"));
            dlg->findChild<QPushButton*>("OKBtn")->click();
            QVERIFY(dlg->isVisible());
            dlg->findChild<QPushButton*>("CancelBtn")->click();
        });
        w.action("tocurrenttreelevel1")->trigger();
        QVERIFY(p.tab().selectCategory(p.categoryId("No icon yet")));
        p.inspectorItem("Category name")->setText(1, QStringLiteral("Two\nlines"));
        QCOMPARE(p.messages("error"), (std::vector<std::string>{"A category name cannot contain a line break.",
                                                               "A category name cannot contain a line break."}));
        QCOMPARE(p.inspectorItem("Category name")->text(1), QString("No icon yet"));
        QCOMPARE(p.scalar("select count(*) from Category_BaseAttributes"), before + 1);
    }

    void notSqliteFileReportsAndWindowStaysUsable() {
        Program p;
        TMForm& w = p.start();
        const std::string junk = p.dir.file("notes.db3");
        writeFileBytes(junk, "This is a shopping list, not a database.\n");
        QWidget* page = w.control<QWidget>("TabSheetDB3");

        // Dropping a .db3 file on the tab goes the way of choosing it.
        QVERIFY(dropFile(page, junk));
        QCOMPARE(w.control<PathEdit>("JvFilenameEditDB3")->text(), QString::fromStdString(junk));
        QCOMPARE(p.messages("error").size(), size_t(1));
        QVERIFY2(p.messages("error")[0].find("file is not a database") != std::string::npos,
                 p.messages("error")[0].c_str());
        QVERIFY(!w.isDb3Open());
        QVERIFY(!w.control<QToolButton>("JvArrowButtonDb3Tools")->isEnabled());
        QCOMPARE(p.model()->rowCount(), 0);
        QCOMPARE(p.label("LabelDBID"), QString());

        // Other files are not taken.
        const std::string text = p.dir.file("list.txt");
        writeFileBytes(text, "x");
        QVERIFY(!dropFile(page, text));

        // The window goes on: a good file opens, dropped onto the tree this time.
        const std::string good = p.copyTemplate("good.db3");
        QVERIFY(dropFile(p.tree()->viewport(), good));
        QVERIFY(w.isDb3Open());
        QCOMPARE(p.model()->rowCount(), 4);
        QVERIFY(p.label("LabelDBID").startsWith("good.db3::"));

        // A file that went missing is reported and the open file stays.
        w.control<PathEdit>("JvFilenameEditDB3")->setText(QString::fromStdString(p.dir.file("gone.db3")));
        QCOMPARE(p.messages("error").back(), "DB file '" + p.dir.file("gone.db3") + "' not found!");
        QVERIFY(w.isDb3Open());
        QCOMPARE(p.model()->rowCount(), 4);

        // So is a folder, typed or stored: the open file stays open.
        const std::string folder = p.dir.file("folder.db3");
        fs::create_directory(folder);
        w.control<PathEdit>("JvFilenameEditDB3")->setText(QString::fromStdString(folder));
        QCOMPARE(p.messages("error").back(), "DB file '" + folder + "' not found!");
        QVERIFY(w.isDb3Open());
        QCOMPARE(p.model()->rowCount(), 4);
        w.control<QPushButton>("ButtonDB3Load")->click();
        QVERIFY(w.isDb3Open());
        QCOMPARE(p.label("LabelDBID").left(10), QString("good.db3::"));

        // With reopening at start switched off, the stored file name is only shown.
        p.window.reset();
        p.settings->writeBool(keys::ReopenLast, false);
        p.settings->writeString("TMForm\\JvFilenameEditDB3_Text", good);
        TMForm& again = p.start();
        QCOMPARE(again.control<PathEdit>("JvFilenameEditDB3")->text(), QString::fromStdString(good));
        QVERIFY(!again.isDb3Open());
        again.control<QPushButton>("ButtonDB3Load")->click();
        QVERIFY(again.isDb3Open());
        QCOMPARE(p.messages("error").size(), size_t(4));
    }

    void dragAndDropFollowsTheRules() {
        Program p;
        TMForm& w = p.start();
        p.tab().openFile(QString::fromStdString(p.copyTemplate("drag.db3")));
        QVERIFY(w.isDb3Open());
        Db3Database& db = p.db();
        // Speed cameras > Fixed speed cameras > Tripods; Parking holds a POI.
        const int fixed = p.categoryId("Fixed speed cameras");
        db.editCategory(std::nullopt, fixed, "Tripods", 4);
        const int parking = p.categoryId("Parking");
        auto& c = db.connection();
        c.exec("insert into PoiPartition_BaseAttributes (Icon_ID,MapZoomLevel,MapPriority,AlertDistance) "
               "values (3,400000,3,NULL)");
        const long long partition = c.lastInsertRowId();
        c.exec("insert into PoiPartition_Category_Relation (PoiPartition_ID,Category_ID) values (" +
               std::to_string(partition) + "," + std::to_string(parking) + ")");
        c.exec("insert into Poi_BaseAttributes (PoiPartition_ID,Name_String_ID,Coordinate,Name) values (" +
               std::to_string(partition) + ",1,1000,'x')");
        p.tab().reloadCategories();
        p.tree()->expandAll();

        QWidget* viewport = p.tree()->viewport();
        auto centre = [&](const QString& name) { return p.tree()->visualRect(p.node(name)).center(); };
        const QPoint empty(viewport->width() / 2, viewport->height() - 5);
        QVERIFY(!p.tree()->indexAt(empty).isValid());

        // The window system's part of a drag: over the target, then dropped when accepted.
        bool overAccepted = false;
        int drags = 0;
        QPoint dropAt;
        p.tab().setDragRunner([&](QDrag* drag) {
            ++drags;
            QDragEnterEvent enter(dropAt, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            QDragMoveEvent move(dropAt, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            overAccepted = move.isAccepted();
            if (!overAccepted)
                return Qt::IgnoreAction;
            QDropEvent drop(QPointF(dropAt), Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(viewport, &drop);
            return drop.isAccepted() ? Qt::MoveAction : Qt::IgnoreAction;
        });
        auto dragTo = [&](const QString& from, QPoint to) {
            dropAt = to;
            const QPoint start = centre(from);
            QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
            QTest::mouseMove(viewport, start + QPoint(0, 6));
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, 6));
        };
        auto parentOf = [&](const QString& name) { return p.node(name).parent().data().toString(); };

        // Four pixels are a click, not a drag.
        const QPoint start = centre("Tripods");
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(viewport, start + QPoint(4, -4));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, start + QPoint(4, -4));
        QCOMPARE(drags, 0);

        struct Refused {
            const char* dragged;
            const char* target; // nullptr = the empty area
            const char* parentAfter;
        };
        for (Refused r : {Refused{"Speed cameras", "Tripods", ""}, // onto a descendant
                          Refused{"Fixed speed cameras", "Speed cameras", "Speed cameras"}, // onto its parent
                          Refused{"Fixed speed cameras", "Fixed speed cameras", "Speed cameras"}, // itself
                          Refused{"Parking", nullptr, ""}}) { // top level stays
            dragTo(r.dragged, r.target ? centre(r.target) : empty);
            QVERIFY2(!overAccepted, r.dragged);
            QCOMPARE(parentOf(r.dragged), QString(r.parentAfter));
        }
        QCOMPARE(drags, 4);
        QVERIFY(p.messages("error").empty());

        // Onto a category holding POIs: allowed over it, refused at the drop by the database.
        dragTo("Tripods", centre("Parking"));
        QVERIFY(overAccepted);
        QCOMPARE(p.messages("error"),
                 std::vector<std::string>{"Cannot move category to category containing POIs!"});
        QCOMPARE(parentOf("Tripods"), QString("Fixed speed cameras"));

        // A child onto the empty area becomes top-level, and stays selected.
        dragTo("Tripods", empty);
        QVERIFY(overAccepted);
        QVERIFY(p.node("Tripods").isValid() && !p.node("Tripods").parent().isValid());
        QCOMPARE(p.tree()->currentIndex(), p.node("Tripods"));
        QCOMPARE(p.scalar("select count(*) from Category_ParentCategory_Relation where Category_ID=" +
                          std::to_string(p.categoryId("Tripods"))),
                 0LL);
        // And back under another category.
        dragTo("Tripods", centre("Favourites"));
        QCOMPARE(parentOf("Tripods"), QString("Favourites"));

        // Another program's category drag is not taken.
        QMimeData foreign;
        foreign.setData(Db3TabController::categoryMimeType(), QByteArray::number(p.categoryId("Favourites")));
        QDragMoveEvent move(centre("Parking"), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QVERIFY(!move.isAccepted());
    }

    void categoryPageAlertAndDelete() {
        Program p;
        TMForm& w = p.start();
        p.tab().openFile(QString::fromStdString(p.copyTemplate("page.db3")));
        Db3Database& db = p.db();
        const int parking = p.categoryId("Parking");
        db.connection().exec("insert into PoiPartition_BaseAttributes (Icon_ID,MapZoomLevel,MapPriority,"
                             "AlertDistance) values (3,400000,3,NULL)");
        db.connection().exec(
            "insert into PoiPartition_Category_Relation (PoiPartition_ID,Category_ID) values (" +
            std::to_string(db.connection().lastInsertRowId()) + "," + std::to_string(parking) + ")");
        p.tab().reloadCategories();

        // The groups and fields of the page.
        auto* inspector = w.control<QTreeWidget>("JvInspector1");
        QStringList groups;
        for (int i = 0; i < inspector->topLevelItemCount(); ++i)
            groups << inspector->topLevelItem(i)->text(0);
        QCOMPARE(groups, QStringList({"Icon details", "Category details"}));
        QTreeWidgetItem* dims = p.inspectorItem("Image dimensions");
        QVERIFY(inspector->topLevelItem(0)->isExpanded() && !dims->isExpanded());
        QCOMPARE(dims->childCount(), 6);

        // Without a partition the switch changes nothing and says nothing.
        QVERIFY(p.tab().selectCategory(p.categoryId("Favourites")));
        QTreeWidgetItem* alert = p.inspectorItem("Alert");
        QCOMPARE(alert->text(1), QString("No") /* a word, not a raw value */);
        alert->setCheckState(1, Qt::Checked);
        QCOMPARE(p.inspectorItem("Alert")->checkState(1), Qt::Unchecked);
        QVERIFY(p.prompter.messages().empty());
        // With one it is written, reported, and shown from the file.
        QVERIFY(p.tab().selectCategory(parking));
        p.inspectorItem("Alert")->setCheckState(1, Qt::Checked);
        QCOMPARE(p.messages("information"), std::vector<std::string>{"Category alert ON."});
        QCOMPARE(p.inspectorItem("Alert")->text(1), QString("Yes"));
        QCOMPARE(p.scalar("select AlertDistance from PoiPartition_BaseAttributes"), 1LL);
        QCOMPARE(p.model()->categoryId(p.tree()->currentIndex()).value_or(-1), parking);
        // From the keyboard: Enter on the caption switches it back off.
        auto* inspectorAlert = p.inspectorItem("Alert");
        inspector->setCurrentItem(inspectorAlert, 0);
        QTest::keyClick(inspector, Qt::Key_Return);
        QCOMPARE(p.messages("information").back(), std::string("Category alert OFF."));
        QCOMPARE(p.inspectorItem("Alert")->checkState(1), Qt::Unchecked);
        // Only values are edited, never captions.
        QVERIFY(!inspector->itemDelegate()->createEditor(inspector, {}, inspector->model()->index(0, 0)));

        // "Delete category": refused with children, asked and done without.
        QVERIFY(p.tab().selectCategory(p.categoryId("Speed cameras")));
        w.action("Deletecategory1")->trigger();
        QCOMPARE(p.messages("warning"), std::vector<std::string>{"Cannot delete this category!"});
        QVERIFY(p.tab().selectCategory(p.categoryId("Mobile speed cameras")));
        p.prompter.answerYes();
        w.action("Deletecategory1")->trigger();
        QCOMPARE(p.messages("confirm"), std::vector<std::string>{"Delete category 'Mobile speed cameras' ?"});
        QVERIFY(!p.node("Mobile speed cameras").isValid());
        QCOMPARE(p.tree()->currentIndex(), p.node("Speed cameras")); // the parent takes the selection

        // The language list changes the names shown; the selection stays.
        const int speed = p.categoryId("Speed cameras");
        auto* lang = w.control<QComboBox>("ComboBoxLangDB3");
        lang->setCurrentIndex(lang->findText("German"));
        QCOMPARE(p.tree()->currentIndex().data().toString(), QString("Blitzer"));
        QCOMPARE(p.model()->categoryId(p.tree()->currentIndex()).value_or(-1), speed);
        QCOMPARE(w.control<QLabel>("DBText1")->text(), QString("Blitzer"));
        QVERIFY(p.node("Parking").isValid()); // no translation: the base name

        // "Vacuum current DB": the same file stays open, the tree reloaded from the start.
        w.action("VacuuncurrentDB1")->trigger();
        QCOMPARE(p.messages("information").back(),
                 std::string("Entire database has been successfully rebuilded."));
        QVERIFY(w.isDb3Open());
        QCOMPARE(p.tree()->currentIndex(), p.model()->index(0, 0));
        QVERIFY(p.node("Parking").isValid());
    }

    // Category edits by hand are steps of the history: Ctrl+Z in the tab takes them back,
    // Ctrl+Shift+Z does them again; opening or vacuuming forgets them.
    void categoryEditsAreUndoneAndRedone() {
        Program p;
        TMForm& w = p.start();
        p.tab().openFile(QString::fromStdString(p.copyTemplate("undo.db3")));
        QUndoStack* history = p.tab().undoStack();
        QCOMPARE(history->count(), 0);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        // Rename in the category page.
        QVERIFY(p.tab().selectCategory(p.categoryId("Parking")));
        p.inspectorItem("Category name")->setText(1, "Car parks");
        QVERIFY(p.node("Car parks").isValid());
        // Delete, asked first.
        QVERIFY(p.tab().selectCategory(p.categoryId("Mobile speed cameras")));
        const int mobile = p.categoryId("Mobile speed cameras");
        p.prompter.answerYes();
        w.action("Deletecategory1")->trigger();
        QVERIFY(!p.node("Mobile speed cameras").isValid());
        QCOMPARE(history->count(), 2);

        // Ctrl+Z: the category is back, with its id, and selected again.
        p.tree()->setFocus();
        QTest::keyClick(p.tree(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(p.node("Mobile speed cameras").isValid());
        QCOMPARE(p.categoryId("Mobile speed cameras"), mobile);
        QCOMPARE(p.model()->categoryId(p.tree()->currentIndex()).value_or(-1), mobile);
        QCOMPARE(p.scalar("select count(*) from Category_ParentCategory_Relation where Category_ID=" +
                          std::to_string(mobile)),
                 1LL);
        QTest::keyClick(p.tree(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(p.node("Parking").isValid());
        QVERIFY(!p.node("Car parks").isValid());
        QTest::keyClick(p.tree(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(p.node("Car parks").isValid());
        QCOMPARE(history->index(), 1);

        // Vacuuming may renumber rows: the history is forgotten.
        w.action("VacuuncurrentDB1")->trigger();
        QCOMPARE(history->count(), 0);
    }

    void iconsDialogListsAddsAndDrops() {
        Program p;
        TMForm& w = p.start();
        p.tab().openFile(QString::fromStdString(p.copyTemplate("icons.db3")));
        RgbaImage img;
        img.width = 34;
        img.height = 39;
        img.pixels.assign(34 * 39 * 4, 0);
        for (size_t i = 0; i < img.pixels.size(); i += 4) {
            img.pixels[i + 1] = 180;
            img.pixels[i + 3] = 255;
        }
        const std::string png = p.dir.file("new/tent.png");
        fs::create_directories(p.dir.file("new"));
        writeFileBytes(png, encodePng(img));

        std::vector<QString> before, afterAdd, afterDrop;
        whenModal([&](QWidget* w0) {
            auto* dlg = qobject_cast<Tdb3IconMaintainDlg*>(w0);
            QVERIFY(dlg);
            auto* list = dlg->findChild<QListWidget*>("JvImageListBoxIcons");
            auto texts = [list] {
                std::vector<QString> out;
                for (int i = 0; i < list->count(); ++i)
                    out.push_back(list->item(i)->text());
                return out;
            };
            before = texts();
            dlg->addIconFile(QString::fromStdString(png));
            afterAdd = texts();
            QCOMPARE(list->currentItem()->text(), QString("tent [0]"));
            p.prompter.answerYes();
            dlg->findChild<QPushButton*>("Button2")->click();
            afterDrop = texts();
            dlg->findChild<QPushButton*>("CancelBtn")->click();
        });
        w.action("Icons1")->trigger();
        QCOMPARE(before.size(), size_t(15));
        QCOMPARE(before.front(), QString("cafe [0]"));
        QVERIFY(std::find(before.begin(), before.end(), QString("camera [2]")) != before.end());
        QCOMPARE(afterAdd.size(), size_t(16));
        // Five icons are used by the six categories; everything else went.
        QCOMPARE(afterDrop, std::vector<QString>({"camera [2]", "camera_mobile [1]", "favourite [1]",
                                                  "fuel [1]", "parking [1]"}));
        QCOMPARE(p.messages("confirm"),
                 std::vector<std::string>{
                     "All unused icons will be deleted and icon index rebuilt. Are you sure?"});
        // The tree shows the renumbered icons with their own pictures.
        QCOMPARE(p.model()->rowCount(), 4);
        const CategoryRow* parking = p.db().findCategory(p.categoryId("Parking"));
        QCOMPARE(iconImage(p.node("Parking")), toQImage(*p.db().iconImageForBlob(parking->imageBlobId)));
        QVERIFY(p.messages("error").empty());
    }
};

QTEST_MAIN(Db3TabTest)
#include "Db3TabTest.moc"
