// The pages open in the user's browser, as the program reads them: each
// page's title and a few queries of its document. The real provider talks to
// a Chromium-family browser's remote-debugging interface on 127.0.0.1 (the
// browser started with --remote-debugging-port); tests install their own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/websocket.h"

namespace shell {

class BrowserPage {
public:
    virtual ~BrowserPage() = default;
    // The page's title (its location name).
    virtual std::string Title() = 0;
    // True when the page holds an HTML document.
    virtual bool IsHtml() = 0;
    // The text of every element with that tag name, in document order.
    virtual std::vector<std::string> TextsOfTag(const std::string& tag) = 0;
    // The value of the first element with that name attribute (its current
    // value, "" when it has none); nullopt when the document has no such
    // element.
    virtual std::optional<std::string> ValueOfFirstNamed(const std::string& name) = 0;
};

class BrowserPages {
public:
    virtual ~BrowserPages() = default;
    // The open pages in the browser's order; none when no browser answers.
    // Each call starts a new reading: the pages it gives and their queries.
    virtual std::vector<std::unique_ptr<BrowserPage>> Pages() = 0;
    // True when the last reading ran out of time: what it gave is partial.
    virtual bool TimedOut() const { return false; }
    // True when a page of the last reading answered in time with what could
    // not be read: a broken frame, a connection closed in the middle of a
    // message, a text that is not JSON. The page is there; its answers are
    // not.
    virtual bool Unreadable() const { return false; }
};

// The pages of the browser whose remote-debugging interface listens on
// 127.0.0.1:port. One reading (the list and every query of its pages) ends
// by reading_ms, however the browser paces its answers: the deadline is
// asked at every connection, read, write and frame. A single answer waits
// at most timeout_ms. `now` is the clock read (tests count its reads).
class DevToolsPages : public BrowserPages {
public:
    explicit DevToolsPages(int port, int timeout_ms = 5000, int reading_ms = 5000, Deadline::Now now = {})
        : port_(port), timeout_ms_(timeout_ms), reading_ms_(reading_ms), now_(std::move(now)) {}
    std::vector<std::unique_ptr<BrowserPage>> Pages() override;
    bool TimedOut() const override;
    bool Unreadable() const override;

    class Reading;

private:
    int port_;
    int timeout_ms_;
    int reading_ms_;
    Deadline::Now now_;
    std::shared_ptr<Reading> reading_;
};

// The remote-debugging port used when the settings store names none.
inline constexpr int kDefaultDebuggingPort = 9222;
// The seconds a reading of the pages may take when the settings store names
// none.
inline constexpr int kDefaultReadingSeconds = 5;

// Installs the provider the program reads pages from; nullptr restores the
// real one (DevToolsPages on the port passed to CurrentBrowserPages, each
// reading ending by reading_ms).
void SetBrowserPages(std::shared_ptr<BrowserPages> pages);
std::shared_ptr<BrowserPages> CurrentBrowserPages(int port, int reading_ms = kDefaultReadingSeconds * 1000);

namespace detail {
// The path of a page's WebSocket address when it names 127.0.0.1 (or
// localhost) and the given port; "" for any other address.
std::string LoopbackWebSocketPath(const std::string& url, int port);
}  // namespace detail

}  // namespace shell
