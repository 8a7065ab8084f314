/*
 * Reads the browser's open pages through its remote-debugging interface. Pages fetches /json over
 * loopback HTTP, keeps the entries of type "page", and gives each a DevToolsPage that opens its
 * own WebSocket at its first query and asks each question with Runtime.evaluate. A fresh Reading
 * is made at every Pages call and shared by the list and every page it gave. It holds the
 * reading's overall deadline and records whether a step ran out of time or got an answer that
 * could not be read, and TimedOut and Unreadable report on that last Reading. CurrentBrowserPages
 * hands out the installed provider, else a new DevToolsPages.
 */
#include "platform/shell/browser_pages.h"

#include <utility>

#include "platform/shell/json_text.h"
#include "platform/shell/websocket.h"

namespace shell {

// The deadline of one reading, shared by the list and its pages.
class DevToolsPages::Reading {
public:
    // The reading's clock starts here, at the start of Pages, so the list fetch and every later
    // page query draw on the same reading_ms.
    Reading(int ms, Deadline::Now now) : deadline_(ms, std::move(now)) {}
    // The deadline of one step: per_step from now, never past the reading's.
    // Once the reading's has passed, nullopt and the reading marked as timed out.
    std::optional<Deadline> Step(int per_step) {
        if (deadline_.Passed()) {
            timed_out_ = true;
            return std::nullopt;
        }
        return deadline_.Within(per_step);
    }
    // After a failed step: whether it failed because the time was up.
    void Failed() {
        if (deadline_.Passed()) timed_out_ = true;
    }
    // After an answer that could not be read; a step that ran out of time
    // is a page that did not answer.
    void Unread(const Deadline& step) {
        if (step.Passed())
            Failed();
        else
            unreadable_ = true;
    }
    bool TimedOut() const { return timed_out_; }
    bool Unreadable() const { return unreadable_; }

private:
    Deadline deadline_;
    bool timed_out_ = false;
    bool unreadable_ = false;
};

namespace {

// The provider installed by SetBrowserPages; empty until one is installed or after nullptr is
// passed.
std::shared_ptr<BrowserPages>& PagesSlot() {
    static std::shared_ptr<BrowserPages> slot;
    return slot;
}

// One page, read by evaluating small expressions in it over its own
// debugging connection (opened at the first query).
class DevToolsPage : public BrowserPage {
public:
    // An empty ws_path (the entry's address was not on loopback at this port) makes every query
    // fail at once without connecting.
    DevToolsPage(int port, std::string ws_path, std::string title, int timeout_ms,
                 std::shared_ptr<DevToolsPages::Reading> reading)
        : port_(port),
          ws_path_(std::move(ws_path)),
          title_(std::move(title)),
          timeout_ms_(timeout_ms),
          reading_(std::move(reading)) {}

    std::string Title() override { return title_; }

    bool IsHtml() override {
        json::Value v;
        // A failed query also gives false, so a page that cannot be asked counts as not HTML.
        return Evaluate("document instanceof HTMLDocument", v) && v.kind == json::Value::Bool && v.boolean;
    }

    std::vector<std::string> TextsOfTag(const std::string& tag) override {
        std::vector<std::string> texts;
        json::Value v;
        // innerText is used where the element has it and textContent where it is undefined; array
        // items that come back as anything but strings are dropped below.
        const std::string expr = "Array.from(document.getElementsByTagName(" + json::Quote(tag) +
                                 "), e => String(e.innerText === undefined ? e.textContent : e.innerText))";
        if (!Evaluate(expr, v) || v.kind != json::Value::Array) return texts;
        for (const auto& item : v.array)
            if (item.kind == json::Value::String) texts.push_back(item.string);
        return texts;
    }

    std::optional<std::string> ValueOfFirstNamed(const std::string& name) override {
        json::Value v;
        const std::string expr = "(() => { const e = document.getElementsByName(" + json::Quote(name) +
                                 ")[0]; if (!e) return null; const v = ('value' in e) ? e.value : "
                                 "e.getAttribute('value'); return v === null || v === undefined ? '' : String(v); })()";
        if (!Evaluate(expr, v) || v.kind != json::Value::String) return std::nullopt;
        return v.string;
    }

private:
    int port_;
    std::string ws_path_;
    std::string title_;
    int timeout_ms_;
    std::shared_ptr<DevToolsPages::Reading> reading_;
    WebSocketClient ws_;
    int next_id_ = 1;
    // Once set, every later query of this page returns false without touching the connection.
    bool failed_ = false;

