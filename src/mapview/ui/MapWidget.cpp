/*
 * Builds the map area around a MapPage. A page handed in is only borrowed; otherwise the widget
 * owns either a WebEngineMapPage inside a new QWebEngineView or, in a build without WebEngine, a
 * page that never accepts calls. hasDocument asks the web page when there is one, and otherwise
 * reads the flag loadOnce sets, so for any other page loadOnce loads only the first time.
 */
#include "mapview/ui/MapWidget.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <unistd.h>

#ifdef ARDELON_HAVE_WEBENGINE
#include "mapview/ui/WebEngineMapPage.h"
#include <QWebEngineView>
#endif

namespace ardelon {

namespace {

// Stands in when there is no browser: never ready, so no call is ever made.
class NoMapPage : public MapPage {
public:
    bool isReady() const override { return false; }
    std::string title() const override { return {}; }
    void runScript(const std::string&) override {}
    void load(const std::string&) override {}
};

} // namespace

MapWidget::MapWidget(QWidget* parent, MapPage* page) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (page) {
        m_page = page;
    } else {
#ifdef ARDELON_HAVE_WEBENGINE
        auto* view = new QWebEngineView(this);
        view->setObjectName(QStringLiteral("WebBrowser"));
        auto* webPage = new WebEngineMapPage(view); // owned below, destroyed before the view
        m_ownPage.reset(webPage);
        m_browser = view;
#else
        m_ownPage = std::make_unique<NoMapPage>();
#endif
        m_page = m_ownPage.get();
    }
    // A handed-in page and a build without WebEngine both leave m_browser null, so both get the
    // placeholder. It carries the view's object name, so a lookup by that name finds the map area
    // either way.
    if (m_browser) {
        layout->addWidget(m_browser);
    } else {
        auto* placeholder = new QLabel(this);
        placeholder->setObjectName(QStringLiteral("WebBrowser"));
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setFrameShape(QFrame::StyledPanel);
        layout->addWidget(placeholder);
    }
}

// The adapter (a member) goes before the view (a child widget, deleted by QWidget's
// destructor afterwards).
MapWidget::~MapWidget() = default;

bool MapWidget::hasDocument() const {
#ifdef ARDELON_HAVE_WEBENGINE
    if (auto* web = dynamic_cast<WebEngineMapPage*>(m_page))
        return web->hasDocument();
#endif
    return m_loaded;
}

void MapWidget::loadOnce(const std::string& url) {
    if (hasDocument())
        return;
    // Set before load, so for a page other than the web page a second call does nothing even if
    // this load fails.
    m_loaded = true;
    m_page->load(url);
}

void prepareWebEngine() {
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace ardelon
