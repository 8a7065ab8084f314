/*
 * Implements a loopback-only HTTP GET and a WebSocket text client over non-blocking TCP sockets,
 * with every wait bounded by a Deadline. ConnectLoopback opens the socket, SendAll and ReadSome
 * move bytes while polling through WaitFor, and ReadHead with ParseHead reads and splits the
 * response head; both LoopbackHttpGet and WebSocketClient::Connect are built on that chain. The
 * client keeps its socket in fd_ and any bytes read beyond the current need in pending_, which
 * ReadExact consumes first. Connect must succeed before SendText or ReceiveText do anything, and
 * Drop resets both fields on every failure. SHA-1 and Base64 serve only to compute and check the
 * handshake's accept value.
 */
#include "platform/shell/websocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "platform/text/blanks.h"
#include "platform/text/text_case.h"

namespace shell {

namespace {

// Waits until fd is ready for events, at most until the deadline.
bool WaitFor(int fd, short events, const Deadline& deadline) {
    // Each pass polls for the time still left, so an EINTR or an early timeout never stretches the
    // total wait past the deadline.
    for (;;) {
        const int left = deadline.LeftMs();
        if (left == 0) return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, left);
        // POLLHUP and POLLERR count as ready, so the caller's next send or recv meets the error at
        // once instead of waiting out the deadline.
        if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (r == 0) continue;  // the deadline says whether that was all
        // On EINTR the loop polls again with the time left recomputed.
        if (errno != EINTR) return false;
    }
}

// A non-blocking connection to 127.0.0.1:port, or -1.
int ConnectLoopback(int port, const Deadline& deadline) {
    // Ports outside 1..65535 are refused before the uint16_t cast, which would turn 65536 into
    // port 0.
    if (port <= 0 || port > 65535) return -1;
    // Non-blocking so that connect and all later I/O return at once and only poll waits;
    // SOCK_CLOEXEC keeps the socket out of programs started with exec.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // A non-blocking connect normally answers EINPROGRESS; the socket becomes writable once
        // the attempt is over, either way.
        if (errno != EINPROGRESS || !WaitFor(fd, POLLOUT, deadline)) {
            ::close(fd);
            return -1;
        }
        int err = 0;
        socklen_t len = sizeof err;
        // Writability only says the attempt ended; SO_ERROR says whether it succeeded, e.g. a
        // refusal when nothing listens on the port.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            ::close(fd);
            return -1;
        }
    }
    // TCP_NODELAY sends small frames without Nagle's delay; its result is ignored because it
    // affects only latency.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool SendAll(int fd, const std::string& data, const Deadline& deadline) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // Loops over partial sends; MSG_NOSIGNAL makes a closed peer give an EPIPE error instead
        // of raising SIGPIPE.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // A full socket buffer waits for writability and retries; if the deadline passes
            // first, false is returned with part of the data already sent.
            if (!WaitFor(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads what is there (waiting for something until the deadline); 0 at the
// peer's end, -1 on error or once the deadline has passed.
ssize_t ReadSome(int fd, char* buf, std::size_t size, const Deadline& deadline) {
    for (;;) {
        // asked before every read: a peer that always has bytes ready would
        // never let us reach the wait below
        if (deadline.Passed()) return -1;
        const ssize_t n = ::recv(fd, buf, size, 0);
        // Positive counts and 0 (the peer's end) go straight back to the caller.
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (!WaitFor(fd, POLLIN, deadline)) return -1;
    }
}

// The status code and the headers (names lower-cased) of an HTTP head.
bool ParseHead(const std::string& head, int& status, std::vector<std::pair<std::string, std::string>>& headers) {
    // The status is the three digits after the first space: "HTTP/1.1 101 Switching Protocols" has
    // its space at 8, so characters 9..11 give 101.
    std::size_t eol = head.find("\r\n");
    const std::string first = head.substr(0, eol);
    if (first.compare(0, 5, "HTTP/") != 0) return false;
    const auto sp = first.find(' ');
    if (sp == std::string::npos || sp + 4 > first.size()) return false;
    status = 0;
    for (std::size_t i = sp + 1; i < sp + 4; ++i) {
        if (first[i] < '0' || first[i] > '9') return false;
        status = status * 10 + (first[i] - '0');
    }
    // Walks the header lines after the status line; lines without a colon are skipped, and the
    // loop stops once the last line's CRLF ends the head.
    while (eol != std::string::npos && eol + 2 < head.size()) {
        const std::size_t start = eol + 2;
        eol = head.find("\r\n", start);
        const std::string line = head.substr(start, eol == std::string::npos ? std::string::npos : eol - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Names are lower-cased so lookups ignore case; values are trimmed but keep their case.
        headers.emplace_back(text::ascii_lower_case(text::trim_blanks(line.substr(0, colon))),
                             text::trim_blanks(line.substr(colon + 1)));
    }
    return true;
}

// The first header with that name wins; a missing header and an empty one both give "".
std::string Header(const std::vector<std::pair<std::string, std::string>>& headers, const std::string& name) {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return "";
}

// Reads up to the blank line that ends an HTTP head; the rest goes to `rest`.
bool ReadHead(int fd, std::string& head, std::string& rest, const Deadline& deadline) {
    // The limit is checked before each read, so the head may grow up to one 4096-byte buffer past
    // 16 KiB before this fails.
    constexpr std::size_t kMaxHead = 16 * 1024;
    std::string data;
    char buf[4096];
    for (;;) {
        const auto end = data.find("\r\n\r\n");
        if (end != std::string::npos) {
            // The head keeps the last header line's CRLF so ParseHead sees every line terminated;
            // `rest` gets the bytes after the blank line, the start of a body or of the first
            // frames.
            head = data.substr(0, end + 2);
            rest = data.substr(end + 4);
            return true;
        }
        if (data.size() > kMaxHead) return false;
        const ssize_t n = ReadSome(fd, buf, sizeof buf, deadline);
        // A peer that ends before sending the blank line fails too.
        if (n <= 0) return false;
        data.append(buf, static_cast<std::size_t>(n));
    }
}

// SHA-1 (FIPS 180-4), for the handshake only.
std::array<unsigned char, 20> Sha1(const std::string& msg) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string m = msg;
    // Padding appends 0x80, zeros up to 56 mod 64, then the bit length big-endian. The 60-byte
    // key-plus-GUID string becomes 61, is padded to 120 and ends at 128 bytes: two blocks.
    const uint64_t bits = static_cast<uint64_t>(msg.size()) * 8;
    m += static_cast<char>(0x80);
    while (m.size() % 64 != 56) m += '\0';
    for (int i = 7; i >= 0; --i) m += static_cast<char>((bits >> (i * 8)) & 0xFF);
    auto rol = [](uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
    for (std::size_t off = 0; off < m.size(); off += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            w[i] = 0;
            for (int j = 0; j < 4; ++j) w[i] = (w[i] << 8) | static_cast<unsigned char>(m[off + i * 4 + j]);
        }
        for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rol(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<unsigned char, 20> out{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) out[static_cast<std::size_t>(i * 4 + j)] = static_cast<unsigned char>(h[i] >> (24 - 8 * j));
    return out;
}

std::mt19937& Random() {
    // A single generator for the process, seeded once from random_device on first use.
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}

}  // namespace

namespace detail {

// Each 3-byte group becomes four characters, with "=" for missing bytes: the 20-byte digest gives
// seven groups, the last of two bytes, so 28 characters ending in one "="; the 16-byte nonce gives
// 24 ending in "==".
std::string Base64(const unsigned char* data, std::size_t n) {
    static const char* const table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < n; i += 3) {
        uint32_t v = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < n) v |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < n) v |= data[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < n ? table[(v >> 6) & 63] : '=';
        out += i + 2 < n ? table[v & 63] : '=';
    }
    return out;
}

std::string WebSocketAccept(const std::string& key) {
    // The key is joined with the fixed GUID of the WebSocket handshake before hashing.
    const auto digest = Sha1(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    return Base64(digest.data(), digest.size());
}

}  // namespace detail

// The end is fixed once at construction, read from the injected clock or else steady_clock.
Deadline::Deadline(int ms, Now now) : now_(std::move(now)), end_(Read() + std::chrono::milliseconds(ms)) {}

int Deadline::LeftMs() const {
    const auto left = end_ - Read();
    if (left <= Clock::duration::zero()) return 0;
    // Rounding up: 0.3 ms left gives 1, so a poll of that length does not end early and LeftMs
    // reaches 0 only after the end; the clamp fits poll's int timeout.
    const long long ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max()));
}

