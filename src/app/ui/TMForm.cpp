/*
 * Builds the program's main window: the map-disc and DB3 tabs, whose working controls start
 * disabled and are looked up again by object name, the menus, menu bar and shortcuts that act on
 * those controls, and the recent-files list kept in the settings. Other parts take the controls
 * over after construction and register openers with setOpener. The window only calls those
 * openers, for recent files and for reopening the last files at start. Order matters: the tabs
 * exist before menus and shortcuts look controls up, stored values are restored before
 * attachControllers, and reopenLast runs from a zero timer. Prompts go through m_router, so
 * reopening can collect messages quietly.
 */
#include "app/ui/TMForm.h"

#include "app/AppInfo.h"
#include "settings/Preferences.h"
#include "app/ui/TInfoDlg.h"
#include "app/ui/TPreferencesDlg.h"
#include "cards/ui/CheckCardDialog.h"
#include "recipes/ui/RunRecipeDialog.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/ui/FormStorage.h"
#include "common/ui/Named.h"
#include "common/ui/PathEdit.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/StatusLine.h"
#include "common/ui/UiText.h"
#include "common/ui/FixedFont.h"
#include "common/MessageText.h"
#include "settings/SettingsKeys.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace ardelon {

namespace {

// A caption label; its name is the value label's name with "Caption" appended, so both
// can be found.
QLabel* caption(const char* text, const char* name, QWidget* buddy = nullptr) {
    auto* l = new QLabel(trq(text));
    l->setObjectName(QString::fromLatin1(name));
    // With a buddy, a mnemonic in the caption moves focus to that control. The fact rows pass
    // none, since their values are only labels.
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

QLabel* valueLabel(const char* name) {
    auto* l = named(new QLabel, name);
    // The value can be selected and copied with the mouse. The minimum width keeps an empty value
    // from collapsing its row.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setMinimumWidth(40);
    return l;
}

// Menu items start disabled: the subsystem that carries a command out enables it.
QAction* item(QMenu* menu, const char* name, const char* text) {
    QAction* a = menu->addAction(trq(text));
    a->setObjectName(QString::fromLatin1(name));
    a->setEnabled(false);
    return a;
}

QMenu* submenu(QMenu* menu, const char* name, const char* text) {
    QMenu* sub = menu->addMenu(trq(text));
    sub->setObjectName(QString::fromLatin1(name));
    // The submenu and its menu action carry the same name. This is why action() skips actions that
    // own a menu.
    sub->menuAction()->setObjectName(QString::fromLatin1(name));
    return sub;
}

QIcon themed(const char* name, QStyle::StandardPixmap fallback, const QWidget* w) {
    // When the icon theme has no icon of that name, the style's standard icon is used, so each
    // button gets an icon on any platform.
    return QIcon::fromTheme(QString::fromLatin1(name), w->style()->standardIcon(fallback));
}

// A tab's category tree on the left keeps its width when the window grows; the detail
// pages beside it take the rest, and neither can be collapsed away.
void treeBesideDetail(QSplitter* split) {
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    // These are starting sizes. The splitter scales them to its real width, so the tree starts at
    // about 265/1165 of it.
    split->setSizes({265, 900});
}

QToolButton* toolButton(const char* name, const char* text, const QIcon& icon) {
    auto* b = named(new QToolButton, name);
    b->setText(trq(text));
    b->setIcon(icon);
    // Text beside the icon. With auto-raise the button looks flat until the pointer is over it.
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

QLineEdit* readOnlyEdit(const char* name) {
    auto* e = named(new QLineEdit, name);
    // Read-only rather than disabled, so the value stays readable and can be selected and copied.
    e->setReadOnly(true);
    return e;
}

// A memo with its own "Save" item above the usual edit commands.
QPlainTextEdit* memoWithSave(const char* name, const char* saveName, const char* menuName, QWidget* owner) {
    auto* memo = named(new QPlainTextEdit, name);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(fixedPitchFont());
    // The menu is parented to owner, so it and its Save action live as long as the window; the
    // window finds the Save action by saveName.
    auto* menu = named(new QMenu(owner), menuName);
    item(menu, saveName, "Save");
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(memo, &QWidget::customContextMenuRequested, memo, [memo, menu](const QPoint& pos) {
        // createStandardContextMenu builds a new menu for the current state (selection, undo) on
        // every request and leaves ownership with the caller, hence the delete after exec.
        QMenu* standard = memo->createStandardContextMenu(pos);
        // The shared items go before the first standard entry. If the standard menu were empty,
        // value(0) is null and they are appended.
        standard->insertActions(standard->actions().value(0), menu->actions());
        // The separator goes before the entry whose index equals the number of shared items, which
        // is the first standard one. With just Save, that is index 1.
        standard->insertSeparator(standard->actions().value(menu->actions().size()));
        // exec blocks until the menu closes, so `standard` is still alive for the cleanup below.
        standard->exec(memo->viewport()->mapToGlobal(pos));
        // The shared items belong to `menu`; only the copy of the standard menu goes.
        for (QAction* a : menu->actions())
            standard->removeAction(a);
        delete standard;
    });
    return memo;
}

// The folders the file dialogs used last, by kind of file, in section "LastFolders".
class SettingsFolderMemory : public FolderMemory {
public:
    explicit SettingsFolderMemory(Settings& settings) : m_settings(settings) {}
    QString folder(const QString& kind) const override {
        return qs(m_settings.readString(key(kind)));
    }
    void remember(const QString& kind, const QString& folder) override {
        // Whatever guarded reports goes to m_quiet, which shows nothing.
        guarded(m_quiet, [&] { m_settings.writeString(key(kind), ss(folder)); });
    }

private:
    // For example, kind "db3" gives the key LastFolders\db3; the backslash separates section and
    // name, as in the recent-file keys.
    static std::string key(const QString& kind) { return "LastFolders\\" + ss(kind); }
    // A settings file that cannot be written costs the remembered folder, nothing else.
    struct Silent : Prompter {
        void information(const std::string&) override {}
        void warning(const std::string&) override {}
        void error(const std::string&) override {}
        // Questions are answered No, so a failed write never waits for the person.
        bool confirm(const std::string&) override { return false; }
        bool okCancel(const std::string&) override { return false; }
        bool askText(const std::string&, const std::string&, std::string&) override { return false; }
    };
    Settings& m_settings;
    Silent m_quiet;
};

// Qt's own texts (the file dialog, the buttons of message boxes) in the program's
// language, from the translations Qt ships; English needs none.
void installQtTranslations(const std::string& language) {
    // Remembers the one translator this function installed, so a second call replaces it instead
    // of stacking another.
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // Any earlier translator is already gone, so English leaves Qt's texts untranslated.
    if (language == "en" || language.empty())
        return;
    auto* translator = new QTranslator;
    // For example, language "de" loads qtbase_de from Qt's translations folder.
    if (translator->load(QStringLiteral("qtbase_") + qs(language),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator)) {
        installed = translator;
        return;
    }
    // If loading or installing fails, the translator is dropped and Qt's own texts stay in
    // English.
    delete translator;
}

// The recent files are stored as Item1 up to Item{kMaxRecent} in section RecentFiles, each as
// "kind:path".
constexpr const char* kRecentSection = "RecentFiles\\Item";

QAction* windowAction(QWidget* owner, QMenu* menu, const char* name, const char* text,
                      const QKeySequence& shortcut = {}) {
    // The window owns the action, so findChildren in action() finds it whichever menu shows it.
    auto* a = new QAction(trq(text), owner);
    a->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        // Also while the menu bar is hidden.
        owner->addAction(a);
    }
    menu->addAction(a);
    return a;
}

} // namespace

// m_context gets m_router as its prompter, so everything that prompts through the context can be
// diverted by a RoutingPrompter::Quiet during reopenLast.
TMForm::TMForm(AppContext context, QWidget* parent)
    : QMainWindow(parent), m_router(context.prompter),
      m_context{std::move(context.paths), context.settings, m_router, std::move(context.startup)},
      m_folderMemory(std::make_unique<SettingsFolderMemory>(m_context.settings)) {
    setObjectName(QStringLiteral("MForm"));
    // Installed before any widget or dialog is built, so Qt's own texts are in the program's
    // language from the start.
    installQtTranslations(m_context.startup.language);
    // File dialogs read and store their last folders through this object until the destructor
    // takes it back.
    FolderMemory::setCurrent(m_folderMemory.get());
    setWindowTitle(qs(mainWindowCaption()));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("applications-science"),
                                   style()->standardIcon(QStyle::SP_DriveDVDIcon)));

    m_pages = named(new QTabWidget(this), "JvPageControl1");
    m_pages->setDocumentMode(true);
    m_pages->addTab(buildMapDiscTab(), trq("Build in DVD POIs"));
    m_pages->addTab(buildDb3Tab(), trq("DB3 POIs"));
    // Index 0 is the map-disc tab and index 1 is the DB3 tab, so the DB3 tab is in front unless
    // the stored JvPageControl1.TabIndex says otherwise at restore.
    m_pages->setCurrentIndex(1);
    setCentralWidget(m_pages);

    // buildMenus needs the tabs' controls. buildMenuBar reuses the tools menu built there.
    // buildShortcuts connects ActionFind from the menu bar and the Delete items from the menus, so
    // these three calls keep this order.
    buildMenus();
    buildMenuBar();
    buildShortcuts();
    named(statusBar(), "StatusBar");
    // A default size. Form storage is created with FullPlacement and can put back a stored
    // placement at restore.
    resize(1200, 760);

    setupFormStorage();
    // The stored properties come back now, before anything is opened: a stored DB3 file
    // name is only shown, the person opens it with "Reload".
    m_storage->restore();
    // Called after the restore, so what it sets up finds the stored texts and indexes already in
    // place.
    attachControllers();
    // After the window is up: a large disc takes a moment, and the window shows meanwhile.
    QTimer::singleShot(0, this, &TMForm::reopenLast);
}

