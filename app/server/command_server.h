// The TCP command server: another program connects, names an instrument and
// a serial port, and follows the download of its track log. Each connection
// is a session in one of ten slots; a session's download runs on a worker
// thread of its own beside any local job, and reports to its socket only (it
// never touches the main window's track log).
//
// Messages to the client, each sent with its terminating zero byte:
//   "$Zentrak Error <caption>\n<text>", "$Zentrak Status <text>",
//   "$Zentrak Product <text>", "$Zentrak TrackList <start>,<duration>\n...",
//   "$Zentrak Error New connection\r\nConnection not accepted".
//
// Beyond the classic behaviour: the server listens on the loopback address
// unless told otherwise, a session whose download has ended frees its slot,
// and a session that sends no complete command for idle_timeout_ms is closed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zk {

struct App;

inline constexpr int kServerSlots = 10;
inline constexpr int kServerDefaultPort = 61234;
inline constexpr std::string_view kServerStartCaption = "Start server";

struct ServerOptions {
    std::string address = "127.0.0.1";  // IPv4 address to listen on
    int idle_timeout_ms = 60000;        // a session without a running job and without traffic is closed
};

// One row of the server dialog: the peer and what its session is doing.
struct ServerRow {
    bool used = false;
    std::string peer;  // "%d.%d.%d.%d"
    int peer_port = 0;
    std::string status;
};

class CommandServer {
public:
    explicit CommandServer(App& app, ServerOptions options = {});
    ~CommandServer();
    CommandServer(const CommandServer&) = delete;
    CommandServer& operator=(const CommandServer&) = delete;

    // Checks the port text ("Missing port input", "Bad port input", "Port out of
    // range"), listens (port 0 picks a free one) and starts serving. Returns 0,
    // or -1 with the message in error ("Server already started", "bind()
    // returned EADDRINUSE", ...; caption kServerStartCaption).
    int start(std::string_view port_text, std::string& error);
    // The port listened on, 0 when not listening.
    int port() const { return port_.load(); }
    bool listening() const { return port_.load() != 0; }

    // Closes the listening socket and every session; running downloads are
    // aborted and waited for.
    void stop();

    std::array<ServerRow, kServerSlots> rows() const;
    int sessions_in_use() const;

    // Called on the server's thread when a row changes or the listening socket
    // fails ("Listening socket returned %s", "Listening socket closed",
    // "accept() returned %s"). Set before start().
    std::function<void(int slot, const ServerRow& row)> on_row;
    std::function<void(const std::string& text)> on_notice;

    class Session;

private:
    void loop();
    void wake();
    void accept_connections();
    void refuse(int fd);
    void read_session(int slot);
    void decode(Session& session, std::string_view text);
    void start_download(Session& session, int protocol, uint32_t com);
    void free_slot(int slot, std::string_view status);
    void halt(Session& session, std::string_view status);
    void set_status(int slot, std::string_view status);
    void reap_finished();
    void close_idle();

    App& app_;
    ServerOptions options_;
    int listen_fd_ = -1;
    int wake_read_ = -1;
    int wake_write_ = -1;
    std::atomic<int> port_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;

    mutable std::mutex slots_mutex_;  // guards slots_ and rows_
    std::array<std::unique_ptr<Session>, kServerSlots> slots_;
    std::array<ServerRow, kServerSlots> rows_;
};

}  // namespace zk
