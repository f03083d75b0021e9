/*
 * Binds the tab's widgets, found by object name, to a MapDisc. Load fills the facts and the
 * language list. Every edit runs through edit or runCommand, which call guarded and then
 * refreshTree. refreshTree rebuilds the QTreeWidget only when the disc's tree generation changes,
 * and it stores each DiscNode pointer and id path in its item, so the selection and open groups
 * can be found again. m_filling suppresses the change handlers while widgets are refilled in code.
 * The build commands are plugged in later through setCommandHandler.
 */
#include "mapdisc/ui/MapDiscTabController.h"

#include "common/ui/FillingGuard.h"
#include "common/Settings.h"
#include "common/ui/BusyCursor.h"
#include "common/ui/PathEdit.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/StatusLine.h"
#include "common/ui/UiText.h"
#include "mapdisc/ui/TCatListTreeDlg.h"
#include "settings/Preferences.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <limits>

namespace ardelon {

using mapdisc::DiscNode;

namespace {

// The result is used unchecked by the callers, so each name looked up must exist in the window.
template <class T> T* child(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

QString memoText(const std::string& text) {
    QString s = qs(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// Reads back the pointer that refreshTree stores in UserRole. An item without one gives null.
DiscNode* nodeOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<DiscNode*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

} // namespace

MapDiscTabController::MapDiscTabController(QWidget* window, const AppContext& context)
    : QObject(window), m_window(window), m_context(context),
      m_disc(std::make_unique<mapdisc::MapDisc>(context.paths.localSaveDir())),
      m_tv(child<QTreeWidget>(window, "TV")), m_lang(child<QComboBox>(window, "ComboBoxLang")) {
    setObjectName(QStringLiteral("MapDiscTabController"));
    m_tv->setIconSize(QSize(DiscTreeImages::kWidth, DiscTreeImages::kHeight));
    m_tv->viewport()->installEventFilter(this);
    // The minimum of -1 lets the unlinked-items node's id show.
    child<QSpinBox>(window, "RxSpinEditCatID")->setMinimum(-1);

    auto* dir = child<PathEdit>(window, "DirectoryEdit");
    dir->setEnabled(true);
    // File names are appended to the folder's text directly, so it ends with a separator.
    connect(dir, &PathEdit::afterDialog, this, [dir](const QString& path) {
        // For example, "C:/disc" becomes "C:/disc/".
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
            dir->setText(path + QLatin1Char('/'));
    });
    auto* load = child<QPushButton>(window, "ButtonLoad");
    load->setEnabled(true);
    // A folder typed and taken with Enter is loaded at once.
    connect(dir, &PathEdit::entered, this, &MapDiscTabController::ButtonLoadClick);
    connect(load, &QPushButton::clicked, this, &MapDiscTabController::ButtonLoadClick);
    connect(m_lang, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_filling)
            ComboBoxLangChange(i);
    });
    connect(m_tv, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_filling)
            TVChange();
    });
    connect(child<QLineEdit>(window, "EditLIcon"), &QLineEdit::textChanged, this,
            &MapDiscTabController::EditLIconChange);
    connect(menu("PopupMenuTree"), &QMenu::aboutToShow, this, &MapDiscTabController::PopupMenuTreePopup);

    connectAction("Save1", [this] { Save1Click(); });
    connectAction("MenuItem1", [this] { MenuItem1Click(); });
    connectAction("MenuItem2", [this] { MenuItem2Click(); });
    connectAction("Copyselected1", [this] { Copyselected1Click(); });
    connectAction("Pasteafterselected1", [this] { paste(mapdisc::LinkAfter); });
    connectAction("Pastebeforeselected1", [this] { paste(mapdisc::LinkBefore); });
    connectAction("Pasteas1stchildofselectedgroup1", [this] { paste(mapdisc::LinkFirstChild); });
    connectAction("Pasteafterselected2", [this] { linkFromSelection(mapdisc::LinkAfter); });
    connectAction("Pastebeforeselected2", [this] { linkFromSelection(mapdisc::LinkBefore); });
    connectAction("as1stchildofselectedgroup1", [this] { linkFromSelection(mapdisc::LinkFirstChild); });
    connectAction("Unlink1", [this] { Unlink1Click(); });
    connectAction("Unlinkalloccurency1", [this] { Unlinkalloccurency1Click(); });
    connectAction("Delete1", [this] { Delete1Click(); });
    connectAction("Addpoicategoryafterselectedpoi", [this] { runCommand(Command::AddAfter); });
    connectAction("Addpoicategorybeforeselectedpoi", [this] { runCommand(Command::AddBefore); });
    connectAction("as1stchild1", [this] { runCommand(Command::AddFirstChild); });
    connectAction("RebuildnewIDXURL1", [this] { runCommand(Command::RebuildIdxUrl); });
    connect(child<QPushButton>(window, "ButtonMR"), &QPushButton::clicked, this,
            [this] { runCommand(Command::MultiRebuild); });
    connect(child<QPushButton>(window, "ButtonBurn"), &QPushButton::clicked, this,
            [this] { runCommand(Command::BurnIso); });
    // Burn and multi rebuild stay disabled until a disc is loaded and their handlers exist.
    updateButtons();
}