TMForm::~TMForm() {
    // Controllers first (they close what they opened, e.g. the DB3 connection), while
    // the controls they use still exist.
    for (auto it = m_controllers.rbegin(); it != m_controllers.rend(); ++it)
        delete it->data();
    m_controllers.clear();
    // A window closed normally saved when it was hidden; one destroyed without being
    // closed (or never shown) saves here, while every control still exists.
    if (m_storage && m_storage->isRestored() && !m_storage->isSaved())
        m_storage->save();
    // Another window may have made its own memory current since; only this window's own pointer is
    // cleared, so none left behind points at a deleted object.
    if (FolderMemory::current() == m_folderMemory.get())
        FolderMemory::setCurrent(nullptr);
}

QWidget* TMForm::buildMapDiscTab() {
    auto* page = named(new QWidget, "TabSheetMapDisc");
    auto* layout = new QVBoxLayout(page);

    auto* panel = named(new QWidget, "PanelMapDisc");
    auto* top = new QGridLayout(panel);
    top->setContentsMargins(0, 0, 0, 0);

    // Folder mode: a map disc is chosen as a drive or folder, not as a file.
    auto* dir = named(new PathEdit(PathEdit::Mode::Folder), "DirectoryEdit");
    dir->setDialogTitle(trq("Select RNS510 DVD map disc/folder"));
    dir->setPlaceholderText(trq("Select RNS510 DVD map disc/folder"));
    dir->setMinimumWidth(220);
    dir->setFileKind(QStringLiteral("disc"));
    auto* load = named(new QPushButton(themed("view-refresh", QStyle::SP_BrowserReload, this), trq("Load")),
                       "ButtonLoad");
    // The tooltip names F5, which buildShortcuts binds to this button while the tab has the focus.
    load->setToolTip(trq("Load") + QStringLiteral(" (F5)"));
    auto* lang = named(new QComboBox, "ComboBoxLang");
    // Keeps the combo six characters wide even while it has no languages.
    lang->setMinimumContentsLength(6);
    auto* burn = named(new QPushButton(themed("media-optical-burn", QStyle::SP_DriveDVDIcon, this),
                                       trq("Create ISO && Burn DVD")),
                       "ButtonBurn");
    auto* mr = named(new QPushButton(trq("Multi rebuild")), "ButtonMR");
    auto* prefs = toolButton("SpeedButtonPrefs", "Preferences",
                             themed("preferences-system", QStyle::SP_FileDialogDetailedView, this));
    auto* info =
        toolButton("SpeedButton1", "Info", themed("help-about", QStyle::SP_MessageBoxInformation, this));

    auto* row1 = new QHBoxLayout;
    row1->addWidget(dir, 1);
    row1->addWidget(load);
    row1->addSpacing(8);
    row1->addWidget(caption("Lang:", "LabelLangCaption", lang));
    row1->addWidget(lang);
    row1->addSpacing(8);
    row1->addWidget(burn);
    row1->addWidget(mr);
    row1->addStretch();
    row1->addWidget(prefs);
    row1->addWidget(info);
    top->addLayout(row1, 0, 0);

    auto* row2 = new QHBoxLayout;
    struct Fact {
        const char* text;
        const char* captionName;
        const char* name;
    };
    // Four caption/value pairs in one row. The value labels are empty here and are found later by
    // their names.
    for (Fact f :
         {Fact{"Volume:", "LabelVOLCaption", "LabelVOL"},
          Fact{"DB version:", "LabelDBVerCaption", "LabelDBVer"},
          Fact{"Area:", "LabelAreaCaption", "LabelArea"}, Fact{"Version:", "LabelVERCaption", "LabelVER"}}) {
        row2->addWidget(caption(f.text, f.captionName));
        row2->addWidget(valueLabel(f.name));
        row2->addSpacing(12);
    }
    row2->addStretch();
    top->addLayout(row2, 1, 0);
    layout->addWidget(panel);

    m_mapDiscSplitter = named(new QSplitter(Qt::Horizontal), "SplitterMapDisc");
    auto* tv = named(new QTreeWidget, "TV");
    // The tree's items come from the loaded disc; they cannot be edited in place, and their menu
    // is PopupMenuTree from buildMenus.
    tv->setHeaderHidden(true);
    tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv->setContextMenuPolicy(Qt::CustomContextMenu);
    tv->setMinimumWidth(120);
    m_mapDiscSplitter->addWidget(tv);
    // The detail pages hide until a language is loaded; their panel keeps the splitter's
    // share meanwhile, so the tree keeps its width.
    auto* detailPanel = named(new QWidget, "PanelDetail");
    auto* detailLayout = new QVBoxLayout(detailPanel);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(buildMapDiscDetail());
    m_mapDiscSplitter->addWidget(detailPanel);
    treeBesideDetail(m_mapDiscSplitter);
    layout->addWidget(m_mapDiscSplitter, 1);

    // Nothing of the map disc works before a disc is loaded (and before the map-disc
    // part of the program takes these controls over).
    for (QWidget* w : std::initializer_list<QWidget*>{dir, load, lang, burn, mr, tv})
        w->setEnabled(false);
    // The preferences and Info buttons stay enabled, so both work before any disc is loaded.
    connect(prefs, &QToolButton::clicked, this, &TMForm::SpeedButtonPrefsClick);
    connect(info, &QToolButton::clicked, this, &TMForm::SpeedButton1Click);
    return page;
}

