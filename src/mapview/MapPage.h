#pragma once

#include <functional>
#include <string>
#include <utility>

namespace ardelon {

// The embedded map page as the program sees it. The program asks whether the page can
// take calls and runs script texts in it; it never reads anything back. The page in turn
// may tell the program what the person did on it (a marker dragged, a right click) as
// short texts (see parseMapPageEvent), which reach the message handler.
// The Qt side implements this over a web view; tests record the calls.
class MapPage {
public:
    virtual ~MapPage() = default;

    // The browser holds a document and its ready state is past "loading"
    // (interactive or complete).
    virtual bool isReady() const = 0;
    // The document's title ("" without a document).
    virtual std::string title() const = 0;
    // Runs a script text in the page's window. Fire and forget: results and script
    // errors stay inside the page.
    virtual void runScript(const std::string& text) = 0;
    // The page takes a run of POIs in one "addMarkers" call (MapMarkerRun). A page that
    // does not gets one "addMarker" call per POI, which every version of the page knows.
    virtual bool takesMarkerRuns() const { return false; }
    // Starts loading an address; the page is not ready until the new document is.
    virtual void load(const std::string& url) = 0;

    // Who hears the page's messages (nobody by default). A page that cannot speak never
    // calls it.
    using MessageHandler = std::function<void(const std::string& message)>;
    void setMessageHandler(MessageHandler handler) { m_handler = std::move(handler); }

protected:
    // Hands a message of the page to the handler.
    void deliver(const std::string& message) {
        if (m_handler)
            m_handler(message);
    }

private:
    MessageHandler m_handler;
};

} // namespace ardelon