MapDiscTabController::~MapDiscTabController() = default;

// Returns the first action of that name that has no submenu, or null when there is none.
QAction* MapDiscTabController::action(const char* name) const {
    const QString n = QString::fromLatin1(name);
    for (QAction* a : m_window->findChildren<QAction*>(n))
        if (!a->menu())
            return a;
    return nullptr;
}

QMenu* MapDiscTabController::menu(const char* name) const {
    return m_window->findChild<QMenu*>(QString::fromLatin1(name));
}

// A name with no action is ignored.
void MapDiscTabController::connectAction(const char* name, std::function<void()> slot) {
    if (QAction* a = action(name))
        connect(a, &QAction::triggered, this, [slot = std::move(slot)] { slot(); });
}

// An empty handler removes the command. The buttons are updated because their enabled state
// depends on the handler.
void MapDiscTabController::setCommandHandler(Command command, std::function<void()> handler) {
    if (handler)
        m_handlers[command] = std::move(handler);
    else
        m_handlers.erase(command);
    updateButtons();
}

// The tree refresh runs even after a failure. It costs nothing when the generation did not change.
void MapDiscTabController::runCommand(Command command) {
    auto it = m_handlers.find(command);
    if (it == m_handlers.end())
        return;
    guarded(prompter(), it->second);
    refreshTree();
}

void MapDiscTabController::updateButtons() {
    const bool loaded = m_disc->isLoaded();
    child<QPushButton>(m_window, "ButtonBurn")->setEnabled(loaded && hasCommandHandler(Command::BurnIso));
    child<QPushButton>(m_window, "ButtonMR")->setEnabled(loaded && hasCommandHandler(Command::MultiRebuild));
}

// Without a typed folder, only a status line appears.
void MapDiscTabController::ButtonLoadClick() {
    const QString typed = child<PathEdit>(m_window, "DirectoryEdit")->text().trimmed();
    if (typed.isEmpty()) {
        showStatus(m_window, trq("No map disc chosen: type or pick the folder of the disc copy first."));
        return;
    }
    const std::string folder = ss(typed);
    Preferences prefs(m_context.settings);
    mapdisc::LoadOptions options;
    // The language chosen last: the list's choice once a disc was loaded, else the stored one.
    options.storedLangIndex = m_lang->count() > 0 ? m_lang->currentIndex()
                                                  : static_cast<int>(m_context.settings.readInteger(
                                                        "TMForm\\ComboBoxLang_ItemIndex", -1));
    options.idxFrom = static_cast<int>(prefs.number(keys::StartId));
    {
        BusyCursor busy;
        // Clearing the cache makes icon files changed on disk be read again.
        m_images.clearCache();
        guarded(prompter(), [&] { m_disc->load(folder, options); });
    }
    // Whatever the load reached is shown, also after a failed step.
    showDiscFacts();
    refreshTree();
    updateButtons();
    if (m_disc->isLoaded())
        emit discLoaded();
}

void MapDiscTabController::showDiscFacts() {
    const mapdisc::MapDisc& d = *m_disc;
    child<QLabel>(m_window, "LabelDBVer")->setText(qs(d.dbver()));
    child<QLabel>(m_window, "LabelVOL")->setText(qs(d.volume()));
    child<QLabel>(m_window, "LabelVER")->setText(qs(d.version()));
    child<QLabel>(m_window, "LabelArea")->setText(qs(d.area()));
    // Without the guard, clear, addItem and setCurrentIndex would call ComboBoxLangChange and
    // reload a language. Each item carries its language number as data.
    const FillingGuard filling(m_filling);
    m_lang->clear();
    for (const auto& l : d.languages())
        m_lang->addItem(qs(l.name), l.number.value);
    m_lang->setCurrentIndex(d.langIndex());
    m_lang->setEnabled(!d.languages().empty());
}