QWidget* TMForm::buildMapDiscDetail() {
    auto* pc = named(new QTabWidget, "PageControl");

    auto* detail = named(new QWidget, "TabSheet2");
    auto* form = new QFormLayout(detail);
    auto* iconRow = new QHBoxLayout;
    auto* image = named(new QLabel, "ImageCat");
    // A fixed frame for the category's image, so the row does not jump when images of other sizes
    // are shown.
    image->setFixedSize(34, 39);
    image->setFrameShape(QFrame::StyledPanel);
    iconRow->addWidget(image);
    iconRow->addWidget(named(new QLabel, "Labellocimg"));
    iconRow->addStretch();
    form->addRow(iconRow);
    auto* catId = named(new QSpinBox, "RxSpinEditCatID");
    // The range covers every non-negative int, so any category id is shown without being clamped.
    catId->setRange(0, std::numeric_limits<int>::max());
    catId->setReadOnly(true);
    // Read-only and without arrows, it only displays the selected category's id.
    catId->setButtonSymbols(QAbstractSpinBox::NoButtons);
    form->addRow(caption("Category ID:", "LabelCatIDCaption", catId), catId);
    auto* catName = readOnlyEdit("EditCatName");
    form->addRow(caption("Category name:", "LabelCatNameCaption", catName), catName);
    auto* gcat = named(new QCheckBox, "CheckBoxGcat");
    // Disabled, so it shows whether the category is a group without letting it be changed.
    gcat->setEnabled(false);
    form->addRow(caption("Is group category:", "LabelGcatCaption", gcat), gcat);
    auto* lines = named(new QPlainTextEdit, "MemoDetail");
    lines->setReadOnly(true);
    lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    lines->setFont(fixedPitchFont());
    form->addRow(caption("Involved lines:", "LabelInvolvedCaption", lines), lines);
    auto* icon = readOnlyEdit("EditLIcon");
    auto* iconLine = new QHBoxLayout;
    iconLine->addWidget(icon, 1);
    iconLine->addWidget(named(new QLabel, "StaticTextIconSize"));
    form->addRow(caption("Icon file:", "LabelLIconCaption", icon), iconLine);
    struct Box {
        const char* text;
        const char* captionName;
        const char* name;
    };
    // Five more read-only rows, each with a caption that is the control's buddy.
    for (Box b : {Box{"Search attrib. values (from SADESC):", "LabelLSACaption", "EditLSA"},
                  Box{"List attrib. values (from IADESC):", "LabelLIACaption", "EditLIA"},
                  Box{"Search form:", "LabelLSEACaption", "EditLSEA"},
                  Box{"URL/IDX:", "LabelLUrlCaption", "EditLUrl"},
                  Box{"Max map scale:", "LabelLMapScaleCaption", "EditLMapScale"}}) {
        auto* e = readOnlyEdit(b.name);
        form->addRow(caption(b.text, b.captionName, e), e);
    }
    pc->addTab(detail, trq("Detail"));

    auto* lsc = named(new QWidget, "TabSheet1");
    (new QVBoxLayout(lsc))->addWidget(memoWithSave("Memo1", "Save1", "PopupMenuMemo1", this));
    pc->addTab(lsc, QStringLiteral("TabSheet1"));
    auto* sf = named(new QWidget, "TabSheetSF");
    (new QVBoxLayout(sf))->addWidget(memoWithSave("MemoSF", "MenuItem1", "PopupMenuMemoSF", this));
    pc->addTab(sf, QStringLiteral("SF"));
    auto* st = named(new QWidget, "TabSheetST");
    (new QVBoxLayout(st))->addWidget(memoWithSave("MemoST", "MenuItem2", "PopupMenuMemoST", this));
    pc->addTab(st, QStringLiteral("ST"));

    // Hidden until a language is loaded; PanelDetail keeps the splitter's share meanwhile.
    pc->setVisible(false);
    return pc;
}