Deadline Deadline::Within(int ms) const {
    // Keeps the same clock and can only bring the end closer, never later.
    return Deadline(now_, std::min(end_, Read() + std::chrono::milliseconds(ms)));
}

bool LoopbackHttpGet(int port, const std::string& path, std::string& body, std::size_t max_bytes, int timeout_ms) {
    return LoopbackHttpGet(port, path, body, max_bytes, Deadline(timeout_ms));
}

bool LoopbackHttpGet(int port, const std::string& path, std::string& body, std::size_t max_bytes,
                     const Deadline& deadline) {
    // Cleared first, so every false return leaves `body` empty.
    body.clear();
    const int fd = ConnectLoopback(port, deadline);
    if (fd < 0) return false;
    // Connection: close lets a body without Content-Length end at the peer's close.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\nAccept: application/json\r\n\r\n";
    bool ok = false;
    std::string head, data;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    // Chunked replies are refused, since the body is read raw and would keep the chunk sizes.
    if (SendAll(fd, request, deadline) && ReadHead(fd, head, data, deadline) && ParseHead(head, status, headers) &&
        status == 200 &&
        text::ascii_lower_case(Header(headers, "transfer-encoding")).find("chunked") == std::string::npos) {
        const std::string length_text = Header(headers, "content-length");
        std::size_t length = 0;
        bool has_length = !length_text.empty();
        for (char c : length_text) {
            // A non-digit or a value already over max_bytes marks the length as too large and
            // stops parsing; with max_bytes 100, "250" parses fully to 250 and is then refused
            // below.
            if (c < '0' || c > '9' || length > max_bytes) {
                has_length = false;
                length = max_bytes + 1;
                break;
            }
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        if (length <= max_bytes) {
            char buf[8192];
            ok = true;
            // Without a length the body runs until the peer closes; with one, until that many
            // bytes are buffered.
            while (!has_length || data.size() < length) {
                // Without a length this stops the read once more than max_bytes are buffered.
                if (data.size() > max_bytes) {
                    ok = false;
                    break;
                }
                const ssize_t n = ReadSome(fd, buf, sizeof buf, deadline);
                if (n == 0 && !has_length) break;
                if (n <= 0) {
                    ok = false;
                    break;
                }
                data.append(buf, static_cast<std::size_t>(n));
            }
            // Bytes beyond Content-Length are cut off.
            if (ok && has_length) data.resize(length);
            if (ok && data.size() > max_bytes) ok = false;
        }
    }
    ::close(fd);
    // `body` takes the data only on success.
    if (ok) body = std::move(data);
    return ok;
}

WebSocketClient::~WebSocketClient() {
    Close();
}

// Closes without a close frame and empties pending_, so bytes of an old connection never reach a
// new one.
void WebSocketClient::Drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_.clear();
}

