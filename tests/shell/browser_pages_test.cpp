// The pieces the validation-page reader stands on: JSON, the loopback HTTP
// GET and WebSocket client (against a scripted server on 127.0.0.1), page
// addresses, the globe viewer's search and web-address encoding.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/browser_pages.h"
#include "platform/shell/json_text.h"
#include "platform/shell/shell.h"
#include "platform/shell/websocket.h"
#include "tests/support/comma_locale.h"

namespace {

namespace fs = std::filesystem;

// The parsed tree is reached through kind, array, object, string, number and boolean, with Text
// and Find as lookups by key; Text gives an empty string for a key that is absent, as the last
// check here shows.
TEST(Json, ReadsWhatTheBrowserSends) {
    shell::json::Value v;
    ASSERT_TRUE(shell::json::Parse(
        R"( [ {"id": 3, "title": "VRQ860 \u00e9\ud83d\ude00 \"q\"\n", "ok": true, "n": null, "x": -1.5e2, "a": []} ] )",
        v));
    ASSERT_EQ(v.kind, shell::json::Value::Array);
    const auto& o = v.array.at(0);
    EXPECT_EQ(o.Text("title"), "VRQ860 \xC3\xA9\xF0\x9F\x98\x80 \"q\"\n");
    EXPECT_EQ(o.Find("id")->number, 3);
    EXPECT_TRUE(o.Find("ok")->boolean);
    EXPECT_EQ(o.Find("n")->kind, shell::json::Value::Null);
    EXPECT_EQ(o.Find("x")->number, -150);
    EXPECT_EQ(o.Text("missing"), "");

    // Sixty-five nested arrays are refused while the shallow inputs pass, so the parser caps
    // nesting depth somewhere below 65 levels.
    std::string deep(65, '[');
    deep += std::string(65, ']');
    // Each input is refused for its own reason: nothing at all, a trailing comma, a missing colon,
    // an unclosed string, text after the value, a high surrogate escape with no low half, a number
    // followed by letters, and a raw tab inside a string.
    for (const char* bad : {"", "[1,]", "{\"a\" 1}", "\"open", "[1] x", "\"\\ud800\"", "01x", "\"a\tb\""})
        EXPECT_FALSE(shell::json::Parse(bad, v)) << bad;
    EXPECT_FALSE(shell::json::Parse(deep, v));

    // Quote must escape the quote, backslash, newline and the control byte so that Parse reads the
    // very same bytes back.
    ASSERT_TRUE(shell::json::Parse(shell::json::Quote("a\"b\\c\n\x01"), v));
    EXPECT_EQ(v.string, "a\"b\\c\n\x01");
}

// Under the comma locale the scope sets up, each text must still read as the number beside it, so
// parsing cannot lean on the locale's decimal separator.
TEST(Json, NumbersReadTheSameUnderACommaLocale) {
    TW_REQUIRE_COMMA_LOCALE();
    const testsupport::CommaLocaleScope comma;
    ASSERT_TRUE(comma.ok());
    // Out-of-range exponents are accepted here, not refused: overflow reads as plus or minus
    // HUGE_VAL and underflow as zero.
    const struct {
        const char* text;
        double number;
    } cases[] = {{"0.5", 0.5}, {"-12.25e1", -122.5}, {"9222", 9222}, {"1e400", HUGE_VAL}, {"-1E+400", -HUGE_VAL},
                 {"1e-400", 0.0}};
    for (const auto& c : cases) {
        shell::json::Value v;
        ASSERT_TRUE(shell::json::Parse(c.text, v)) << c.text;
        EXPECT_EQ(v.kind, shell::json::Value::Number) << c.text;
        EXPECT_EQ(v.number, c.number) << c.text;
    }
}