QWidget* TMForm::buildDb3Tab() {
    auto* page = named(new QWidget, "TabSheetDB3");
    auto* layout = new QVBoxLayout(page);

    auto* panel = named(new QWidget, "PanelDB3");
    auto* top = new QVBoxLayout(panel);
    top->setContentsMargins(0, 0, 0, 0);

    auto* newDb = named(new QPushButton(themed("document-new", QStyle::SP_FileIcon, this), trq("New")),
                        "SpeedButtonDb3New");
    auto* file = named(new PathEdit(PathEdit::Mode::OpenFile), "JvFilenameEditDB3");
    file->setFilter(trq("SQLlite files (*.db3)|*.db3"));
    file->setDefaultSuffix(QStringLiteral("db3"));
    file->setFileKind(QStringLiteral("db3"));
    file->setDialogTitle(trq("Open database"));
    file->setMinimumWidth(220);
    auto* reload =
        named(new QPushButton(themed("view-refresh", QStyle::SP_BrowserReload, this), trq("Reload")),
              "ButtonDB3Load");
    reload->setToolTip(trq("Reload") + QStringLiteral(" (F5)"));
    auto* langDb3 = named(new QComboBox, "ComboBoxLangDB3");
    langDb3->setMinimumContentsLength(8);
    auto* imageSet = named(new QComboBox, "ComboBoxDB3ImageSet");
    imageSet->setMinimumContentsLength(8);
    auto* tools = toolButton("JvArrowButtonDb3Tools", "Tools",
                             themed("applications-utilities", QStyle::SP_FileDialogListView, this));
    // Unlike the flat Preferences and Info buttons, this one keeps its button frame.
    tools->setAutoRaise(false);
    // The menu opens on a click of the button itself as well as on its arrow.
    tools->setPopupMode(QToolButton::InstantPopup);
    auto* prefs = toolButton("SpeedButtonPrefdb3", "Preferences",
                             themed("preferences-system", QStyle::SP_FileDialogDetailedView, this));
    // The second Info button calls the same slot as the map-disc tab's button.
    auto* info =
        toolButton("SpeedButton2", "Info", themed("help-about", QStyle::SP_MessageBoxInformation, this));

    auto* row1 = new QHBoxLayout;
    row1->addWidget(newDb);
    row1->addSpacing(8);
    row1->addWidget(caption("DB3 file:", "LabelDB3FileCaption", file));
    row1->addWidget(file, 1);
    row1->addWidget(reload);
    row1->addSpacing(8);
    row1->addWidget(caption("Lang:", "LabelLangDB3Caption", langDb3));
    row1->addWidget(langDb3);
    row1->addWidget(caption("Icon set:", "LabelImageSetCaption", imageSet));
    row1->addWidget(imageSet);
    row1->addSpacing(8);
    row1->addWidget(tools);
    row1->addStretch();
    row1->addWidget(prefs);
    row1->addWidget(info);
    top->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    struct Fact {
        const char* text;
        const char* captionName;
        const char* name;
    };
    for (Fact f : {Fact{"DB ID:", "LabelDBIDCaption", "LabelDBID"},
                   Fact{"Created:", "LabelDBCREATEDCaption", "LabelDBCREATED"},
                   Fact{"Core ver.:", "LabelDBCORECaption", "LabelDBCORE"},
                   Fact{"POI ver.:", "LabelDBPOICaption", "LabelDBPOI"}}) {
        row2->addWidget(caption(f.text, f.captionName));
        row2->addWidget(valueLabel(f.name));
        row2->addSpacing(12);
    }
    row2->addStretch();
    auto* gauge = named(new QProgressBar, "GaugeProgress");
    gauge->setMinimumWidth(200);
    gauge->setVisible(false);
    row2->addWidget(gauge);
    top->addLayout(row2);
    layout->addWidget(panel);

    auto* split = named(new QSplitter(Qt::Horizontal), "SplitterDB3");
    // A view: the DB3 part gives it a model over the category rows.
    auto* tree = named(new QTreeView, "JvDBTreeViewDB3");
    tree->setHeaderHidden(true);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setMinimumWidth(150);
    split->addWidget(tree);

    auto* pc = named(new QTabWidget, "PageControlDB3");
    auto* cat = named(new QWidget, "TabSheetCategory");
    auto* catLayout = new QVBoxLayout(cat);
    auto* head = new QHBoxLayout;
    auto* catImage = named(new QLabel, "ImageDB3Cat");
    catImage->setMinimumSize(20, 23);
    head->addWidget(catImage);
    auto* catName = named(new QLabel, "DBText1");
    QFont bold = catName->font();
    bold.setBold(true);
    // The category's name is shown bold and 1.2 times the label's point size.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    catName->setFont(bold);
    head->addWidget(catName, 1);
    catLayout->addLayout(head);
    auto* inspector = named(new QTreeWidget, "JvInspector1");
    inspector->setColumnCount(2);
    inspector->setHeaderHidden(true);
    inspector->setAlternatingRowColors(true);
    catLayout->addWidget(inspector, 1);
    pc->addTab(cat, trq("Category"));
    pc->addTab(buildDb3PoiListPage(), trq("POI list"));
    // The POI list page is in front unless the stored PageControlDB3.TabIndex says otherwise.
    pc->setCurrentIndex(1);
    split->addWidget(pc);
    treeBesideDetail(split);
    layout->addWidget(split, 1);

    // Disabled as built: the DB3 tab's controller enables what it operates, so the window
    // without it opens or changes no file.
    for (QWidget* w : std::initializer_list<QWidget*>{newDb, file, reload, langDb3, imageSet, tools})
        w->setEnabled(false);
    connect(prefs, &QToolButton::clicked, this, &TMForm::SpeedButtonPrefdb3Click);
    connect(info, &QToolButton::clicked, this, &TMForm::SpeedButton1Click);
    return page;
}

