#pragma once

#include "mapview/MapPage.h"

#include <QWidget>

#include <memory>

namespace ardelon {

// The map area of a window: the embedded browser with the map page, reached through the
// MapPage interface. Without Qt WebEngine (or with a page handed in, as tests do) it
// shows a plain placeholder and the program works without a map.
class MapWidget : public QWidget {
    Q_OBJECT
public:
    // `page`: use this page instead of a browser (not owned).
    explicit MapWidget(QWidget* parent = nullptr, MapPage* page = nullptr);
    ~MapWidget() override;

    MapPage& page() { return *m_page; }
    // The browser holds a document (the page was loaded or is loading).
    bool hasDocument() const;
    // Loads `url` unless a document is there already.
    void loadOnce(const std::string& url);
    // The browser widget, or nullptr when there is none.
    QWidget* browser() const { return m_browser; }

private:
    std::unique_ptr<MapPage> m_ownPage;
    MapPage* m_page = nullptr;
    QWidget* m_browser = nullptr;
    bool m_loaded = false;
};

// Prepares the process for Qt WebEngine; call it before the QApplication is created.
// Chromium's sandbox cannot run as root, so root runs without it (unless the
// environment already decided), and the web engine shares OpenGL contexts as it needs.
void prepareWebEngine();

} // namespace ardelon