// A page's bytes that are no UTF-8 are replaced, one U+FFFD for each
// broken piece, and go no further.
TEST(Json, TextThatIsNoUtf8IsReplaced) {
    // r is the three UTF-8 bytes of U+FFFD, the replacement character.
    const std::string r = "\xEF\xBF\xBD";
    // A valid start cut short counts as one broken piece, as in the cut cases, while a byte that
    // cannot start or continue a sequence at its place is a piece of its own: in the overlong
    // three-byte form the second byte falls outside what the first allows, so all three bytes are
    // replaced one by one.
    struct Case {
        const char* what;
        std::string raw, text;
    } cases[] = {
        {"valid two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a stray byte", "a\xFFz", "a" + r + "z"},
        {"a lone continuation", "\x80", r},
        {"a cut sequence before ASCII", "\xE2\x82z", r + "z"},
        {"a cut sequence at the end", "x\xF0\x9F\x98", "x" + r},
        {"an overlong form", "\xC0\xAF", r + r},
        {"an overlong three-byte form", "\xE0\x80\xAF", r + r + r},
        {"a surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"Windows-1252", "caf\xE9 ", "caf" + r + " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell::json::Value v;
        // The raw bytes go in both as key and as value, so the check covers both places where
        // object text is read.
        ASSERT_TRUE(shell::json::Parse("{\"" + c.raw + "\": \"" + c.raw + "\"}", v));
        ASSERT_EQ(v.object.size(), 1u);
        EXPECT_EQ(v.object[0].key, c.text);
        EXPECT_EQ(v.object[0].value.string, c.text);
    }
}

// A comma becomes %2C and a space %20; hyphen, tilde, underscore and dot stay; each byte of a
// multi-byte character is encoded on its own with upper-case hex digits.
TEST(WebAddress, EverythingButUnreservedBytesIsEncoded) {
    EXPECT_EQ(shell::PercentEncode("49.1,-123.1"), "49.1%2C-123.1");
    EXPECT_EQ(shell::PercentEncode("49 1&x=--y #~_"), "49%201%26x%3D--y%20%23~_");
    EXPECT_EQ(shell::PercentEncode("\xC3\xA9"), "%C3%A9");
}

TEST(PageAddress, OnlyThisMachinesDebuggingPortIsUsed) {
    using shell::detail::LoopbackWebSocketPath;
    EXPECT_EQ(LoopbackWebSocketPath("ws://127.0.0.1:9222/devtools/page/AB", 9222), "/devtools/page/AB");
    EXPECT_EQ(LoopbackWebSocketPath("ws://localhost:9222/devtools/page/AB", 9222), "/devtools/page/AB");
    EXPECT_EQ(LoopbackWebSocketPath("ws://10.0.0.5:9222/devtools/page/AB", 9222), "");
    EXPECT_EQ(LoopbackWebSocketPath("ws://127.0.0.1:9333/devtools/page/AB", 9222), "");
    // 92220 begins with 9222, so this case shows the port is compared whole and not as a prefix.
    EXPECT_EQ(LoopbackWebSocketPath("ws://127.0.0.1:92220/x", 9222), "");
    EXPECT_EQ(LoopbackWebSocketPath("wss://127.0.0.1:9222/x", 9222), "");
    EXPECT_EQ(LoopbackWebSocketPath("", 9222), "");
}

TEST(WebSocket, AcceptValueOfTheStandardsExample) {
    // The expected value is fixed text, so any change to how the accept value is derived from the
    // key shows up here.
    EXPECT_EQ(shell::detail::WebSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// A server on 127.0.0.1 that answers one connection by a script.
class ScriptedServer {
public:
    // The script runs on a thread of its own with the accepted socket and the request headers; the
    // constructor returns with port_ already set, so a client may connect at once.
    explicit ScriptedServer(std::function<void(int fd, const std::string& request)> script) {
        // Binding with port zero lets the system pick a free port, which getsockname then reads
        // back.
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_fd_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, script] {
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) return;
            // The request is read a byte at a time up to the blank line that ends the headers, so
            // no byte the client sends after them is taken before the script wants it.
            std::string request;
            char c;
            while (request.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) request += c;
            script(fd, request);
            ::close(fd);
        });
    }
    // Shutting down the listening socket makes a pending accept fail when no client ever
    // connected, so the join does not wait for one; the script itself must still end on its own.
    ~ScriptedServer() {
        ::shutdown(listen_fd_, SHUT_RDWR);
        thread_.join();
        ::close(listen_fd_);
    }
    int port() const { return port_; }

    // MSG_NOSIGNAL keeps a write to a peer that has gone from raising SIGPIPE; the result is
    // ignored, so a short or failed send goes unnoticed.
    static void Send(int fd, const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
    // 19 is the length of "Sec-WebSocket-Key: ", so key is the rest of that header line; with good
    // false the accept line carries a value that does not match the key.
    static std::string Handshake(const std::string& request, bool good = true) {
        const auto k = request.find("Sec-WebSocket-Key: ");
        const std::string key = request.substr(k + 19, request.find("\r\n", k) - k - 19);
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: " +
               (good ? shell::detail::WebSocketAccept(key) : std::string("wrong")) + "\r\n\r\n";
    }
    // Server frames carry no mask; a payload under 126 bytes puts its length in the second byte, a
    // longer one puts 126 there and the length in two bytes, most significant first, so 300 bytes
    // give 126, 1, 44.
    static std::string Frame(int opcode, const std::string& payload, bool fin = true) {
        std::string f;
        // FIN is the top bit of the first byte and the opcode sits in its low four bits.
        f += static_cast<char>((fin ? 0x80 : 0) | opcode);
        if (payload.size() < 126) {
            f += static_cast<char>(payload.size());
        } else {
            f += static_cast<char>(126);
            f += static_cast<char>(payload.size() >> 8);
            f += static_cast<char>(payload.size() & 0xFF);
        }
        return f + payload;
    }
    // A frame's first bytes only, declaring a 64-bit payload length.
    static std::string Header64(int opcode, std::uint64_t length, bool fin = true) {
        std::string f;
        f += static_cast<char>((fin ? 0x80 : 0) | opcode);
        f += static_cast<char>(127);
        // The eight length bytes go out most significant first and no payload follows, so each
        // test decides what, if anything, comes after.
        for (int i = 7; i >= 0; --i) f += static_cast<char>((length >> (8 * i)) & 0xFF);
        return f;
    }
    // Reads one client frame and unmasks it.
    static bool ReadFrame(int fd, int& opcode, std::string& payload) {
        unsigned char h[2];
        // MSG_WAITALL blocks until the full count arrives or the connection ends, so a short
        // result means the client closed or failed.
        if (::recv(fd, h, 2, MSG_WAITALL) != 2) return false;
        opcode = h[0] & 0x0F;
        std::size_t len = h[1] & 0x7F;
        unsigned char mask[4];
        // Client frames must have the mask bit set; this reader takes only lengths below 126,
        // enough for the small pong and text frames the tests expect.
        if ((h[1] & 0x80) == 0 || len >= 126 || ::recv(fd, mask, 4, MSG_WAITALL) != 4) return false;
        payload.resize(len);
        if (len && ::recv(fd, payload.data(), len, MSG_WAITALL) != static_cast<ssize_t>(len)) return false;
        // Each payload byte is XORed with the mask byte at its position modulo four.
        for (std::size_t i = 0; i < len; ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        return true;
    }

private:
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// The ping sits between the two halves of a text message, so the client must answer it while
// reassembling; the server reads the pong before the client's own text, so the pong has to go out
// during the first ReceiveText.
TEST(WebSocket, FragmentedMessageWithAPingBetween) {
    std::string pong, got_from_client;
    ScriptedServer server([&](int fd, const std::string& request) {
        ScriptedServer::Send(fd, ScriptedServer::Handshake(request) + ScriptedServer::Frame(1, "{\"id\":", false) +
                                     ScriptedServer::Frame(9, "hi") + ScriptedServer::Frame(0, "1}"));
        int op = 0;
        std::string p;
        if (ScriptedServer::ReadFrame(fd, op, p) && op == 0xA) pong = p;
        if (ScriptedServer::ReadFrame(fd, op, p) && op == 0x1) got_from_client = p;
        // Three hundred bytes need the two-byte length form, and the close frame after it makes
        // the next ReceiveText fail.
        ScriptedServer::Send(fd, ScriptedServer::Frame(1, std::string(300, 'x')));
        ScriptedServer::Send(fd, ScriptedServer::Frame(8, ""));
    });
    shell::WebSocketClient ws;
    ASSERT_TRUE(ws.Connect(server.port(), "/devtools/page/1"));
    std::string text;
    ASSERT_TRUE(ws.ReceiveText(text));
    EXPECT_EQ(text, "{\"id\":1}");
    EXPECT_TRUE(ws.SendText("hello"));
    ASSERT_TRUE(ws.ReceiveText(text));
    EXPECT_EQ(text, std::string(300, 'x'));
    EXPECT_FALSE(ws.ReceiveText(text));  // closed by the server
    EXPECT_FALSE(ws.IsOpen());
    EXPECT_EQ(pong, "hi");
    EXPECT_EQ(got_from_client, "hello");
}

TEST(WebSocket, RefusesABadHandshakeAnOversizeMessageAndSilence) {
    {
        ScriptedServer server(
            [](int fd, const std::string& request) { ScriptedServer::Send(fd, ScriptedServer::Handshake(request, false)); });
        shell::WebSocketClient ws;
        // The accept value does not match the key sent, so Connect fails.
        EXPECT_FALSE(ws.Connect(server.port(), "/x"));
    }
    {
        ScriptedServer server([](int fd, const std::string& request) {
            ScriptedServer::Send(fd, ScriptedServer::Handshake(request) + ScriptedServer::Frame(1, std::string(200, 'y')));
        });
        shell::WebSocketClient ws;
        ASSERT_TRUE(ws.Connect(server.port(), "/x"));
        std::string text;
        // The second argument is a size limit: a 200-byte message against a limit of 100 is
        // refused and the connection dropped.
        EXPECT_FALSE(ws.ReceiveText(text, 100));
        EXPECT_FALSE(ws.IsOpen());
    }
    {
        ScriptedServer server([](int fd, const std::string& request) {
            ScriptedServer::Send(fd, ScriptedServer::Handshake(request));
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
        });
        shell::WebSocketClient ws;
        ASSERT_TRUE(ws.Connect(server.port(), "/x"));
        std::string text;
        // The server stays silent for 800 ms, so the 200 ms third argument must end the wait
        // before anything arrives.
        EXPECT_FALSE(ws.ReceiveText(text, 1000, 200));
    }
}

// A declared length near 2^64 once passed the size check by wrapping, and
// the client then took in whatever the server sent until the deadline. Now
// it drops the connection at the header: the server cannot push 64 MiB.
TEST(WebSocket, LengthsNear2To64AreRefusedAtTheirHeader) {
    // Each case sends a header declaring a length near 2^64, either alone or after a one-byte text
    // frame that leaves a message open.
    struct Case {
        const char* name;
        std::string frames;
    } cases[] = {
        {"a continuation of 2^64 - 1 after one byte", ScriptedServer::Frame(1, "a", false) + ScriptedServer::Header64(0, ~0ull)},
        {"a continuation of 2^63 after one byte", ScriptedServer::Frame(1, "a", false) + ScriptedServer::Header64(0, 1ull << 63)},
        {"one frame of 2^64 - 1", ScriptedServer::Header64(1, ~0ull)},
    };
    // kPush is 64 MiB, 67108864 bytes, far above the 1 MiB size limit given to ReceiveText.
    constexpr std::size_t kPush = std::size_t{64} << 20;
    for (const auto& c : cases) {
        std::size_t pushed = 0;
        {
            ScriptedServer server([&](int fd, const std::string& request) {
                ScriptedServer::Send(fd, ScriptedServer::Handshake(request) + c.frames);
                const std::string chunk(std::size_t{1} << 16, 'z');
                // The server pushes 64 KiB chunks until kPush bytes are out or a send fails once
                // the connection is gone, so pushed measures how much the client let through.
                while (pushed < kPush) {
                    const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                    if (n <= 0) break;
                    pushed += static_cast<std::size_t>(n);
                }
            });
            shell::WebSocketClient ws;
            ASSERT_TRUE(ws.Connect(server.port(), "/x"));
            std::string text;
            EXPECT_FALSE(ws.ReceiveText(text, std::size_t{1} << 20, 5000)) << c.name;
            EXPECT_FALSE(ws.IsOpen()) << c.name;
        }
        // Checked after the server's scope ends, so its thread has been joined and pushed is
        // final.
        EXPECT_LT(pushed, kPush) << c.name;
    }
}

TEST(LoopbackHttp, BodyOnlyFor200WithinTheLimit) {
    // answer turns a fixed response into a script that sends it whatever the request was.
    auto answer = [](std::string response) {
        return [response](int fd, const std::string&) { ScriptedServer::Send(fd, response); };
    };
    std::string body;
    {
        // With Content-Length the body is exactly that many bytes.
        ScriptedServer s(answer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n[1,2]"));
        EXPECT_TRUE(shell::LoopbackHttpGet(s.port(), "/json", body));
        EXPECT_EQ(body, "[1,2]");
    }
    {
        ScriptedServer s(answer("HTTP/1.1 200 OK\r\n\r\n[3]"));  // ends at the close
        EXPECT_TRUE(shell::LoopbackHttpGet(s.port(), "/json", body));
        EXPECT_EQ(body, "[3]");
    }
    {
        // A status other than 200 yields false even though a body follows.
        ScriptedServer s(answer("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"));
        EXPECT_FALSE(shell::LoopbackHttpGet(s.port(), "/json", body));
    }
    {
        // The last argument is a size limit: 50 bytes against 10 are refused whether the length is
        // declared or only known at the close.
        ScriptedServer s(answer("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n" + std::string(50, 'z')));
        EXPECT_FALSE(shell::LoopbackHttpGet(s.port(), "/json", body, 10));
    }
    {
        ScriptedServer s(answer("HTTP/1.1 200 OK\r\n\r\n" + std::string(50, 'z')));
        EXPECT_FALSE(shell::LoopbackHttpGet(s.port(), "/json", body, 10));
    }
}

// A connection to a port that is bound but not listening is refused, so Pages returns an empty
// list.
TEST(DevToolsPages, NoBrowserMeansNoPages) {
    // A port nothing listens on: bound, never listened to.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    shell::DevToolsPages pages(ntohs(a.sin_port), 500);
    EXPECT_TRUE(pages.Pages().empty());
    ::close(fd);
}

// A browser's debugging interface: /json lists `count` pages (sent by
// `answer_list` when given, else at once); each page's WebSocket connection
// runs `page` on a thread of its own until it returns or the interface is
// taken down.
class FakeDevTools {
public:
    using Page = std::function<void(int fd, const std::string& request, const std::atomic<bool>& stop)>;
    using List = std::function<void(int fd, const std::string& list, const std::atomic<bool>& stop)>;
    // The listed pages all point back to this same port, each with a path of its own, so the
    // accept loop below serves both the list and the pages.
    FakeDevTools(int count, Page page, List answer_list = nullptr)
        : page_(std::move(page)), answer_list_(std::move(answer_list)) {
        // Port zero lets the system choose; the backlog of 16 lets several page connections queue
        // while the accept loop is busy.
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The list is a JSON array of page entries, numbered 1 to count, each with a title ending
        // in its number and a WebSocket address.
        std::string list = "[";
        for (int i = 1; i <= count; ++i)
            list += std::string(i > 1 ? "," : "") + "{\"type\":\"page\",\"title\":\"VRQ860 " + std::to_string(i) +
                    "\",\"webSocketDebuggerUrl\":\"ws://127.0.0.1:" + std::to_string(port_) + "/devtools/page/" +
                    std::to_string(i) + "\"}";
        list += "]";
        // The loop runs until the listening socket is shut; a GET of /json gets the list and is
        // closed, while any other request counts as a page connection and gets a thread that owns
        // the socket until the script returns.
        accept_ = std::thread([this, list] {
            for (;;) {
                const int fd = ::accept(listen_fd_, nullptr, nullptr);
                if (fd < 0) return;
                std::string request;
                char c;
                while (request.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) request += c;
                if (request.starts_with("GET /json ")) {
                    if (answer_list_)
                        answer_list_(fd, list, stop_);
                    else
                        ScriptedServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(list.size()) +
                                                     "\r\n\r\n" + list);
                    ::close(fd);
                    continue;
                }
                // page_connections counts every page connection the reader opened, including ones
                // whose handshake never completes, which the deadline tests bound.
                ++page_connections;
                pages_.emplace_back([this, fd, request] {
                    page_(fd, request, stop_);
                    ::close(fd);
                });
            }
        });
    }
    // stop_ is set first so page scripts leave their loops; accept_ is joined before the page
    // threads because only it adds to pages_, so the vector no longer changes while it is walked.
    ~FakeDevTools() {
        stop_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        accept_.join();
        for (auto& t : pages_) t.join();
        ::close(listen_fd_);
    }
    int port() const { return port_; }

    std::atomic<int> page_connections{0};

private:
    Page page_;
    List answer_list_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread accept_;
    std::vector<std::thread> pages_;
};

// A client frame of up to 65535 bytes, unmasked.
bool ReadClientFrame(int fd, std::string& payload, int* opcode = nullptr) {
    // Besides short lengths this reads the two-byte extended length, so client messages up to
    // 65535 bytes can be checked.
    unsigned char h[2];
    if (::recv(fd, h, 2, MSG_WAITALL) != 2) return false;
    // opcode is optional, so callers that need only the payload pass nothing.
    if (opcode) *opcode = h[0] & 0x0F;
    std::size_t len = h[1] & 0x7F;
    if (len == 126) {
        unsigned char e[2];
        if (::recv(fd, e, 2, MSG_WAITALL) != 2) return false;
        len = static_cast<std::size_t>(e[0] << 8 | e[1]);
    }
    unsigned char mask[4];
    if (len > 126 * 1024 || ::recv(fd, mask, 4, MSG_WAITALL) != 4) return false;
    payload.resize(len);
    if (len && ::recv(fd, payload.data(), len, MSG_WAITALL) != static_cast<ssize_t>(len)) return false;
    for (std::size_t i = 0; i < len; ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    return true;
}

// A page that answers every query at once: the reading does not run out,
// and the page's text reaches the caller as UTF-8.
TEST(DevToolsPages, APageThatAnswersIsReadWhole) {
    // The page answers queries until the client closes or sends a frame with no id in it.
    FakeDevTools browser(2, [](int fd, const std::string& request, const std::atomic<bool>&) {
        ScriptedServer::Send(fd, ScriptedServer::Handshake(request));
        std::string query;
        while (ReadClientFrame(fd, query) && query.find("\"id\":") != std::string::npos) {
            // The id is cut out by plain text search, from after "id": up to the next comma, so it
            // relies on the client writing other members after the id.
            const auto at = query.find("\"id\":") + 5;
            const std::string id = query.substr(at, query.find(',', at) - at);
            // A query naming HTMLDocument is answered true, making the page HTML; any other query
            // gets an array holding one text with a byte that is not valid UTF-8.
            const std::string value = query.find("HTMLDocument") != std::string::npos
                                          ? "{\"type\":\"boolean\",\"value\":true}"
                                          : "{\"type\":\"object\",\"value\":[\"Collision Validation caf\xE9\"]}";
            // An event with no id goes ahead of each answer, so the client must skip messages that
            // do not carry the id it waits for.
            ScriptedServer::Send(fd, ScriptedServer::Frame(1, "{\"method\":\"Page.loadEventFired\"}") +
                                         ScriptedServer::Frame(1, "{\"id\":" + id + ",\"result\":{\"result\":" + value + "}}"));
        }
    });
    shell::DevToolsPages provider(browser.port(), 5000, 5000);
    auto pages = provider.Pages();
    ASSERT_EQ(pages.size(), 2u);
    for (auto& page : pages) {
        EXPECT_TRUE(page->IsHtml());
        // The invalid byte arrives as the replacement character's bytes, which is why the expected
        // text differs from what the page sent.
        EXPECT_EQ(page->TextsOfTag("th"), std::vector<std::string>{"Collision Validation caf\xEF\xBF\xBD"});
    }
    EXPECT_FALSE(provider.TimedOut());
    EXPECT_FALSE(provider.Unreadable());
}

// A page that answers its query at once with what cannot be read is listed,
// unreadable, and no page that ran out of time.
TEST(DevToolsPages, AnAnswerThatCannotBeReadIsSaidToBeSo) {
    // answering builds a page that completes the handshake, waits for one query, sends a fixed
    // answer and then either holds the connection open until stop or returns and closes it.
    const auto answering = [](std::string answer, bool then_wait) -> FakeDevTools::Page {
        return [answer, then_wait](int fd, const std::string& request, const std::atomic<bool>& stop) {
            ScriptedServer::Send(fd, ScriptedServer::Handshake(request));
            std::string query;
            if (!ReadClientFrame(fd, query)) return;
            ScriptedServer::Send(fd, answer);
            while (then_wait && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
    };
    // Holding the connection open in the first and third cases means the failure must come from
    // what was sent, not from a close.
    const struct {
        const char* what;
        FakeDevTools::Page page;
    } cases[] = {
        // an extension bit no one asked for
        {"a broken frame", answering(std::string("\xC1\x02{}", 4), true)},
        // 100 bytes declared, 10 sent, then the connection closed
        {"a close in the middle of a frame", answering(std::string("\x81\x64", 2) + "{\"id\":1,\"r", false)},
        {"a text that is not JSON", answering(ScriptedServer::Frame(1, "<html>Not found</html>"), true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDevTools browser(1, c.page);
        shell::DevToolsPages provider(browser.port(), 2000, 2000);
        auto pages = provider.Pages();
        ASSERT_EQ(pages.size(), 1u);
        // The title comes from the list, so a page stays listed with its title even when nothing
        // it sends can be read.
        EXPECT_EQ(pages[0]->Title(), "VRQ860 1");
        EXPECT_FALSE(pages[0]->IsHtml());
        // Unreadable and TimedOut keep the two failures apart: a bad answer is not reported as
        // running out of time.
        EXPECT_TRUE(provider.Unreadable());
        EXPECT_FALSE(provider.TimedOut());
    }
}

// One deadline ends the whole reading, however the pages pace what they
// send: pages reached after it are not even connected to.
TEST(DevToolsPages, OneDeadlineEndsTheWholeReading) {
    // most_connections bounds how many page connections may be opened before the deadline ends the
    // reading.
    struct Case {
        const char* what;
        int pages;
        FakeDevTools::Page page;
        int most_connections;
    };
    std::atomic<int> events{0};
    // The first page never answers a query and only sends events; the second never even completes
    // its handshake; either way the 400 ms deadline ends the reading within the first page.
    const Case cases[] = {
        {"a page sending an event every 100 ms", 2,
         [&](int fd, const std::string& request, const std::atomic<bool>& stop) {
             ScriptedServer::Send(fd, ScriptedServer::Handshake(request));
             const std::string event = ScriptedServer::Frame(1, "{\"method\":\"Runtime.consoleAPICalled\"}");
             while (!stop && ::send(fd, event.data(), event.size(), MSG_NOSIGNAL) > 0) {
                 ++events;
                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
             }
         },
         1},
        {"twelve pages whose handshakes stall", 12,
         [](int, const std::string&, const std::atomic<bool>& stop) {
             while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events = 0;
        FakeDevTools browser(c.pages, c.page);
        // The third argument, 400, is the deadline for the whole reading in milliseconds, so a
        // second page would need a connection after it.
        shell::DevToolsPages provider(browser.port(), 5000, 400);
        auto pages = provider.Pages();
        ASSERT_EQ(pages.size(), static_cast<std::size_t>(c.pages));
        for (auto& page : pages) {
            EXPECT_FALSE(page->IsHtml());
            // No value is found on any page, since none of them answered.
            EXPECT_EQ(page->ValueOfFirstNamed("workingLatLong"), std::nullopt);
        }
        EXPECT_TRUE(provider.TimedOut());
        EXPECT_FALSE(provider.Unreadable());
        EXPECT_LE(browser.page_connections, c.most_connections);
        // a page answering every 100 ms kept the reader for 5 s a message
        EXPECT_LT(events, 40);
    }
}

// A clock that runs a millisecond ahead at every reading: a deadline of N ms
// on it has passed after at most N readings, however fast the peer sends.
shell::Deadline::Now CountingClock() {
    // The counter lives in a shared_ptr so every copy of the returned function adds to the same
    // count; the n-th reading is n ms ahead, so a 300 ms deadline passes after at most 300
    // readings even if no real time goes by.
    return [reads = std::make_shared<std::atomic<long>>(0)] {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(++*reads);
    };
}

// Sends `head`, then one byte a millisecond (each well within a read's own
// time limit) until the client has gone, counting the bytes it took.
void Trickle(int fd, const std::string& head, const std::atomic<bool>& stop, std::atomic<long>& sent) {
    // The head goes out once, then single bytes follow until stop is set or a send fails.
    ScriptedServer::Send(fd, head);
    while (!stop && ::send(fd, "x", 1, MSG_NOSIGNAL) == 1) {
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Counts the client's pongs until it closes or goes, then shuts the
// connection, which stops what the page is sending.
std::thread CountPongs(int fd, std::atomic<long>& taken) {
    // The thread captures taken by reference, so the counter must outlive the join, which each
    // page does before returning.
    return std::thread([&taken, fd] {
        std::string payload;
        int op = 0;
        // Reading stops at a close frame or a failed read; the shutdown after it makes the page's
        // own sends fail, ending its loop.
        while (ReadClientFrame(fd, payload, &op) && op != 0x8)
            if (op == 0xA) ++taken;
        ::shutdown(fd, SHUT_RDWR);
    });
}

// The reading's deadline is asked at every connection, read, reply and
// frame: a page that never stops sending ends it as surely as a silent one.
// The pages count what the reader took (pongs answered, bytes read); on the
// counting clock the reader may check its deadline kChecks times at most.
// A flood of pings once kept it answering for as long as they came.
TEST(DevToolsPages, ThePacingOfAPageCannotStretchTheReading) {
    // kChecks serves both as the deadline in milliseconds on the counting clock and as the bound
    // on what the reader may take, since each check costs one millisecond there.
    constexpr int kChecks = 300;
    constexpr long kFlood = 1'000'000;  // pings, far more than kChecks frames
    std::atomic<long> taken{0};
    const auto flood = [&](int fd, const std::string& request, const std::atomic<bool>& stop) {
        ScriptedServer::Send(fd, ScriptedServer::Handshake(request));
        std::thread pongs = CountPongs(fd, taken);
        std::string pings;
        // Each empty ping frame is two bytes, so one batch of 512 is 1024 bytes sent in a single
        // call.
        for (int i = 0; i < 512; ++i) pings += ScriptedServer::Frame(9, "");
        // The loop ends at stop, after kFlood pings, or on a short send, which follows the
        // shutdown in CountPongs.
        for (long sent = 0; !stop && sent < kFlood; sent += 512)
            if (::send(fd, pings.data(), pings.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(pings.size())) break;
        pongs.join();
    };
    const auto ping_a_millisecond = [&](int fd, const std::string& request, const std::atomic<bool>& stop) {
        ScriptedServer::Send(fd, ScriptedServer::Handshake(request));
        std::thread pongs = CountPongs(fd, taken);
        const std::string ping = ScriptedServer::Frame(9, "p");
        while (!stop && ::send(fd, ping.data(), ping.size(), MSG_NOSIGNAL) > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pongs.join();
    };
    // The header's 0x7E marks a two-byte length, here 65535, so the client waits on a payload that
    // arrives one byte a millisecond.
    const auto trickled_message = [&](int fd, const std::string& request, const std::atomic<bool>& stop) {
        // a text frame declaring 65535 bytes, its payload one byte at a time
        Trickle(fd, ScriptedServer::Handshake(request) + std::string("\x81\x7E\xFF\xFF", 4), stop, taken);
    };
    // The list declares 100000 bytes and trickles them, so the reader never gets a list and no
    // page should be connected to.
    const auto trickled_list = [&](int fd, const std::string&, const std::atomic<bool>& stop) {
        Trickle(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", stop, taken);
    };
    // never_asked fails the test if any page connection is made.
    const auto never_asked = [](int, const std::string&, const std::atomic<bool>&) { ADD_FAILURE(); };
    struct Case {
        const char* what;
        FakeDevTools::Page page;
        FakeDevTools::List list;
        std::size_t pages;
    };
    const Case cases[] = {
        {"a flood of pings", flood, nullptr, 1},
        {"a ping every millisecond", ping_a_millisecond, nullptr, 1},
        {"a message trickled a byte at a time", trickled_message, nullptr, 1},
        {"the list of pages trickled a byte at a time", never_asked, trickled_list, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        taken = 0;
        FakeDevTools browser(1, c.page, c.list);
        shell::DevToolsPages provider(browser.port(), 5000, kChecks, CountingClock());
        auto pages = provider.Pages();
        ASSERT_EQ(pages.size(), c.pages);
        for (auto& page : pages) EXPECT_FALSE(page->IsHtml());
        pages.clear();
        EXPECT_TRUE(provider.TimedOut());
        // taken counts pongs for the ping pages and trickled bytes for the others; either way it
        // may not exceed the number of deadline checks.
        EXPECT_LE(taken, kChecks);
    }
}

// The finder tries the install paths in the order given before PATH, takes only files with execute
// permission, and turns to the second program name only when the first is found nowhere.
TEST(GlobeViewer, InstallPathsFirstThenPath) {
    // The folder name carries the process id so parallel runs do not share it.
    const fs::path dir = fs::temp_directory_path() / ("tw-viewer-" + std::to_string(::getpid()));
    fs::create_directories(dir / "opt");
    fs::create_directories(dir / "bin");
    auto exe = [](const fs::path& p) {
        std::ofstream(p) << "#!/bin/sh\n";
        ::chmod(p.c_str(), 0755);
    };
    // PATH is saved here and put back at the end; the new value starts with a relative entry that
    // must be skipped.
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", ("relative:" + (dir / "bin").string()).c_str(), 1);
    const std::string installed = (dir / "opt" / "googleearth").string();
    shell::SetGlobeViewerInstallPaths({(dir / "opt" / "missing").string(), installed});

    // Nothing exists yet, so the result is empty.
    EXPECT_EQ(shell::FindGlobeViewer(), "");
    exe(dir / "bin" / "google-earth-pro");
    EXPECT_EQ(shell::FindGlobeViewer(), (dir / "bin" / "google-earth-pro").string());
    // A file at an install path without execute permission is passed over.
    std::ofstream(installed) << "not executable";
    EXPECT_EQ(shell::FindGlobeViewer(), (dir / "bin" / "google-earth-pro").string());
    ::chmod(installed.c_str(), 0755);
    // Once executable, the install path wins over the PATH hit.
    EXPECT_EQ(shell::FindGlobeViewer(), installed);

    // Marble only when Google Earth Pro is nowhere, wherever it lies on PATH
    fs::remove(installed);
    fs::create_directories(dir / "marble");
    exe(dir / "marble" / "marble");
    ::setenv("PATH", ((dir / "marble").string() + ":" + (dir / "bin").string()).c_str(), 1);
    EXPECT_EQ(shell::FindGlobeViewer(), (dir / "bin" / "google-earth-pro").string());
    fs::remove(dir / "bin" / "google-earth-pro");
    EXPECT_EQ(shell::FindGlobeViewer(), (dir / "marble" / "marble").string());
    ::setenv("PATH", "marble", 1);  // a relative folder is never searched
    // With the working folder at dir, the relative entry names a real folder holding the fallback,
    // so an empty result shows relative entries are not searched.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(shell::FindGlobeViewer(), "");
    fs::current_path(cwd);

    // Install paths, PATH and the folder are restored or removed; only EXPECT checks come before,
    // so these steps run even after a failure.
    shell::SetGlobeViewerInstallPaths({});
    ::setenv("PATH", saved.c_str(), 1);
    fs::remove_all(dir);
}

}  // namespace