QWidget* TMForm::buildDb3PoiListPage() {
    auto* page = named(new QWidget, "TabSheetPOIList");
    auto* layout = new QHBoxLayout(page);
    auto* split = named(new QSplitter(Qt::Horizontal), "SplitterPOIList");

    // The grid and search box sit above the POI detail list; the 3:2 stretch gives the list the
    // larger part when the height changes.
    auto* listSide = new QSplitter(Qt::Vertical);
    listSide->setObjectName(QStringLiteral("SplitterPOIDetail"));
    auto* listPanel = new QWidget;
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    auto* search = named(new QLineEdit, "JvEdit1");
    search->setPlaceholderText(trq("Enter search text..."));
    search->setToolTip(trq("For search inside name start with %"));
    search->setClearButtonEnabled(true);
    listLayout->addWidget(search);
    auto* grid = named(new QTableView, "JvDBGridPOI");
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->verticalHeader()->setVisible(false);
    // Row height is the font's height plus six pixels.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // The POI list's model replaces this empty one; until then it shows the same captions.
    auto* empty = new QStandardItemModel(0, 3, grid);
    empty->setHorizontalHeaderLabels({trq("Name"), trq("Latitude"), trq("Longitude")});
    grid->setModel(empty);
    // 194 + 91 + 81 gives 366 pixels for the three columns, which fits in the 450 share given to
    // the list side below.
    grid->setColumnWidth(0, 194);
    grid->setColumnWidth(1, 91);
    grid->setColumnWidth(2, 81);
    // The last column takes any width left over, so the grid has no empty area on its right.
    grid->horizontalHeader()->setStretchLastSection(true);
    listLayout->addWidget(grid, 1);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(caption("Total rec. count:", "LabelDB3POIRecCountCaption"));
    countRow->addWidget(valueLabel("LabelDB3POIRecCount"));
    countRow->addStretch();
    listLayout->addLayout(countRow);
    listSide->addWidget(listPanel);
    auto* details = named(new QTreeWidget, "JvInspectorPoiDetail");
    details->setColumnCount(2);
    details->setHeaderHidden(true);
    details->setAlternatingRowColors(true);
    details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listSide->addWidget(details);
    listSide->setStretchFactor(0, 3);
    listSide->setStretchFactor(1, 2);
    split->addWidget(listSide);

    auto* mapSide = new QWidget;
    auto* mapLayout = new QVBoxLayout(mapSide);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    auto* mapBar = new QHBoxLayout;
    auto* zoom = named(new QDoubleSpinBox, "JvSpinEditZoom");
    zoom->setDecimals(0);
    // Zoom levels 3 to 18 in whole steps, starting at 10 unless a stored JvSpinEditZoom.Value
    // replaces it.
    zoom->setRange(3, 18);
    zoom->setValue(10);
    // Arrows (and the wheel) only: a half-typed zoom level would reach the map.
    zoom->findChild<QLineEdit*>()->setReadOnly(true);
    mapBar->addWidget(caption("Zoom level:", "LabelZoomCaption", zoom));
    mapBar->addWidget(zoom);
    mapBar->addSpacing(12);
    // A plain check box; nothing here connects it.
    mapBar->addWidget(named(new QCheckBox(trq("Locate on click only")), "CheckBoxMapRefr"));
    mapBar->addStretch();
    mapLayout->addLayout(mapBar);
    // The map's place; the map view goes into its layout.
    auto* browser = named(new QFrame, "WebBrowser");
    browser->setFrameShape(QFrame::StyledPanel);
    auto* browserLayout = new QVBoxLayout(browser);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    browser->setMinimumSize(240, 200);
    browser->setAutoFillBackground(true);
    browser->setBackgroundRole(QPalette::Base);
    mapLayout->addWidget(browser, 1);
    split->addWidget(mapSide);
    // When the window grows, the list side and the map share the extra width 2:3.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    // Shares, not pixels, until the first layout: room for the three columns at their
    // designed widths, the rest for the map.
    split->setSizes({450, 550});
    layout->addWidget(split);

    // The search box stays disabled until the POI list part enables it; Ctrl+F checks this before
    // moving focus there.
    search->setEnabled(false);
    return page;
}

void TMForm::buildMenus() {
    // Every item in these menus starts disabled, via item(). The parts that carry out the commands
    // enable them and connect them by name.
    auto* tree = named(new QMenu(this), "PopupMenuTree");
    QMenu* add = submenu(tree, "AddPOIgroupcategory1", "Add POI/group category");
    item(add, "Addpoicategoryafterselectedpoi", "- after selected poi");
    item(add, "Addpoicategorybeforeselectedpoi", "- before selected poi");
    item(add, "as1stchild1", "- as 1st child of selected group");
    tree->addSeparator();
    // The | in the caption is shown as it stands.
    QMenu* share = submenu(tree, "menuSharepoi", "Link POI|cat - Copy/Paste");
    item(share, "Copyselected1", "Copy selected");
    share->addSeparator();
    item(share, "Pasteafterselected1", "Paste after selected");
    item(share, "Pastebeforeselected1", "Paste before selected");
    item(share, "Pasteas1stchildofselectedgroup1", "Paste as 1st child of selected group");
    QMenu* link = submenu(tree, "menuLinkpoi", "Link POI|cat from selection");
    item(link, "Pasteafterselected2", "- after selected");
    item(link, "Pastebeforeselected2", "- before selected");
    item(link, "as1stchildofselectedgroup1", "- as 1st child of selected group");
    tree->addSeparator();
    item(tree, "Unlink1", "Unlink");
    item(tree, "Unlinkalloccurency1", "Unlink all occurrences");
    item(tree, "Delete1", "Delete");
    tree->addSeparator();
    item(tree, "RebuildnewIDXURL1", "Rebuild new IDX/URL");

    auto* db3Tree = named(new QMenu(this), "PopupMenuDB3Tree");
    QMenu* addCat = submenu(db3Tree, "Addcategory1", "Add category");
    item(addCat, "tocurrenttreelevel1", "- as sibling");
    item(addCat, "aschild1", "- as child");
    item(db3Tree, "Editcategory1", "Edit category");
    item(db3Tree, "Deletecategory1", "Delete category");
    db3Tree->addSeparator();
    item(db3Tree, "AddPOIs1", "Add POIs");
    db3Tree->addSeparator();
    item(db3Tree, "DeletePOIs1", "Delete POIs");
    db3Tree->addSeparator();
    item(db3Tree, "ExtractPOIs1", "Extract POIs");

    auto* tools = named(new QMenu(this), "PopupMenuDB3Tools");
    item(tools, "Icons1", "Icons...");
    item(tools, "Batchpoirebuild1", "Batch POI rebuild...");
    tools->addSeparator();
    item(tools, "ransfercustomdbtoSDcard1", "Transfer current DB to SD card");
    tools->addSeparator();
    item(tools, "VacuuncurrentDB1", "Vacuum current DB");
    // The button shows this menu. buildMenuBar puts the same action objects into the Tools menu,
    // so enabling one enables both.
    control<QToolButton>("JvArrowButtonDb3Tools")->setMenu(tools);

    auto* poiList = named(new QMenu(this), "PopupMenuPOIlist");
    item(poiList, "Delete2", "Delete POI");
    poiList->addSeparator();
    item(poiList, "Showallonmap1", "Show all on map");

    // Context menus: the map-disc tree always (its items are enabled per node), the
    // DB3 tree only while a DB3 file is open, the POI list always.
    auto* tv = control<QTreeWidget>("TV");
    connect(tv, &QWidget::customContextMenuRequested, this,
            [tv, tree](const QPoint& pos) { tree->popup(tv->viewport()->mapToGlobal(pos)); });
    auto* db3TreeView = control<QTreeView>("JvDBTreeViewDB3");
    connect(db3TreeView, &QWidget::customContextMenuRequested, this,
            [this, db3TreeView, db3Tree](const QPoint& pos) {
                // m_db3Open is set only through setDb3Open.
                if (m_db3Open)
                    db3Tree->popup(db3TreeView->viewport()->mapToGlobal(pos));
            });
    auto* grid = control<QTableView>("JvDBGridPOI");
    connect(grid, &QWidget::customContextMenuRequested, this,
            [grid, poiList](const QPoint& pos) { poiList->popup(grid->viewport()->mapToGlobal(pos)); });
}

