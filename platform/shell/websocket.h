// Talking to a local program over TCP on 127.0.0.1 only: one HTTP GET, and a
// WebSocket client for text messages (RFC 6455). Every read is bounded in
// size and time, so a program that misbehaves cannot hold the caller.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace shell {

// When an exchange with a local program must be over. Every step of it
// (connecting, each read, each write, each frame) asks the deadline again,
// so a peer that always has something to send cannot stretch it.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;
    // The clock it is read from; tests give one that also counts the reads.
    using Now = std::function<Clock::time_point()>;

    explicit Deadline(int ms, Now now = {});
    // Whole milliseconds left, rounded up: a wait of that long ends at or
    // after the deadline. 0 once it has passed. Reads the clock.
    int LeftMs() const;
    bool Passed() const { return LeftMs() == 0; }
    // This deadline, or ms from now when that comes sooner (same clock).
    Deadline Within(int ms) const;

private:
    Deadline(Now now, Clock::time_point end) : now_(std::move(now)), end_(end) {}
    Clock::time_point Read() const { return now_ ? now_() : Clock::now(); }
    Now now_;
    Clock::time_point end_;
};

// The body of GET path from 127.0.0.1:port when the answer is "200". False
// when the port does not answer, on any other status, on a body larger than
// max_bytes or when the deadline passes first.
bool LoopbackHttpGet(int port, const std::string& path, std::string& body, std::size_t max_bytes,
                     const Deadline& deadline);
bool LoopbackHttpGet(int port, const std::string& path, std::string& body, std::size_t max_bytes = 4u << 20,
                     int timeout_ms = 5000);

class WebSocketClient {
public:
    WebSocketClient() = default;
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Opens ws://127.0.0.1:port<path>; false when the port does not answer
    // or the server's handshake is not a valid WebSocket acceptance.
    bool Connect(int port, const std::string& path, const Deadline& deadline);
    bool Connect(int port, const std::string& path, int timeout_ms = 5000);
    bool IsOpen() const { return fd_ >= 0; }
    // Sends one text message (masked, as a client must). False (and the
    // connection closed) when it is not sent by the deadline.
    bool SendText(const std::string& text, const Deadline& deadline);
    bool SendText(const std::string& text);
    // Waits for the next whole text message; pings are answered, binary
    // messages skipped, all by the one deadline. False (and the connection
    // closed) on the server's close, an error, a message over max_bytes or
    // the deadline passing, which is checked at every frame.
    bool ReceiveText(std::string& text, std::size_t max_bytes, const Deadline& deadline);
    bool ReceiveText(std::string& text, std::size_t max_bytes = 16u << 20, int timeout_ms = 5000);
    // Sends a close frame, if it goes at once, and closes the connection.
    void Close();

private:
    int fd_ = -1;
    std::string pending_;  // bytes read past what was needed so far

    bool SendFrame(int opcode, const std::string& payload, const Deadline& deadline);
    bool ReadExact(std::size_t n, std::string& out, const Deadline& deadline);
    void Drop();
};

namespace detail {
// The handshake's accept value for a key: base64 of SHA-1 of key + GUID.
std::string WebSocketAccept(const std::string& key);
std::string Base64(const unsigned char* data, std::size_t n);
}  // namespace detail

}  // namespace shell