void MapDiscTabController::ComboBoxLangChange(int index) {
    // -1 comes from an emptied list and is ignored.
    if (index < 0)
        return;
    {
        BusyCursor busy;
        guarded(prompter(), [&] { m_disc->selectLanguage(index); });
    }
    refreshTree();
}

void MapDiscTabController::refreshTree() {
    const mapdisc::MapDisc& d = *m_disc;
    // Repeated calls, such as runCommand followed by treeChanged, rebuild only once.
    if (d.treeGeneration() == m_shownGeneration)
        return;
    m_shownGeneration = d.treeGeneration();

    // The groups open before keep open, by their path of ids.
    QSet<QString> expanded;
    // Items are recreated, so the open groups are remembered by the id path kept in UserRole + 1.
    for (QTreeWidgetItemIterator it(m_tv); *it; ++it)
        if ((*it)->isExpanded())
            expanded.insert((*it)->data(0, Qt::UserRole + 1).toString());

    auto* pc = child<QTabWidget>(m_window, "PageControl");
    QTreeWidgetItem* selectedItem = nullptr;
    {
        // The guard keeps clear() and the new items from calling TVChange.
        const FillingGuard filling(m_filling);
        m_tv->clear();
        m_images.update(d.imageFiles());
        std::vector<std::pair<const DiscNode*, QTreeWidgetItem*>> stack;
        // Nodes are pushed in reverse, so they pop in tree order. The walk uses an explicit stack,
        // so a deep tree cannot exhaust the call stack.
        for (auto it = d.tree().topLevel().rbegin(); it != d.tree().topLevel().rend(); ++it)
            stack.emplace_back(it->get(), nullptr);
        QList<QTreeWidgetItem*> top;
        std::vector<QTreeWidgetItem*> toExpand;
        while (!stack.empty()) {
            auto [node, parent] = stack.back();
            stack.pop_back();
            auto* item = new QTreeWidgetItem;
            item->setText(0, qs(node->text));
            item->setIcon(0, m_images.icon(node->imageIndex));
            item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
            const QString path = qs(mapdisc::DiscTree::pathOf(node));
            item->setData(0, Qt::UserRole + 1, path);
            if (parent)
                parent->addChild(item);
            else
                top.append(item);
            if (node == d.selected())
                selectedItem = item;
            if (node->hasChildren() && expanded.contains(path))
                toExpand.push_back(item);
            for (auto c = node->children().rbegin(); c != node->children().rend(); ++c)
                stack.emplace_back(c->get(), item);
        }
        m_tv->addTopLevelItems(top);
        // setExpanded acts only on items already in a view, so it waits until after
        // addTopLevelItems.
        for (QTreeWidgetItem* item : toExpand)
            item->setExpanded(true);

        auto* lsc = child<QWidget>(m_window, "TabSheet1");
        pc->setTabText(pc->indexOf(lsc), qs(d.languageCaption()));
        child<QPlainTextEdit>(m_window, "Memo1")->setPlainText(memoText(d.categoryText()));
    }

    // These widgets are only ever enabled here.
    if (d.hasLanguage()) {
        pc->setVisible(true);
        m_tv->setEnabled(true);
        for (const char* save : {"Save1", "MenuItem1", "MenuItem2"})
            action(save)->setEnabled(true);
    }
    if (selectedItem) {
        for (QTreeWidgetItem* p = selectedItem->parent(); p; p = p->parent())
            p->setExpanded(true);
        // This runs outside the guard, so TVChange fires and shows the selected node's detail.
        m_tv->setCurrentItem(selectedItem);
        m_tv->scrollToItem(selectedItem);
    } else {
        clearDetail();
    }
    emit treeRebuilt();
}

DiscNode* MapDiscTabController::selectedNode() const {
    return nodeOf(m_tv->currentItem());
}

