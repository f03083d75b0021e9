#pragma once

#include "online/HttpClient.h"
#include "online/OnlineCatalogue.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ardelon {

class Prompter;
class QtProgressWindow;
class Settings;

// "Online POIs": both online catalogues as one tree, a search field (F3 searches
// again), the description link of the selected node, and OK, which downloads the
// selected file. The catalogues load when the dialog is created; it is meant to be
// created once and kept, so they load once a run.
//
// What is loaded, cached and downloaded is OnlineCatalogue's business; the dialog
// shows it and keeps its window alive (and cancellable) while the network works.
class TOnlinePoiDlg : public QDialog {
    Q_OBJECT
public:
    TOnlinePoiDlg(const OnlineSettings& online, const std::string& tempFolder, Settings& settings,
                  Prompter& prompter, QWidget* parent = nullptr);
    ~TOnlinePoiDlg() override;

    // The path of the file downloaded when the dialog was last closed with OK.
    QString getPoiFileName() const;

    // Fills the tree from the catalogues (the cache or the server).
    void loadCatalogue();
    // Finds the next node whose text contains the search field's text.
    void searchTree();
    void clearTree();

    // How a description link is opened: the web browser unless a test puts its own.
    using UrlOpener = std::function<void(const QString&)>;
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    HttpClient& httpClient() { return m_http; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectionChanged();
    void addNodes(QTreeWidgetItem* parent, const CatalogueNode& node);
    const CatalogueNode* nodeOf(const QTreeWidgetItem* item) const;
    const CatalogueNode* rootOf(const QTreeWidgetItem* item) const;
    void linkActivated(const QString& link);
    bool downloadSelected();
    // The progress window of one network job, its Cancel button wired to the transfer.
    void withProgress(const std::function<void(QtProgressWindow&)>& work);

    Prompter& m_prompter;
    HttpClient m_http; // FHttpConnection
    OnlineCatalogue m_catalogue;
    QString m_poiFileName; // FPoiFileName
    UrlOpener m_openUrl;

    QTreeWidget* m_tree;
    QLineEdit* m_search;
    QPushButton* m_searchButton;
    QLabel* m_link;
    QPushButton* m_ok;
};

} // namespace ardelon