    // Runtime.evaluate of expr, its result by value in `result`.
    bool Evaluate(const std::string& expr, json::Value& result) {
        if (failed_ || ws_path_.empty()) return false;
        auto fail = [this] {
            failed_ = true;
            reading_->Failed();
            return false;
        };
        auto unreadable = [this](const Deadline& step) {
            failed_ = true;
            reading_->Unread(step);
            return false;
        };
        if (!ws_.IsOpen()) {
            const auto step = reading_->Step(timeout_ms_);
            // Connecting takes a step of its own, so a connect and the query after it may each
            // wait up to timeout_ms, both capped by the reading's deadline.
            if (!step || !ws_.Connect(port_, ws_path_, *step)) return fail();
        }
        // The query and its answer are one step: events the page sends
        // meanwhile, and its pings, are passed over within it.
        const auto step = reading_->Step(timeout_ms_);
        if (!step) return fail();
        // Ids count from 1 per page, so this request's answer can be picked out among the other
        // messages on the connection.
        const int id = next_id_++;
        const std::string request = "{\"id\":" + std::to_string(id) +
                                    ",\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":" + json::Quote(expr) +
                                    ",\"returnByValue\":true}}";
        if (!ws_.SendText(request, *step)) return fail();
        for (;;) {
            std::string text;
            // A single message may be up to 16 MiB (16u << 20 bytes).
            if (!ws_.ReceiveText(text, 16u << 20, *step)) return unreadable(*step);
            json::Value msg;
            // the interface sends nothing but JSON
            if (!json::Parse(text, msg)) return unreadable(*step);
            const json::Value* got = msg.Find("id");
            // Messages with another id, or none, are skipped; the loop ends when the answer
            // arrives or a receive fails at the step's deadline.
            if (!got || got->kind != json::Value::Number || got->number != id) continue;
            const json::Value* outer = msg.Find("result");
            // A script exception or an answer without a result fails only this query: failed_
            // stays unset and the connection stays in use.
            if (!outer || outer->Find("exceptionDetails")) return false;
            const json::Value* inner = outer->Find("result");
            if (!inner) return false;
            const json::Value* value = inner->Find("value");
            result = value ? *value : json::Value{};
            // With returnByValue the value sits in result.value. An undefined or null result
            // carries none, so `result` is left as an empty Value and the query still counts as
            // answered.
            return value != nullptr || inner->Text("type") == "undefined" || inner->Text("subtype") == "null";
        }
    }
};

}  // namespace

namespace detail {

std::string LoopbackWebSocketPath(const std::string& url, int port) {
    const std::string scheme = "ws://";
    if (url.compare(0, scheme.size(), scheme) != 0) return "";
    const auto slash = url.find('/', scheme.size());
    if (slash == std::string::npos) return "";
    const std::string authority = url.substr(scheme.size(), slash - scheme.size());
    const std::string port_text = ":" + std::to_string(port);
    if (authority != "127.0.0.1" + port_text && authority != "localhost" + port_text) return "";
    return url.substr(slash);
}

}  // namespace detail

std::vector<std::unique_ptr<BrowserPage>> DevToolsPages::Pages() {
    std::vector<std::unique_ptr<BrowserPage>> pages;
    // Replacing the Reading clears the last reading's flags; pages handed out earlier keep the old
    // Reading they share.
    reading_ = std::make_shared<Reading>(reading_ms_, now_);
    std::string body;
    const auto step = reading_->Step(timeout_ms_);
    // The list may be up to 4 MiB. When no list comes, Failed marks a timeout only if the
    // reading's time is up, so a browser that is not there gives no pages and no flag.
    if (!step || !LoopbackHttpGet(port_, "/json", body, 4u << 20, *step)) {
        reading_->Failed();
        return pages;
    }
    json::Value list;
    // A list that is not a JSON array gives no pages, with neither flag set.
    if (!json::Parse(body, list) || list.kind != json::Value::Array) return pages;
    for (const auto& entry : list.array) {
        if (entry.Text("type") != "page") continue;
        pages.push_back(std::make_unique<DevToolsPage>(
            port_, detail::LoopbackWebSocketPath(entry.Text("webSocketDebuggerUrl"), port_), entry.Text("title"),
            timeout_ms_, reading_));
    }
    return pages;
}

bool DevToolsPages::TimedOut() const {
    return reading_ && reading_->TimedOut();
}

bool DevToolsPages::Unreadable() const {
    return reading_ && reading_->Unreadable();
}

void SetBrowserPages(std::shared_ptr<BrowserPages> pages) {
    PagesSlot() = std::move(pages);
}

std::shared_ptr<BrowserPages> CurrentBrowserPages(int port, int reading_ms) {
    if (PagesSlot()) return PagesSlot();
    // With nothing installed, a new DevToolsPages is made at every call, and a single answer waits
    // at most 5000 ms.
    return std::make_shared<DevToolsPages>(port, 5000, reading_ms);
}

}  // namespace shell
