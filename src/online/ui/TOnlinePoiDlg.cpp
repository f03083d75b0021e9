/*
 * Shows both online catalogues as one tree and downloads the selected file when the dialog is
 * accepted. Each tree item stores the address of its CatalogueNode, so the catalogue's nodes must
 * stay in place while items exist; that is why clearTree empties the tree before the catalogue.
 * Network work (the load in the constructor and the download in done) runs through withProgress.
 * withProgress wires the HTTP client's progress hook to a cancellable progress window and reports
 * failures through the prompter. Accepting always passes through done, which keeps the dialog open
 * when the download fails.
 */
#include "online/ui/TOnlinePoiDlg.h"

#include "common/Translator.h"
#include "common/ui/DialogButtons.h"
#include "common/ui/FormStorage.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/UiText.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace ardelon {

namespace {

// The item data slot that holds a node's address as a quintptr; nodeOf reads it back.
constexpr int kNodeRole = Qt::UserRole + 1;

// Catalogues, groups and everything else (files) get a theme icon, with a style icon as the
// fallback.
QIcon nodeIcon(int image) {
    QStyle* style = QApplication::style();
    switch (image) {
    case ImageCatalogue:
        return QIcon::fromTheme(QStringLiteral("network-server"), style->standardIcon(QStyle::SP_DriveNetIcon));
    case ImageGroup:
        return QIcon::fromTheme(QStringLiteral("folder"), style->standardIcon(QStyle::SP_DirIcon));
    default:
        return QIcon::fromTheme(QStringLiteral("text-x-generic"), style->standardIcon(QStyle::SP_FileIcon));
    }
}

} // namespace

// m_http is declared before m_catalogue, so it is already built when the catalogue is given it;
// swapping the two members would hand over an unbuilt client.
TOnlinePoiDlg::TOnlinePoiDlg(const OnlineSettings& online, const std::string& tempFolder, Settings& settings,
                             Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_http(online.http),
      m_catalogue(m_http, online.catalogueBaseUrl, tempFolder, online.ansiCodePage) {
    setObjectName(QStringLiteral("OnlinePoiDlg"));
    setWindowTitle(trq("Online POIs"));

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("EditSearch"));
    m_search->setClearButtonEnabled(true);
    m_searchButton = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-find"),
                                                      style()->standardIcon(QStyle::SP_FileDialogContentsView)),
                                     QString());
    m_searchButton->setObjectName(QStringLiteral("ButtonSearch"));
    m_searchButton->setToolTip(trq("Search (F3)"));
    m_searchButton->setAutoDefault(false);
    connect(m_searchButton, &QPushButton::clicked, this, &TOnlinePoiDlg::searchTree);
    // Enter in the search field searches rather than downloading: the field takes the key
    // before the dialog could hand it to its default button (OK).
    m_search->installEventFilter(this);
    // F3 searches again from the current item, so repeated presses step through the matches.
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(f3, &QShortcut::activated, this, &TOnlinePoiDlg::searchTree);
    auto* find = new QShortcut(QKeySequence::Find, this);
    // The standard Find key jumps to the field and selects its text, so typing replaces the old
    // search.
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus();
        m_search->selectAll();
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_searchButton);

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TOnlinePoiDlg::selectionChanged);
    // A double click on a file is OK.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        // OK stays disabled for nodes that cannot be downloaded, so double-clicking a group only
        // expands or collapses it.
        if (m_ok->isEnabled())
            accept();
    });

    m_link = new QLabel;
    m_link->setObjectName(QStringLiteral("LinkLabelDescr"));
    m_link->setTextFormat(Qt::RichText);
    m_link->setWordWrap(true);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Two lines are reserved, so the layout does not jump when a description appears or is
    // cleared.
    m_link->setMinimumHeight(m_link->fontMetrics().lineSpacing() * 2);
    m_link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(m_link, &QLabel::linkActivated, this, &TOnlinePoiDlg::linkActivated);
    m_openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };

    QDialogButtonBox* buttons = okCancelButtons(this);
    // The lookup depends on okCancelButtons naming its OK button "OKBtn".
    m_ok = buttons->findChild<QPushButton*>(QStringLiteral("OKBtn"));
    // Disabled until selectionChanged sees a downloadable node.
    m_ok->setEnabled(false);
    // Enter belongs to the search field while typing there; OK needs a click, a double
    // click or Enter in the tree.
    m_ok->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_link);
    layout->addWidget(buttons);
    resize(460, 520);

    new FormStorage(this, settings, QStringLiteral("OnlinePoiDlg"), FormStorage::SizeAndPosition, &prompter);
    m_tree->setFocus();

    // This runs last because loadCatalogue calls selectionChanged, which uses m_ok and m_link.
    loadCatalogue();
}

TOnlinePoiDlg::~TOnlinePoiDlg() {
    // Items are removed before the catalogue nodes they point to.
    clearTree();
}

QString TOnlinePoiDlg::getPoiFileName() const {
    return m_poiFileName;
}

void TOnlinePoiDlg::withProgress(const std::function<void(QtProgressWindow&)>& work) {
    // During the constructor's load the dialog is not visible yet, so the window goes over the
    // parent instead.
    QtProgressWindow progress(isVisible() ? this : parentWidget(), trq("Processing data, please wait..."));
    progress.enableCancel();
    // Every transfer callback keeps the window painted and returns whether to go on. The hook
    // holds a reference to this local window, so every exit path below resets it to empty before
    // the window is gone.
    m_http.setProgressHook([&progress](long long, long long) { return progress.keepAlive(); });
    try {
        work(progress);
    } catch (const TransferCancelled&) {
        // The person stopped it: nothing to report.
    } catch (const std::exception& e) {
        // The hook is cleared and the progress window ended before the error message appears, so
        // the message is not hidden behind the window.
        m_http.setProgressHook({});
        progress.finish();
        m_prompter.error(e.what());
        return;
    }
    m_http.setProgressHook({});
}

