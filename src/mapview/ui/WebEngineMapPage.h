#pragma once

#include "mapview/MapPage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QWebEngineView;

namespace ardelon {

// The map page inside a QWebEngineView. The web engine answers questions asynchronously,
// while the program asks "is the page ready?" synchronously from its handlers, so the
// adapter keeps the answer up to date from the view's signals and a short poll of
// document.readyState while a document is loading.
//
// Script calls are queued and sent five hundred at a time (and whenever the event loop
// turns): a show-all of 100,000 POIs is 100,000 calls, and each script run costs the
// render process a good deal on top of the calls in it (measured with 100,000 POIs:
// batches of 100 took about 10 s to the cluster on screen, batches of 500 about 3 s).
// Each call is wrapped in its own try/catch so a failing call cannot keep the ones after
// it from running, exactly as if they had been sent one by one. A large text (a run
// of POIs is about half a megabyte) is sent on its own, and a batch that grows large
// is sent at once: a batch of runs would be one script of hundreds of megabytes for
// the page to take in at once.
class WebEngineMapPage : public QObject, public MapPage {
    Q_OBJECT
public:
    explicit WebEngineMapPage(QWebEngineView* view, QObject* parent = nullptr);
    ~WebEngineMapPage() override;

    bool isReady() const override;
    std::string title() const override;
    void runScript(const std::string& text) override;
    void load(const std::string& url) override;
    bool takesMarkerRuns() const override { return true; }

    // The view holds a document (loaded or loading).
    bool hasDocument() const { return m_state != State::Empty; }
    // Sends the queued calls now.
    void flush();

    static constexpr int kBatchSize = 500;
    static constexpr qsizetype kBatchChars = 256 * 1024;

private:
    enum class State { Empty, Loading, Interactive, Complete };
    // A new document is on its way: queued calls and the old document's state go.
    void startLoading();
    void pollReadyState();

    QPointer<QWebEngineView> m_view;
    State m_state = State::Empty;
    quint64 m_generation = 0;
    bool m_loadFinished = false;
    QUrl m_requested;
    QString m_snapshotTitle; // the title read with the ready state, until the load finishes
    QTimer m_poll;
    QString m_batch;
    int m_batchCount = 0;
    bool m_flushQueued = false;
};

} // namespace ardelon