void TMForm::buildShortcuts() {
    // F5 loads on whichever tab has the focus.
    auto f5 = [this](const char* pageName, const char* buttonName) {
        // Parented to the tab page with a widget-with-children context, each F5 fires only while
        // focus is inside its own page, so the two F5 shortcuts never compete.
        auto* sc = new QShortcut(QKeySequence(Qt::Key_F5), control<QWidget>(pageName));
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        auto* button = control<QPushButton>(buttonName);
        connect(sc, &QShortcut::activated, button, [button] {
            // A disabled button makes F5 do nothing, like a click on it.
            if (button->isEnabled())
                button->click();
        });
    };
    f5("TabSheetMapDisc", "ButtonLoad");
    f5("TabSheetDB3", "ButtonDB3Load");

    // Ctrl+F ("Edit > Find...") goes to the POI search box from anywhere.
    connect(action("ActionFind"), &QAction::triggered, this, [this] {
        auto* search = control<QLineEdit>("JvEdit1");
        if (!search->isEnabled())
            return;
        // Index 1 of JvPageControl1 is the DB3 tab, and index 1 of PageControlDB3 is the POI list
        // page.
        m_pages->setCurrentIndex(1);
        control<QTabWidget>("PageControlDB3")->setCurrentIndex(1);
        search->setFocus(Qt::ShortcutFocusReason);
        search->selectAll();
    });

    // Delete acts on the list that has the focus, like its menu item.
    auto bindDelete = [this](const char* actionName, const char* viewName) {
        QAction* a = action(actionName);
        a->setShortcut(QKeySequence::Delete);
        // With a widget context the shortcut fires only while that view has focus, and it must be
        // added to the view to work there. A still-disabled item's shortcut does nothing.
        a->setShortcutContext(Qt::WidgetShortcut);
        control<QWidget>(viewName)->addAction(a);
    };
    bindDelete("Delete2", "JvDBGridPOI");
    bindDelete("Deletecategory1", "JvDBTreeViewDB3");
    bindDelete("Delete1", "TV");
}

void TMForm::setupFormStorage() {
    // Stored under TMForm with the full window placement. Its problems are reported through
    // m_context.prompter, that is, through the router.
    m_storage = new FormStorage(this, m_context.settings, QStringLiteral("TMForm"),
                                FormStorage::FullPlacement, &m_context.prompter);
    // Each entry names a control and the property that is saved and restored.
    m_storage->add({"TV.Width", "DirectoryEdit.Text", "JvPageControl1.TabIndex", "PageControlDB3.TabIndex",
                    "JvFilenameEditDB3.Text", "JvSpinEditZoom.Value"});
    auto* lang = control<QComboBox>("ComboBoxLang");
    m_storage->addCustom(
        "ComboBoxLang.ItemIndex", FormStorage::Kind::Integer,
        [this, lang] { return QVariant(lang->count() > 0 ? lang->currentIndex() : m_pendingLangIndex); },
        [this, lang](const QVariant& v) {
            // The stored index is remembered even when the combo cannot take it yet.
            m_pendingLangIndex = v.toInt();
            if (lang->count() > 0)
                lang->setCurrentIndex(m_pendingLangIndex);
        });
}