bool WebSocketClient::Connect(int port, const std::string& path, int timeout_ms) {
    return Connect(port, path, Deadline(timeout_ms));
}

bool WebSocketClient::Connect(int port, const std::string& path, const Deadline& deadline) {
    // A second Connect thus drops any open connection first.
    Drop();
    // The path goes straight into the request line, so it must start with "/" and hold no CR, LF
    // or space.
    if (path.empty() || path.front() != '/' || path.find_first_of("\r\n ") != std::string::npos) return false;
    const int fd = ConnectLoopback(port, deadline);
    if (fd < 0) return false;
    unsigned char nonce[16];
    // 16 random bytes, base64-encoded into the 24-character key.
    for (auto& b : nonce) b = static_cast<unsigned char>(Random()() & 0xFF);
    const std::string key = detail::Base64(nonce, sizeof nonce);
    // No Origin header: the browser accepts tools that send none.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                                "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    std::string head, rest;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    // Accepts only status 101, an Upgrade of "websocket" in any case and the exact accept value
    // computed from our key; the Connection header is not checked.
    if (!SendAll(fd, request, deadline) || !ReadHead(fd, head, rest, deadline) || !ParseHead(head, status, headers) ||
        status != 101 || text::ascii_lower_case(Header(headers, "upgrade")) != "websocket" ||
        Header(headers, "sec-websocket-accept") != detail::WebSocketAccept(key)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // The server may have sent frames right after its head; they start the buffer.
    pending_ = std::move(rest);
    return true;
}

bool WebSocketClient::SendFrame(int opcode, const std::string& payload, const Deadline& deadline) {
    if (fd_ < 0) return false;
    std::string frame;
    // FIN is always set: each message goes as a single frame.
    frame += static_cast<char>(0x80 | opcode);
    const std::size_t n = payload.size();
    // Lengths under 126 fit the 7-bit field; up to 65535 follow 126 as two bytes; larger follow
    // 127 as eight. For 300 bytes the header continues 0xFE, 0x01, 0x2C.
    if (n < 126) {
        frame += static_cast<char>(0x80 | n);
    } else if (n <= 0xFFFF) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>((n >> 8) & 0xFF);
        frame += static_cast<char>(n & 0xFF);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int i = 7; i >= 0; --i) frame += static_cast<char>((static_cast<uint64_t>(n) >> (i * 8)) & 0xFF);
    }
    unsigned char mask[4];
    for (auto& b : mask) b = static_cast<unsigned char>(Random()() & 0xFF);
    frame.append(reinterpret_cast<const char*>(mask), 4);
    // Each payload byte is XORed with the mask byte at its position modulo 4.
    for (std::size_t i = 0; i < n; ++i) frame += static_cast<char>(payload[i] ^ static_cast<char>(mask[i % 4]));
    if (SendAll(fd_, frame, deadline)) return true;
    // A frame sent only in part leaves the stream unusable, so the connection is dropped.
    Drop();
    return false;
}

