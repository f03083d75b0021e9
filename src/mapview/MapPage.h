#pragma once

#include <string>

namespace ardelon {

// The embedded map page as the program sees it. The program only ever asks whether the
// page can take calls and runs script texts in it; it never reads anything back.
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
    // Starts loading an address; the page is not ready until the new document is.
    virtual void load(const std::string& url) = 0;
};

} // namespace ardelon