void TMForm::buildMenuBar() {
    QMenuBar* bar = named(menuBar(), "MainMenuBar");
    auto* mapDiscTab = control<QWidget>("TabSheetMapDisc");
    auto* db3Tab = control<QWidget>("TabSheetDB3");
    // A menu command acts exactly like a click on its button and does nothing while the button is
    // disabled.
    auto clickIfEnabled = [](QAbstractButton* b) {
        if (b->isEnabled())
            b->click();
    };

    // File: the commands of the two tabs' top rows.
    QMenu* file = named(bar->addMenu(trq("&File")), "MenuFile");
    auto* newDb = windowAction(this, file, "ActionNewDatabase", "&New database", QKeySequence::New);
    connect(newDb, &QAction::triggered, this, [this, db3Tab, clickIfEnabled] {
        m_pages->setCurrentWidget(db3Tab);
        clickIfEnabled(control<QPushButton>("SpeedButtonDb3New"));
    });
    auto* openDb = windowAction(this, file, "ActionOpenDatabase", "&Open database...", QKeySequence::Open);
    // The DB3 tab comes to the front even when the file edit is still disabled and no dialog
    // opens.
    connect(openDb, &QAction::triggered, this, [this, db3Tab] {
        m_pages->setCurrentWidget(db3Tab);
        auto* edit = control<PathEdit>("JvFilenameEditDB3");
        if (edit->isEnabled())
            edit->browse();
    });
    auto* openDisc = windowAction(this, file, "ActionOpenDisc", "Open &map disc...",
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(openDisc, &QAction::triggered, this, [this, mapDiscTab, clickIfEnabled] {
        m_pages->setCurrentWidget(mapDiscTab);
        auto* edit = control<PathEdit>("DirectoryEdit");
        // Only a folder actually chosen in the dialog is loaded right away.
        if (edit->isEnabled() && edit->browse())
            clickIfEnabled(control<QPushButton>("ButtonLoad"));
    });
    m_recentMenu = named(file->addMenu(trq("Open &Recent")), "MenuOpenRecent");
    m_recentMenu->menuAction()->setObjectName(QStringLiteral("MenuOpenRecent"));
    // Rebuilt each time it opens, so file existence and opener state are current.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &TMForm::fillRecentMenu);
    fillRecentMenu();
    file->addSeparator();
    auto* quit = windowAction(this, file, "ActionQuit", "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q));
    // With the quit role, platforms that have an application menu move the item there.
    quit->setMenuRole(QAction::QuitRole);
    // Quitting goes through the normal close, the same path as closing the window.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    // Edit: Find now; Undo and Redo join it from the DB3 tab (editMenu()).
    m_editMenu = named(bar->addMenu(trq("&Edit")), "MenuEdit");
    // Its triggered handler is connected in buildShortcuts.
    windowAction(this, m_editMenu, "ActionFind", "&Find...", QKeySequence::Find);

    // View: the tabs and the status bar.
    QMenu* view = named(bar->addMenu(trq("&View")), "MenuView");
    auto* viewDisc = windowAction(this, view, "ActionViewMapDisc", "Build in DVD POIs", QKeySequence(Qt::CTRL | Qt::Key_1));
    connect(viewDisc, &QAction::triggered, this, [this, mapDiscTab] { m_pages->setCurrentWidget(mapDiscTab); });
    auto* viewDb3 = windowAction(this, view, "ActionViewDb3", "DB3 POIs", QKeySequence(Qt::CTRL | Qt::Key_2));
    connect(viewDb3, &QAction::triggered, this, [this, db3Tab] { m_pages->setCurrentWidget(db3Tab); });
    view->addSeparator();
    auto* showStatusBar = windowAction(this, view, "ActionStatusBar", "&Status bar");
    showStatusBar->setCheckable(true);
    showStatusBar->setChecked(true);
    // The item starts checked to match the visible status bar, and each toggle shows or hides it.
    connect(showStatusBar, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    // Tools: the DB3 tab's tools menu (the same items, enabled by the same rules) and the
    // map disc's image and rebuild buttons, then the preferences.
    QMenu* tools = named(bar->addMenu(trq("&Tools")), "MenuTools");
    // The same action objects as the DB3 tools menu, so their enabled state and handlers are
    // shared.
    for (QAction* a : menu("PopupMenuDB3Tools")->actions())
        tools->addAction(a);
    tools->addSeparator();
    struct Mirror {
        const char* name;
        const char* text;
        const char* button;
    };
    for (Mirror m : {Mirror{"ActionBurn", "Create ISO && Burn DVD", "ButtonBurn"},
                     Mirror{"ActionMultiRebuild", "Multi rebuild", "ButtonMR"}}) {
        QAction* a = windowAction(this, tools, m.name, m.text);
        auto* button = control<QPushButton>(m.button);
        // This is only a starting state; it is brought up to date each time the Tools menu opens.
        a->setEnabled(button->isEnabled());
        connect(a, &QAction::triggered, this, [this, mapDiscTab, button, clickIfEnabled] {
            m_pages->setCurrentWidget(mapDiscTab);
            clickIfEnabled(button);
        });
        // The item follows its button, whoever enables it.
        connect(tools, &QMenu::aboutToShow, a, [a, button] { a->setEnabled(button->isEnabled()); });
    }
    tools->addSeparator();
    // A card or package folder read back: what it holds and what a unit may refuse.
    connect(windowAction(this, tools, "ActionCheckSdCard", "Check SD card..."), &QAction::triggered, this,
            [this] { checkSdCard(this, context().prompter); });
    // Fetch, split, write and check in one go, from a recipe file.
    connect(windowAction(this, tools, "ActionRunRecipe", "Run recipe..."), &QAction::triggered, this,
            [this] { runRecipe(this, context().paths, context().settings, context().prompter); });
    tools->addSeparator();
    auto* prefs = windowAction(this, tools, "ActionPreferences", "&Preferences...",
                               QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // With the preferences role, platforms that have an application menu move the item there.
    prefs->setMenuRole(QAction::PreferencesRole);
    // The page set of the tab in front, like its own button.
    connect(prefs, &QAction::triggered, this, [this, mapDiscTab] { showPreferences(m_pages->currentWidget() == mapDiscTab); });

    QMenu* help = named(bar->addMenu(trq("&Help")), "MenuHelp");
    auto* info = windowAction(this, help, "ActionHelp", "&Info", QKeySequence::HelpContents);
    // F1 opens the same Info dialog as the Info buttons.
    info->setMenuRole(QAction::AboutRole);
    connect(info, &QAction::triggered, this, &TMForm::SpeedButton1Click);
}

std::vector<TMForm::RecentFile> TMForm::recentFiles() const {
    std::vector<RecentFile> out;
    // Slots are read from 1 to kMaxRecent; a missing or unusable slot is skipped, so the list has
    // no gaps.
    for (int i = 1; i <= kMaxRecent; ++i) {
        const QString entry = qs(m_context.settings.readString(kRecentSection + std::to_string(i)));
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        // No colon (-1) or an empty kind (0) is skipped.
        if (colon <= 0)
            continue;
        const QString kind = entry.left(colon);
        // Only the first colon splits, so a drive letter stays in the path: "db3:C:\maps\a.db3"
        // gives kind db3 and path C:\maps\a.db3.
        const QString path = entry.mid(colon + 1);
        // Empty paths and kinds other than db3 and disc are dropped.
        if (path.isEmpty() || (kind != QLatin1String("db3") && kind != QLatin1String("disc")))
            continue;
        out.push_back({kind == QLatin1String("db3") ? RecentKind::Database : RecentKind::MapDisc, path});
    }
    return out;
}

void TMForm::addRecent(RecentKind kind, const QString& path) {
    // Blank paths are not recorded.
    if (path.trimmed().isEmpty())
        return;
    std::vector<RecentFile> list = recentFiles();
    // An entry of the same kind and path is removed so that it moves to the top. The same path
    // under the other kind stays, and paths are compared exactly as given.
    std::erase_if(list, [&](const RecentFile& f) { return f.kind == kind && f.path == path; });
    list.insert(list.begin(), RecentFile{kind, path});
    // The list holds at most kMaxRecent entries; the oldest ones go.
    if (list.size() > static_cast<size_t>(kMaxRecent))
        list.resize(kMaxRecent);
    guarded(m_context.prompter, [&] {
        // Every slot is rewritten, and slots past the list's end are removed, so old entries
        // cannot reappear. With three entries, Item1 to Item3 are written and any later items are
        // removed.
        for (int i = 1; i <= kMaxRecent; ++i) {
            const std::string key = kRecentSection + std::to_string(i);
            if (static_cast<size_t>(i) <= list.size()) {
                const RecentFile& f = list[static_cast<size_t>(i - 1)];
                m_context.settings.writeString(
                    key, (f.kind == RecentKind::Database ? "db3:" : "disc:") + ss(f.path));
            } else if (m_context.settings.has(key)) {
                m_context.settings.remove(key);
            }
        }
    });
    // Refilled from the settings, so after a failed write the menu shows what is stored.
    fillRecentMenu();
}

void TMForm::fillRecentMenu() {
    // QMenu::clear deletes the actions the menu owns, including those that addAction created here.
    m_recentMenu->clear();
    const std::vector<RecentFile> list = recentFiles();
    int n = 0;
    for (const RecentFile& f : list) {
        ++n;
        const bool db3 = f.kind == RecentKind::Database;
        const QFileInfo info(f.path);
        // A database must be a file and a map disc must be a folder.
        const bool present = db3 ? info.isFile() : info.isDir();
        // "&1 custom.db3 (database)": the number is the key, the kind says which tab opens.
        const QString shown = QStringLiteral("&%1 %2  (%3)")
                                  .arg(n)
                                  .arg(QDir::toNativeSeparators(f.path))
                                  .arg(db3 ? trq("database") : trq("map disc"));
        QAction* a = m_recentMenu->addAction(shown);
        // Numbered from 1 in list order, matching the number shown in the caption.
        a->setObjectName(QStringLiteral("RecentFile%1").arg(n));
        a->setData(f.path);
        a->setToolTip(present ? f.path : trq("Not found"));
        // A file that went missing stays in the list, greyed out, until it is back.
        a->setEnabled(present && (db3 ? bool(m_openDb3) : bool(m_openDisc)));
        // Copied, because f does not outlive this loop while the lambda does.
        const RecentKind kind = f.kind;
        const QString path = f.path;
        connect(a, &QAction::triggered, this, [this, kind, path] { openRecent(kind, path); });
    }
    if (list.empty()) {
        QAction* none = m_recentMenu->addAction(trq("No recent files"));
        none->setEnabled(false);
        return;
    }
    m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(trq("Clear list"));
    clear->setObjectName(QStringLiteral("ActionClearRecent"));
    connect(clear, &QAction::triggered, this, [this] {
        guarded(m_context.prompter, [&] {
            for (int i = 1; i <= kMaxRecent; ++i)
                if (m_context.settings.has(kRecentSection + std::to_string(i)))
                    m_context.settings.remove(kRecentSection + std::to_string(i));
        });
        // Deferred, because refilling now would delete the action whose signal is still being
        // handled.
        QTimer::singleShot(0, this, &TMForm::fillRecentMenu);
    });
}

void TMForm::setOpener(RecentKind kind, std::function<bool(const QString&)> open) {
    (kind == RecentKind::Database ? m_openDb3 : m_openDisc) = std::move(open);
    // Refilled so that the items of this kind are enabled or greyed out to match.
    fillRecentMenu();
}

void TMForm::openRecent(RecentKind kind, const QString& path) {
    const bool db3 = kind == RecentKind::Database;
    // The tab comes to the front even when there is no opener.
    m_pages->setCurrentWidget(control<QWidget>(db3 ? "TabSheetDB3" : "TabSheetMapDisc"));
    const auto& open = db3 ? m_openDb3 : m_openDisc;
    if (open)
        open(path);
}

void TMForm::reopenLast() {
    // Reopening is done unless the setting has been read and says otherwise.
    bool wanted = true;
    guarded(m_context.prompter, [&] { wanted = Preferences(m_context.settings).boolean(keys::ReopenLast); });
    if (!wanted)
        return;
    QStringList problems;
    auto reopen = [&](const char* editName, const std::function<bool(const QString&)>& open, const char* failed) {
        // The path is the one form storage restored into the edit.
        const QString path = control<PathEdit>(editName)->text().trimmed();
        if (path.isEmpty() || !open)
            return;
        std::vector<std::string> heard;
        bool opened = false;
        {
            // Nobody asked for this: what goes wrong is one line, not a row of boxes.
            RoutingPrompter::Quiet quiet(m_router, heard);
            // opened is true only when guarded succeeds and open returned true. guarded is
            // evaluated first, so its assignment is in place when opened is read.
            opened = guarded(m_router, [&] { opened = open(path); }) && opened;
        }
        if (!opened) {
            // For example: The map disc "X" could not be opened again: first message. The first
            // message heard is shortened to 120 characters.
            std::string line = fmt(ardelon::tr(failed), quoteShort(ss(path)));
            if (!heard.empty())
                line += ": " + quoteShort(heard.front(), 120);
            problems << qs(line);
        }
    };
    // The map disc is reopened before the database, and the failures appear in that order.
    reopen("DirectoryEdit", m_openDisc, "The map disc %s could not be opened again");
    reopen("JvFilenameEditDB3", m_openDb3, "The database %s could not be opened again");
    if (!problems.isEmpty())
        showStatus(this, problems.join(QStringLiteral("; ")));
}

QAction* TMForm::action(const char* name) const {
    const QString n = QString::fromLatin1(name);
    // A submenu's own action carries the submenu's name too; prefer a plain item.
    for (QAction* a : findChildren<QAction*>(n))
        if (!a->menu())
            return a;
    // Otherwise a submenu's action, or null when nothing has that name.
    return findChild<QAction*>(n);
}

QMenu* TMForm::menu(const char* name) const {
    // Null when no menu has that name.
    return findChild<QMenu*>(QString::fromLatin1(name));
}

void TMForm::setDb3Open(bool open) {
    // Also decides whether the DB3 tree's context menu opens.
    m_db3Open = open;
    control<QToolButton>("JvArrowButtonDb3Tools")->setEnabled(open);
}

void TMForm::showPreferences(bool withMainPage) {
    guarded(m_context.prompter, [&] {
        // The dialog lives on the stack for the duration of exec; it is parented to the window.
        TPreferencesDlg dlg(m_context.settings, m_context.prompter, withMainPage, this);
        if (m_restarter)
            dlg.setRestarter([this] { QTimer::singleShot(0, this, [this] { m_restarter(); }); });
        // Proxy and language wait for the next start; the code page of "Default" is used
        // from the next file on, like the other encodings.
        auto takeUp = [this] {
            guarded(m_context.prompter, [&] {
                std::string ansi = Preferences(m_context.settings).ansiCodePage();
                TextCodec::setDefaultAnsiCodePage(ansi);
                // The six encodings are rebuilt from indexes 0 to 5 with the new ANSI code page.
                for (int i = 0; i < 6; ++i)
                    m_context.startup.encodingArray[static_cast<size_t>(i)] = TextCodec::fromIndex(i, ansi);
            });
        };
        connect(&dlg, &TPreferencesDlg::applied, this, takeUp);
        dlg.exec();
    });
}

void TMForm::SpeedButtonPrefsClick() {
    // The map-disc tab's button opens the dialog with its main page.
    showPreferences(true);
}

void TMForm::SpeedButtonPrefdb3Click() {
    // The DB3 tab's button opens it without the main page.
    showPreferences(false);
}

void TMForm::SpeedButton1Click() {
    guarded(m_context.prompter, [&] {
        TInfoDlg dlg(this);
        if (m_versionCheck) {
            dlg.enableVersionCheck(
                [this, &dlg] { guarded(m_context.prompter, [&] { m_versionCheck(&dlg); }); });
        }
        dlg.exec();
    });
}

} // namespace ardelon