// A linear search over the items. A node that is not shown leaves the selection unchanged.
void MapDiscTabController::selectNode(const DiscNode* node) {
    for (QTreeWidgetItemIterator it(m_tv); *it; ++it) {
        if (nodeOf(*it) == node) {
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                p->setExpanded(true);
            m_tv->setCurrentItem(*it);
            m_tv->scrollToItem(*it);
            return;
        }
    }
}

bool MapDiscTabController::eventFilter(QObject* watched, QEvent* event) {
    // A right click selects the node under the mouse, so the menu acts on it.
    if (watched == m_tv->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton)
            if (QTreeWidgetItem* item = m_tv->itemAt(me->position().toPoint()))
                m_tv->setCurrentItem(item);
    }
    // The press still reaches the view.
    return QObject::eventFilter(watched, event);
}

void MapDiscTabController::TVChange() {
    DiscNode* node = selectedNode();
    // The disc keeps the selection, so the next refreshTree can restore it.
    m_disc->setSelected(node);
    // The menu's states follow the selection too, so the Delete key obeys the same rule.
    PopupMenuTreePopup();
    showDetail(node);
}

void MapDiscTabController::clearDetail() {
    showDetail(nullptr);
}

void MapDiscTabController::showDetail(const DiscNode* node) {
    mapdisc::CategoryDetail d;
    guarded(prompter(), [&] { d = m_disc->showCategoryDetail(node); });
    auto* image = child<QLabel>(m_window, "ImageCat");
    // The icon is scaled to the label, keeping its aspect ratio. "local" appears only when a local
    // icon actually loaded.
    const QPixmap pm = d.iconFile.empty() ? QPixmap() : QPixmap(qs(d.iconFile));
    if (pm.isNull())
        image->clear();
    else
        image->setPixmap(pm.scaled(image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    child<QLabel>(m_window, "Labellocimg")->setText(d.iconLocal && !pm.isNull() ? trq("local") : QString());
    child<QSpinBox>(m_window, "RxSpinEditCatID")->setValue(d.catid);
    child<QLineEdit>(m_window, "EditCatName")->setText(qs(d.catname));
    child<QCheckBox>(m_window, "CheckBoxGcat")->setChecked(d.groupcat);
    QStringList lines;
    for (const auto& l : d.involvedLines)
        lines << qs(l);
    child<QPlainTextEdit>(m_window, "MemoDetail")->setPlainText(lines.join(QLatin1Char('\n')));
    child<QLineEdit>(m_window, "EditLIcon")->setText(qs(d.iconPath));
    child<QLineEdit>(m_window, "EditLSA")->setText(qs(d.searchAttributes));
    child<QLineEdit>(m_window, "EditLIA")->setText(qs(d.listAttributes));
    child<QLineEdit>(m_window, "EditLSEA")->setText(qs(d.searchForm));
    child<QLineEdit>(m_window, "EditLUrl")->setText(qs(d.url));
    child<QLineEdit>(m_window, "EditLMapScale")->setText(qs(d.mapScale));

    auto* pc = child<QTabWidget>(m_window, "PageControl");
    auto page = [&](const char* tab, const char* memo, const mapdisc::PageText& p, const char* fallback) {
        pc->setTabText(pc->indexOf(child<QWidget>(m_window, tab)), p.caption.empty() ? QString::fromLatin1(fallback)
                                                                                     : qs(p.caption));
        child<QPlainTextEdit>(m_window, memo)->setPlainText(memoText(p.text));
    };
    page("TabSheetSF", "MemoSF", d.sf, "SF");
    page("TabSheetST", "MemoST", d.st, "ST");
    // A category without its search pages is a normal state of a disc: the page says so
    // itself (the reason in its tooltip), no box interrupts browsing the tree.
    auto missing = [&](const char* memo, const mapdisc::PageText& p) {
        auto* m = child<QPlainTextEdit>(m_window, memo);
        m->setToolTip(qs(p.error));
        // The empty page's placeholder, so saving the page never writes these words.
        m->setPlaceholderText(p.error.empty() ? QString() : trq("No search page"));
    };
    missing("MemoSF", d.sf);
    // When SF has an error, its reason is shown on ST as well.
    missing("MemoST", !d.sf.error.empty() ? d.sf : d.st);
}

void MapDiscTabController::EditLIconChange() {
    const QString text = child<QLineEdit>(m_window, "EditLIcon")->text();
    // Shows the text's length padded to three digits, e.g. 7 gives "S007". A longer length is not
    // cut, so 1234 gives "S1234".
    child<QLabel>(m_window, "StaticTextIconSize")->setText(QStringLiteral("S%1").arg(text.size(), 3, 10, QLatin1Char('0')));
}

// The disc's rules are combined with the presence of a handler, and Copy also needs a selected
// node.
void MapDiscTabController::PopupMenuTreePopup() {
    const mapdisc::MenuState s = m_disc->menuRules(selectedNode());
    auto set = [this](const char* name, bool enabled) {
        if (QAction* a = action(name))
            a->setEnabled(enabled);
    };
    set("Addpoicategoryafterselectedpoi", s.addAfter && hasCommandHandler(Command::AddAfter));
    set("Addpoicategorybeforeselectedpoi", s.addBefore && hasCommandHandler(Command::AddBefore));
    set("as1stchild1", s.addFirstChild && hasCommandHandler(Command::AddFirstChild));
    menu("menuSharepoi")->menuAction()->setEnabled(s.share);
    menu("menuLinkpoi")->menuAction()->setEnabled(s.link);
    set("Copyselected1", s.copy && selectedNode());
    set("Pasteafterselected1", s.pasteAfter);
    set("Pastebeforeselected1", s.pasteBefore);
    set("Pasteas1stchildofselectedgroup1", s.pasteFirstChild);
    set("Pasteafterselected2", s.linkAfter);
    set("Pastebeforeselected2", s.linkBefore);
    set("as1stchildofselectedgroup1", s.linkFirstChild);
    set("Unlink1", s.unlink);
    set("Unlinkalloccurency1", s.unlinkAll);
    set("Delete1", s.del);
    set("RebuildnewIDXURL1", s.rebuild && hasCommandHandler(Command::RebuildIdxUrl));
}

// The tree is refreshed even when the work failed.
void MapDiscTabController::edit(const std::function<void()>& work) {
    guarded(prompter(), work);
    refreshTree();
}

void MapDiscTabController::Save1Click() {
    if (!m_disc->hasLanguage())
        return;
    const std::string text = ss(child<QPlainTextEdit>(m_window, "Memo1")->toPlainText());
    edit([&] {
        m_disc->saveLanguageFile(text, true);
        prompter().information(ardelon::tr("Saved."));
    });
}

void MapDiscTabController::MenuItem1Click() {
    const std::string text = ss(child<QPlainTextEdit>(m_window, "MemoSF")->toPlainText());
    edit([&] { m_disc->saveLanguagePage(selectedNode(), mapdisc::PageKind::SF, text, prompter()); });
}

void MapDiscTabController::MenuItem2Click() {
    const std::string text = ss(child<QPlainTextEdit>(m_window, "MemoST")->toPlainText());
    edit([&] { m_disc->saveLanguagePage(selectedNode(), mapdisc::PageKind::ST, text, prompter()); });
}

void MapDiscTabController::Copyselected1Click() {
    m_disc->copyCategory(selectedNode());
}

void MapDiscTabController::paste(mapdisc::LinkMode mode) {
    if (DiscNode* node = selectedNode())
        edit([&] { m_disc->paste(node, mode, prompter()); });
}

void MapDiscTabController::linkFromSelection(mapdisc::LinkMode mode) {
    DiscNode* node = selectedNode();
    if (!node)
        return;
    TCatListTreeDlg dlg(m_tv, m_window);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Only the picked node's id and group flag are passed on, not the node itself.
    const DiscNode* item = dlg.selectedNode();
    if (!item)
        return;
    const int id = item->rec.catid;
    const bool group = item->rec.groupcat;
    edit([&] { m_disc->linkCategory(node, id, true, group, mode, prompter()); });
}

void MapDiscTabController::Unlink1Click() {
    if (DiscNode* node = selectedNode())
        edit([&] { m_disc->confirmAndUnlink(node, prompter()); });
}

void MapDiscTabController::Unlinkalloccurency1Click() {
    if (DiscNode* node = selectedNode())
        edit([&] { m_disc->confirmAndUnlinkAll(node, prompter()); });
}

void MapDiscTabController::Delete1Click() {
    DiscNode* node = selectedNode();
    // The Delete key reaches here without the menu: the same rule applies.
    if (node && m_disc->menuRules(node).del)
        edit([&] { m_disc->confirmAndDelete(node, prompter()); });
}

} // namespace ardelon
