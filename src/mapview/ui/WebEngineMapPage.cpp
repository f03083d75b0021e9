#include "mapview/ui/WebEngineMapPage.h"

#include "mapview/MapScript.h"

#include <QDesktopServices>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

namespace ardelon {

namespace {

// Links in the page (the map's attribution) open in the person's browser; the embedded
// view stays on the map.
class MapWebPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    // The page speaks to the program through its console: a line with our prefix is a
    // message (a dragged marker, a right click), everything else is the page's own.
    std::function<void(const QString&)> onMessage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override {
        if (level == InfoMessageLevel && onMessage &&
            message.startsWith(QLatin1String(kMapEventPrefix.data(), static_cast<qsizetype>(kMapEventPrefix.size()))))
            onMessage(message);
        else
            QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (type == NavigationTypeLinkClicked && isMainFrame) {
            if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
                QDesktopServices::openUrl(url);
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
};

} // namespace

WebEngineMapPage::WebEngineMapPage(QWebEngineView* view, QObject* parent) : QObject(parent), m_view(view) {
    auto* page = new MapWebPage(view);
    page->onMessage = [this](const QString& message) { deliver(message.toStdString()); };
    view->setPage(page);
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &WebEngineMapPage::pollReadyState);
    connect(view, &QWebEngineView::loadStarted, this, &WebEngineMapPage::startLoading);
    connect(view, &QWebEngineView::loadFinished, this, [this](bool) {
        // A failed load leaves the browser's error document: past loading, and its title
        // keeps every call away.
        m_poll.stop();
        m_loadFinished = true;
        m_state = State::Complete;
    });
}

WebEngineMapPage::~WebEngineMapPage() = default;

bool WebEngineMapPage::isReady() const {
    return m_view && (m_state == State::Interactive || m_state == State::Complete);
}

std::string WebEngineMapPage::title() const {
    if (!m_view || m_state == State::Empty)
        return {};
    return (m_loadFinished ? m_view->page()->title() : m_snapshotTitle).toStdString();
}

void WebEngineMapPage::runScript(const std::string& text) {
    if (!m_view)
        return;
    if (text.size() >= static_cast<size_t>(kBatchChars)) {
        // A run of POIs goes on its own, after the calls queued before it, converted
        // once: copied into the batch as well, it would cost as much again.
        flush();
        m_view->page()->runJavaScript(QString::fromStdString("try{" + text + "}catch(e){console.error(e)}\n"));
        return;
    }
    m_batch += QLatin1String("try{");
    m_batch += QString::fromStdString(text);
    m_batch += QLatin1String("}catch(e){console.error(e)}\n");
    if (++m_batchCount >= kBatchSize || m_batch.size() >= kBatchChars) {
        flush();
    } else if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, &WebEngineMapPage::flush);
    }
}

void WebEngineMapPage::flush() {
    m_flushQueued = false;
    if (m_batch.isEmpty() || !m_view)
        return;
    m_view->page()->runJavaScript(m_batch);
    m_batch.clear();
    m_batchCount = 0;
}

void WebEngineMapPage::load(const std::string& url) {
    if (!m_view)
        return;
    m_requested = QUrl(QString::fromStdString(url));
    // Loading from now on; loadStarted follows asynchronously.
    startLoading();
    m_view->load(m_requested);
}

void WebEngineMapPage::startLoading() {
    // Calls queued for the previous document would reach the new one, or none.
    m_batch.clear();
    m_batchCount = 0;
    ++m_generation;
    m_loadFinished = false;
    m_state = State::Loading;
    m_poll.start();
}

void WebEngineMapPage::pollReadyState() {
    if (!m_view || m_state != State::Loading)
        return;
    // State, title and address are read together, from one and the same document: until
    // the new document has replaced the old one, an answer may still come from the old
    // (the empty start page), and that one must not count.
    quint64 generation = m_generation;
    m_view->page()->runJavaScript(
        QStringLiteral("[document.readyState, document.title, location.href].join('\\n')"),
        [this, generation](const QVariant& v) {
            if (generation != m_generation || m_state != State::Loading)
                return;
            const QStringList parts = v.toString().split(QLatin1Char('\n'));
            if (parts.size() < 3)
                return;
            if (parts[2] == QLatin1String("about:blank") &&
                m_requested != QUrl(QStringLiteral("about:blank")))
                return;
            m_snapshotTitle = parts[1];
            if (parts[0] == QLatin1String("interactive"))
                m_state = State::Interactive;
            else if (parts[0] == QLatin1String("complete"))
                m_state = State::Complete;
        });
}

} // namespace ardelon