void TOnlinePoiDlg::loadCatalogue() {
    clearTree();
    // A failure is reported inside withProgress; control returns here either way.
    withProgress([this](QtProgressWindow& progress) { m_catalogue.loadCatalogue(progress, m_prompter); });
    // After a failure too: what loaded before it is shown.
    for (const CatalogueNode& root : m_catalogue.roots())
        addNodes(nullptr, root);
    // Brings OK and the link in line with the new current item, or with no item at all.
    selectionChanged();
}

void TOnlinePoiDlg::addNodes(QTreeWidgetItem* parent, const CatalogueNode& node) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, qs(node.text));
    item->setIcon(0, nodeIcon(node.image));
    // This address stays valid only while the catalogue's node vectors are unchanged, which is why
    // clearTree clears both together.
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
    // The catalogue's texts are shown as written: Qt would take a text with tags for
    // markup (headings, links), so it goes in as escaped rich text.
    const std::string& tip = !node.data || node.data->hint.empty() ? node.text : node.data->hint;
    item->setToolTip(0, Qt::convertFromPlainText(qs(tip), Qt::WhiteSpaceNormal));
    for (const CatalogueNode& child : node.children)
        addNodes(item, child);
    // Only the catalogue roots start expanded; their groups stay closed.
    if (!parent)
        item->setExpanded(true);
}

void TOnlinePoiDlg::clearTree() {
    m_tree->clear();
    m_catalogue.clearTree();
}

const CatalogueNode* TOnlinePoiDlg::nodeOf(const QTreeWidgetItem* item) const {
    // A null item gives a null node, so callers handle "nothing selected" through this one check.
    return item ? reinterpret_cast<const CatalogueNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

const CatalogueNode* TOnlinePoiDlg::rootOf(const QTreeWidgetItem* item) const {
    // Climbs to the top-level item, whose node is the catalogue root; nodeLink and downloadAddress
    // need it alongside the node.
    while (item && item->parent())
        item = item->parent();
    return nodeOf(item);
}

void TOnlinePoiDlg::selectionChanged() {
    QTreeWidgetItem* item = m_tree->currentItem();
    const CatalogueNode* node = nodeOf(item);
    m_ok->setEnabled(node && isDownloadable(*node));
    // Nodes without data have no description, so the link is cleared.
    if (!node || !node->data) {
        m_link->clear();
        return;
    }
    // Texts from the server are shown as text, never as markup of their own.
    const QString link = qs(nodeLink(*rootOf(item), *node));
    m_link->setText(QStringLiteral("<a href=\"%1\">%2</a> %3")
                        .arg(link.toHtmlEscaped(), qs(node->text).toHtmlEscaped(),
                             qs(node->data->hint).toHtmlEscaped()));
}

void TOnlinePoiDlg::linkActivated(const QString& link) {
    // Only web addresses go to the browser; a catalogue cannot make it open anything else.
    const QUrl url(link);
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        m_openUrl(link);
}

void TOnlinePoiDlg::searchTree() {
    // An empty field or an empty tree ends the search with no message.
    if (m_search->text().isEmpty() || m_tree->topLevelItemCount() == 0)
        return;
    std::vector<QTreeWidgetItem*> items;
    std::vector<std::string> texts;
    // The tree is flattened in display order, so the free searchTree works on plain texts and the
    // index it finds maps straight back to an item.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        items.push_back(*it);
        texts.push_back(ss((*it)->text(0)));
    }
    std::optional<size_t> selected;
    // The current item's position lets the search continue after it; it is none when nothing is
    // selected.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == m_tree->currentItem())
            selected = i;
    const std::optional<size_t> found = ardelon::searchTree(texts, selected, ss(m_search->text()));
    if (!found) {
        m_prompter.information(ardelon::tr("Not found!"));
        return;
    }
    m_tree->setCurrentItem(items[*found]);
    m_tree->scrollToItem(items[*found]);
}

bool TOnlinePoiDlg::downloadSelected() {
    QTreeWidgetItem* item = m_tree->currentItem();
    const CatalogueNode* node = nodeOf(item);
    const CatalogueNode* root = rootOf(item);
    // The root is needed as well, for the download address and for its compression flag.
    if (!node || !root || !isDownloadable(*node))
        return false;
    bool ok = false;
    withProgress([&](QtProgressWindow& progress) {
        // ok is set only when the work runs to its end; after a cancel or an error it stays false.
        ok = m_catalogue.downloadPoiFile(downloadAddress(*root, *node), root->data->isCompressed, progress);
    });
    // Cleared on failure, so an older download's path is never handed out.
    m_poiFileName = ok ? qs(m_catalogue.getPoiFileName()) : QString();
    return ok;
}

bool TOnlinePoiDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both the main Return key and the keypad Enter start a search.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            searchTree();
            // The key is consumed here, so the dialog never passes it to a default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TOnlinePoiDlg::done(int result) {
    // OK, a double click and Enter in the tree all end here; a failed or cancelled download leaves
    // the dialog open.
    if (result == QDialog::Accepted && !downloadSelected())
        return;
    QDialog::done(result);
}

} // namespace ardelon
