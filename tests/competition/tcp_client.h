// A plain TCP client on 127.0.0.1 for the command server tests: sends
// zero-terminated commands and collects zero-terminated messages.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zk::test {

// Connects once to the loopback address in the constructor, then frames all traffic with zero
// bytes. command appends one terminator and send_raw writes every byte, while read_until splits
// received bytes into messages at each zero. Bytes after the last zero wait in pending_ for the
// next read. closed_ stays set once recv reports end or error, so later reads return only what is
// already buffered. next and closed_by_peer are read_until with a predicate that stops at the
// first message or never stops. The object owns its socket and cannot be copied.
class TcpClient {
public:
    explicit TcpClient(int port) {
        // SOCK_CLOEXEC keeps the socket out of programs exec'd later. If socket fails, fd_ is -1,
        // connect fails too, and connected_ stays false.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A blocking connect. On failure the descriptor stays open until close runs.
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~TcpClient() { close(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool connected() const { return connected_; }
    void close() {
        // Resetting fd_ to -1 makes a second close, such as the destructor's after an explicit
        // call, do nothing.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    void send_raw(std::string_view bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL makes sending to a closed peer fail with an error instead of raising
            // SIGPIPE, which would end the test process.
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            // On error or a zero-byte send, the rest is dropped silently. The caller sees this
            // only as a missing reply.
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }
    void command(std::string_view text) {
        std::string bytes(text);
        // The zero byte ends the command on the wire; "abc" goes out as four bytes.
        bytes.push_back('\0');
        send_raw(bytes);
    }

    // Reads messages until done(message) is true for one of them, the peer
    // closes, or timeout_ms pass. Returns every message read.
    std::vector<std::string> read_until(const std::function<bool(const std::string&)>& done, int timeout_ms) {
        std::vector<std::string> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (true) {
            // Complete buffered messages are handed out before any new read, so a message that
            // arrived together with an earlier one never waits on poll.
            const std::size_t zero = pending_.find('\0');
            if (zero != std::string::npos) {
                out.push_back(pending_.substr(0, zero));
                pending_.erase(0, zero + 1);
                // Messages after the one that satisfies done stay in pending_.
                if (done(out.back())) return out;
                continue;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            // The remaining time is recomputed on each pass. Running out, or a closed peer,
            // returns whatever was collected.
            if (left <= 0 || closed_) return out;
            pollfd p{fd_, POLLIN, 0};
            // On a timeout or an interrupted poll, the loop rechecks the deadline.
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // 0 is an orderly shutdown and a negative value an error; both mark the peer closed.
            // continue drains any buffered message, then the closed_ check ends the loop.
            if (n <= 0) {
                closed_ = true;
                continue;
            }
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // The next message, or "" when none came in time.
    std::string next(int timeout_ms) {
        const std::vector<std::string> got = read_until([](const std::string&) { return true; }, timeout_ms);
        // The predicate accepts the first message, so got holds at most one.
        return got.empty() ? std::string() : got.back();
    }
    // True when the peer closed (or shut down) the connection within timeout_ms.
    bool closed_by_peer(int timeout_ms) {
        // The predicate never accepts, so this reads until the peer closes or time runs out, and
        // discards the messages.
        read_until([](const std::string&) { return false; }, timeout_ms);
        return closed_;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    // Holds the received bytes past the last complete message.
    std::string pending_;
};

}  // namespace zk::test