bool WebSocketClient::SendText(const std::string& text) {
    return SendText(text, Deadline(5000));
}

bool WebSocketClient::SendText(const std::string& text, const Deadline& deadline) {
    return SendFrame(0x1, text, deadline);
}

// Serves from pending_ first; a read may bring more than n bytes, and the surplus stays in
// pending_ for the next frames.
bool WebSocketClient::ReadExact(std::size_t n, std::string& out, const Deadline& deadline) {
    char buf[16384];
    while (pending_.size() < n) {
        const ssize_t got = ReadSome(fd_, buf, sizeof buf, deadline);
        if (got <= 0) return false;
        pending_.append(buf, static_cast<std::size_t>(got));
    }
    out.assign(pending_, 0, n);
    pending_.erase(0, n);
    return true;
}

bool WebSocketClient::ReceiveText(std::string& text, std::size_t max_bytes, int timeout_ms) {
    return ReceiveText(text, max_bytes, Deadline(timeout_ms));
}

bool WebSocketClient::ReceiveText(std::string& text, std::size_t max_bytes, const Deadline& deadline) {
    text.clear();
    if (fd_ < 0) return false;
    std::string message;
    int message_opcode = -1;  // -1: no message begun
    for (;;) {
        // One read can bring thousands of frames; each is a step.
        if (deadline.Passed()) break;
        std::string h;
        if (!ReadExact(2, h, deadline)) break;
        const auto b0 = static_cast<unsigned char>(h[0]);
        const auto b1 = static_cast<unsigned char>(h[1]);
        const bool fin = (b0 & 0x80) != 0;
        const int opcode = b0 & 0x0F;
        // A server never masks, and sets no extension bits we did not ask for.
        if ((b1 & 0x80) != 0 || (b0 & 0x70) != 0) break;
        // 126 announces a 16-bit length and 127 a 64-bit one, read big-endian below.
        uint64_t len = b1 & 0x7F;
        if (len >= 126) {
            std::string ext;
            if (!ReadExact(len == 126 ? 2 : 8, ext, deadline)) break;
            len = 0;
            for (char c : ext) len = (len << 8) | static_cast<unsigned char>(c);
        }
        const bool control = opcode >= 0x8;
        // Control frames must be final and carry at most 125 bytes.
        if (control && (!fin || len > 125)) break;
        // As a difference: message.size() + len wraps for a declared length
        // near 2^64 and would let the peer fill memory until the deadline.
        if (!control && (message.size() > max_bytes || len > max_bytes - message.size())) break;
        std::string payload;
        if (!ReadExact(static_cast<std::size_t>(len), payload, deadline)) break;
        if (opcode == 0x9) {  // ping
            // A ping is answered with its own payload; SendFrame has already dropped the
            // connection if that fails.
            if (!SendFrame(0xA, payload, deadline)) return false;
            continue;
        }
        if (opcode == 0xA) continue;  // pong
        if (opcode == 0x8) {          // close
            // Echoes the peer's status code (its first two bytes) and then drops the connection;
            // the send's outcome does not matter.
            SendFrame(0x8, payload.substr(0, 2), deadline);
            break;
        }
        // A continuation needs an open message and a new text or binary frame needs none; reserved
        // opcodes end the exchange.
        if (opcode == 0x0) {
            if (message_opcode < 0) break;
        } else if (opcode == 0x1 || opcode == 0x2) {
            if (message_opcode >= 0) break;
            message_opcode = opcode;
        } else {
            break;
        }
        message += payload;
        if (!fin) continue;
        // A finished text message is returned; a finished binary one is discarded and reading goes
        // on under the same deadline.
        if (message_opcode == 0x1) {
            text = std::move(message);
            return true;
        }
        message.clear();
        message_opcode = -1;
    }
    // Every break leads here, so any failure leaves the client closed.
    Drop();
    return false;
}

void WebSocketClient::Close() {
    // Does nothing when not open, so the destructor after a Close or a failure only returns.
    if (fd_ < 0) return;
    const std::string code("\x03\xE8", 2);  // 1000: normal closure
    // Only what the socket takes at once: a peer that reads nothing does not
    // hold us here.
    SendFrame(0x8, code, Deadline(0));
    // The connection is dropped whether or not the close frame went out.
    Drop();
}

}  // namespace shell
