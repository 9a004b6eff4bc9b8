/*
 * Runs a TCP command server on its own thread. loop polls a wake pipe, the listening socket and
 * every idle session; it accepts connections into a fixed number of slots and assembles
 * zero-terminated commands that decode turns into track downloads. Each download runs on the
 * session's own worker thread with the session as its RemoteSink, so status, errors and track
 * lists go back to the client as "$Zentrak" texts. A worker signals its end through job_ended and
 * the pipe, after which the loop frees the slot, joins the worker and closes the socket.
 * slots_mutex_ guards slots_ and rows_ against readers on other threads.
 */
#include "app/server/command_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <vector>

#include "app/server/server_command.h"
#include "app/server/socket_errors.h"
#include "core/app/app.h"
#include "core/jobs/device_job.h"
#include "core/jobs/dispatch.h"

namespace zk {

namespace {

using Clock = std::chrono::steady_clock;

// A command that reaches 100 bytes without its zero byte is discarded, along with every byte up to
// the next newline.
constexpr std::size_t kReceiveBuffer = 100;
constexpr std::size_t kReadChunk = 200;
// A track list, prefix included, is cut to at most 4999 bytes before sending.
constexpr std::size_t kTrackListRoom = 5000;
constexpr int kBacklog = 20;
// poll returns at least every 250 ms, so idle time-outs are checked even when no traffic arrives.
constexpr int kPollMs = 250;
// Bounds how long a send to a client that stopped reading can block.
constexpr int kSendTimeoutSeconds = 5;
constexpr std::string_view kDecodeCaption = "Decode network command";
// The text sent when no slot is free or the peer's address cannot be read.
constexpr std::string_view kRefusal = "$Zentrak Error New connection\r\nConnection not accepted";

std::string failure(const char* call, int error_code) {
    return std::string(call) + " returned " + socket_error_name(error_code);
}

std::string dotted(uint32_t address) {
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFFU, (address >> 16) & 0xFFU,
                  (address >> 8) & 0xFFU, address & 0xFFU);
    return text;
}

// Sends text and its terminating zero byte; a client that stopped reading
// cannot hold a worker for longer than the send time-out.
void send_text(int fd, std::string_view text) {
    // Every message ends with a zero byte, the same terminator the server expects on commands.
    std::string bytes(text);
    bytes.push_back('\0');
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE; EINTR is retried, and any other
        // error or a zero count ends the send quietly, possibly part-way.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

std::string port_name_for(uint32_t com) {
    char name[40];
    // Numbers from 10 up take the "\\.\" device prefix: 3 gives "COM3", while 12 gives
    // "\\.\COM12".
    std::snprintf(name, sizeof name, com < 10 ? "COM%u" : "\\\\.\\COM%u", com);
    return name;
}

}  // namespace

// One client connection in a slot. The loop thread owns the buffer and parsing fields, while
// running, finished and chosen are atomics shared with the worker. send is serialised because both
// the worker, through the sink methods, and the loop thread write to fd.
class CommandServer::Session : public RemoteSink {
public:
    Session(CommandServer& server, int slot, int fd) : server_(server), slot(slot), fd(fd) {}

    void send(std::string_view text) {
        const std::lock_guard lock(send_mutex_);
        send_text(fd, text);
    }

    void status(std::string_view text) override { send("$Zentrak Status " + std::string(text)); }
    void detail(std::string_view text) override { send("$Zentrak Product " + std::string(text)); }
    void error(std::string_view text, std::string_view caption) override {
        send("$Zentrak Error " + std::string(caption) + "\n" + std::string(text));
    }
    void track_list(std::string_view entries) override {
        std::string text = "$Zentrak TrackList " + std::string(entries);
        // Keeps the text at kTrackListRoom - 1 bytes, dropping the end of the list.
        if (text.size() >= kTrackListRoom) text.resize(kTrackListRoom - 1);
        send(text);
    }
    // 0 until a command during the download names a non-zero track; it is reset to 0 when each
    // download starts.
    int chosen_track() const override { return chosen.load(); }

    // On the worker thread, at the very end of the job.
    void job_ended(DeviceJob&) override {
        ::shutdown(fd, SHUT_RDWR);
        // The shutdown above ends the client's connection first; running is then cleared before
        // finished is set, finished stops loop polling this fd and lets reap_finished free the
        // slot, and wake makes that happen without waiting out the poll interval.
        running = false;
        finished = true;
        server_.wake();
    }

    // Does nothing before a job has been created; otherwise it flags the abort and wakes the job.
    void abort_job() {
        if (job) {
            job->abort_requested = 1;
            job->wake();
        }
    }

    // Lets job_ended wake the owning server's loop.
    CommandServer& server_;
    const int slot;
    const int fd;
    // com_port and protocol are read by decode's port-conflict check for running sessions.
    uint32_t com_port = 0;
    int protocol = -1;
    std::string buffer;
    // Set once the buffer reaches kReceiveBuffer; cleared by the next newline.
    bool overflow = false;
    bool halting = false;  // the peer went away while the job runs
    // Updated on every received chunk; close_idle measures the time-out from it.
    Clock::time_point last_activity = Clock::now();
    // The worker thread holds a reference to this job, so the job must outlive the thread;
    // free_slot joins the worker before the session is destroyed.
    std::unique_ptr<DeviceJob> job;
    std::thread worker;
    // True from the start of a download until job_ended; decode uses it to route commands to track
    // choice or abort.
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false};
    std::atomic<int> chosen{0};

private:
    std::mutex send_mutex_;
};

CommandServer::CommandServer(App& app, ServerOptions options) : app_(app), options_(std::move(options)) {}

// Stopping aborts and joins every session's job before the server is destroyed.
CommandServer::~CommandServer() { stop(); }

int CommandServer::start(std::string_view port_text, std::string& error) {
    if (listen_fd_ >= 0) {
        error = "Server already started";
        return -1;
    }
    if (port_text.empty()) {
        error = "Missing port input";
        return -1;
    }
    if (port_text.find_first_not_of("0123456789") != std::string_view::npos) {
        error = "Bad port input";
        return -1;
    }
    // The length test runs before stoul, so long digit strings cannot overflow it; "70000" passes
    // the length test but exceeds 65535.
    if (port_text.size() > 5 || std::stoul(std::string(port_text)) > 65535) {
        error = "Port out of range";
        return -1;
    }
    const auto port = static_cast<uint16_t>(std::stoul(std::string(port_text)));

    // The listening socket is non-blocking, so accept_connections can drain pending connections
    // until EAGAIN.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = failure("socket()", errno);
        return -1;
    }
    // Closes only the socket; the pipe is the last call made, so nothing else is open yet when a
    // step fails.
    const auto fail = [&](const char* call) {
        error = failure(call, errno);
        ::close(fd);
        return -1;
    };
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return fail("setsockopt()");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // An address text that is not dotted IPv4 is reported as a bind() failure with EINVAL.
    if (::inet_pton(AF_INET, options_.address.c_str(), &address.sin_addr) != 1) {
        errno = EINVAL;
        return fail("bind()");
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail("bind()");
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // getsockname gives the port actually bound, so port "0" ends with the system-chosen port in
    // port_.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return fail("getsockname()");
    if (::listen(fd, kBacklog) != 0) return fail("listen()");
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return fail("pipe()");

    // Members are set only after every call has succeeded, so a failure leaves the server stopped
    // and start can be called again.
    listen_fd_ = fd;
    wake_read_ = pipe_fds[0];
    wake_write_ = pipe_fds[1];
    stopping_ = false;
    port_ = ntohs(bound.sin_port);
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
        error = "Thread not started";
        // stop closes the socket and pipe that were just stored.
        stop();
        return -1;
    }
    return 0;
}

// The loop thread is joined first, so it no longer touches the slots; each job is then aborted and
// joined and its slot freed, and the descriptors are closed last. A second call finds no thread,
// no sessions and descriptors at -1.
void CommandServer::stop() {
    stopping_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    for (int slot = 0; slot < kServerSlots; ++slot) {
        Session* session = slots_[static_cast<std::size_t>(slot)].get();
        if (session == nullptr) continue;
        session->abort_job();
        if (session->worker.joinable()) session->worker.join();
        free_slot(slot, "Closed");
    }
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
    listen_fd_ = wake_read_ = wake_write_ = -1;
    port_ = 0;
}

// Returns a copy taken under the lock, so callers on other threads never see a row half-updated.
std::array<ServerRow, kServerSlots> CommandServer::rows() const {
    const std::lock_guard lock(slots_mutex_);
    return rows_;
}

int CommandServer::sessions_in_use() const {
    const std::lock_guard lock(slots_mutex_);
    int used = 0;
    for (const auto& session : slots_) used += session ? 1 : 0;
    return used;
}

// One byte in the pipe makes loop's poll return; with the pipe full the non-blocking write fails,
// which is ignored because the unread bytes already wake the loop.
void CommandServer::wake() {
    if (wake_write_ < 0) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_write_, &byte, 1);
}

// on_row runs after the lock is released and receives a copy of the row.
void CommandServer::set_status(int slot, std::string_view status) {
    ServerRow row;
    {
        const std::lock_guard lock(slots_mutex_);
        rows_[static_cast<std::size_t>(slot)].status = std::string(status);
        row = rows_[static_cast<std::size_t>(slot)];
    }
    if (on_row) on_row(slot, row);
}

// The session is moved out under the lock, and its worker is joined and socket closed outside it,
// so a worker still ending is never waited for while slots_mutex_ is held.
void CommandServer::free_slot(int slot, std::string_view status) {
    std::unique_ptr<Session> session;
    {
        const std::lock_guard lock(slots_mutex_);
        session = std::move(slots_[static_cast<std::size_t>(slot)]);
        rows_[static_cast<std::size_t>(slot)].used = false;
    }
    if (session) {
        if (session->worker.joinable()) session->worker.join();
        ::close(session->fd);
    }
    set_status(slot, status);
}

void CommandServer::halt(Session& session, std::string_view status) {
    session.halting = true;
    session.abort_job();
    set_status(session.slot, status);
}

// Rebuilds the poll list on each pass: the wake pipe first (-1), the listening socket while it is
// open (-2), then every session that is neither halting nor finished; slot_of maps each entry back
// to its slot.
void CommandServer::loop() {
    std::vector<pollfd> fds;
    std::vector<int> slot_of;
    while (!stopping_) {
        fds.clear();
        slot_of.clear();
        fds.push_back({wake_read_, POLLIN, 0});
        slot_of.push_back(-1);
        if (listen_fd_ >= 0) {
            fds.push_back({listen_fd_, POLLIN, 0});
            slot_of.push_back(-2);
        }
        for (int slot = 0; slot < kServerSlots; ++slot) {
            const Session* session = slots_[static_cast<std::size_t>(slot)].get();
            // Halting and finished sessions are not polled, because their end is handled by
            // job_ended and reap_finished.
            if (session == nullptr || session->halting || session->finished) continue;
            fds.push_back({session->fd, POLLIN, 0});
            slot_of.push_back(slot);
        }
        const int ready = ::poll(fds.data(), fds.size(), kPollMs);
        // A poll error other than EINTR ends the loop thread; sessions stay until stop.
        if (ready < 0 && errno != EINTR) break;
        for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            if (slot_of[i] == -1) {
                char drain[64];
                // Empties the non-blocking pipe so that later wake bytes trigger poll again.
                while (::read(wake_read_, drain, sizeof drain) > 0) {
                }
            } else if (slot_of[i] == -2) {
                // An error on the listening socket closes it for good; existing sessions keep
                // running, but no new connection is accepted.
                if ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                    int error_code = 0;
                    socklen_t length = sizeof error_code;
                    ::getsockopt(listen_fd_, SOL_SOCKET, SO_ERROR, &error_code, &length);
                    ::close(listen_fd_);
                    listen_fd_ = -1;
                    port_ = 0;
                    if (on_notice) on_notice(failure("Listening socket", error_code));
                } else {
                    accept_connections();
                }
            } else {
                read_session(slot_of[i]);
            }
        }
        // Finished sessions are reaped on every pass, whether or not poll reported events.
        reap_finished();
        close_idle();
    }
}

void CommandServer::accept_connections() {
    while (listen_fd_ >= 0) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // The accepted socket is blocking; read_session uses MSG_DONTWAIT, and sends are limited
        // by the send time-out.
        const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return;
            if (on_notice) on_notice(failure("accept()", errno));
            return;
        }
        sockaddr_in name{};
        socklen_t name_length = sizeof name;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&name), &name_length) != 0) {
            if (on_notice) on_notice(failure("getpeername()", errno));
            refuse(fd);
            continue;
        }
        const timeval send_timeout{kSendTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
        int slot = -1;
        {
            const std::lock_guard lock(slots_mutex_);
            // Takes the lowest free slot.
            for (int i = 0; i < kServerSlots && slot < 0; ++i) {
                if (!slots_[static_cast<std::size_t>(i)]) slot = i;
            }
            if (slot >= 0) {
                slots_[static_cast<std::size_t>(slot)] = std::make_unique<Session>(*this, slot, fd);
                ServerRow& row = rows_[static_cast<std::size_t>(slot)];
                row.used = true;
                row.peer = dotted(ntohl(name.sin_addr.s_addr));
                row.peer_port = ntohs(name.sin_port);
            }
        }
        // With every slot taken, the client gets the refusal text and is disconnected.
        if (slot < 0) {
            refuse(fd);
            continue;
        }
        set_status(slot, "Waiting for command");
    }
}

void CommandServer::refuse(int fd) {
    send_text(fd, kRefusal);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Makes one recv of up to 200 bytes per ready event; the rest waits for the next poll.
void CommandServer::read_session(int slot) {
    Session& session = *slots_[static_cast<std::size_t>(slot)];
    char chunk[kReadChunk];
    const ssize_t n = ::recv(session.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // 0 is an orderly close and a negative value an error. While a job runs, the slot is not freed
    // here: halt aborts the job, and reap_finished frees the slot after job_ended.
    if (n <= 0) {
        const std::string_view status = n == 0 ? "Connection gracefully closed" : "Terminated (recv() error)";
        if (session.running) {
            halt(session, "Halting");
        } else {
            free_slot(slot, status);
        }
        return;
    }
    session.last_activity = Clock::now();
    for (ssize_t i = 0; i < n; ++i) {
        const char byte = chunk[i];
        if (session.overflow) {
            if (byte == '\n') {
                session.overflow = false;
                session.buffer.clear();
            }
            continue;
        }
        // Each zero byte ends one command, so several commands can arrive in one chunk.
        if (byte == '\0') {
            const std::string command = std::move(session.buffer);
            session.buffer.clear();
            decode(session, command);
            // Stops when the slot was emptied during decode, since session would then refer to a
            // destroyed object.
            if (!slots_[static_cast<std::size_t>(slot)]) return;
            continue;
        }
        session.buffer.push_back(byte);
        if (session.buffer.size() >= kReceiveBuffer) session.overflow = true;
    }
}

void CommandServer::decode(Session& session, std::string_view text) {
    ServerCommand command;
    std::string error;
    const auto answer = [&session](std::string_view message) {
        session.send("$Zentrak Error " + std::string(kDecodeCaption) + "\n" + std::string(message));
    };
    if (parse_server_command(text, command, error) != 0) {
        answer(error);
        return;
    }
    if (session.running) {
        // During a download a command chooses a track or aborts; nothing is answered.
        if (!(command.abort && *command.abort == 1) && command.track && *command.track != 0) {
            session.chosen = static_cast<int>(std::min<uint32_t>(*command.track, INT_MAX));
        } else {
            session.abort_job();
        }
        return;
    }
    // A finished session ignores commands until reap_finished frees it.
    if (session.finished) return;
    if (!command.protocol) {
        answer("Missing GPS protocol");
        return;
    }
    const int protocol = *command.protocol;
    const uint32_t com = command.com.value_or(0);
    // Garmin USB needs no COM port; other protocols need COM 1 or higher, and a missing COM counts
    // as 0 and is refused.
    if (protocol != kProtocolGarminUsb && com < 1) {
        answer("Missing/bad COM port");
        return;
    }
    {
        // Refuses a port that another running session holds: one Garmin USB download at a time,
        // and one session per COM number among non-USB protocols.
        const std::lock_guard lock(slots_mutex_);
        for (const auto& other : slots_) {
            if (!other || other.get() == &session || !other->running) continue;
            if (protocol == kProtocolGarminUsb && other->protocol == kProtocolGarminUsb) {
                answer("USB port is used by another session");
                return;
            }
            if (protocol != kProtocolGarminUsb && other->protocol != kProtocolGarminUsb &&
                other->com_port == com) {
                answer("COM port is used by another session");
                return;
            }
        }
    }
    const DispatchTable* table = app_.jobs.table;
    if (!server_protocol_runnable(protocol) || table == nullptr ||
        table->at(kAccessReadTrackLog, protocol) == nullptr) {
        answer("GPS protocol not supported");
        return;
    }
    start_download(session, protocol, com);
}

void CommandServer::start_download(Session& session, int protocol, uint32_t com) {
    auto job = std::make_unique<DeviceJob>();
    job->app = &app_;
    job->remote = &session;
    job->protocol = protocol;
    job->access = kAccessReadTrackLog;
    // LogIt and XC Trainer MXP get 57600 as the job parameter; every other protocol gets 0.
    job->parameter = protocol == kProtocolLogIt || protocol == kProtocolXcTrainerMxp ? 57600 : 0;
    job->port_name = port_name_for(com);
    // The IDs start as -1, meaning none detected.
    job->detected_comp_id = -1;
    job->detected_civl_id = -1;
    // The worker is looked up before the job is moved into the session; decode has already checked
    // that it exists.
    const WorkerFn worker = app_.jobs.table->at(kAccessReadTrackLog, protocol);
    session.job = std::move(job);
    session.com_port = com;
    session.protocol = protocol;
    session.chosen = 0;
    // running is set before the thread starts, so later commands are routed to track choice or
    // abort.
    session.running = true;
    try {
        // The thread refers to the session; free_slot and stop join it before the session is
        // destroyed.
        session.worker = std::thread([&session, worker] { run_worker(*session.job, worker); });
    } catch (const std::system_error&) {
        session.running = false;
        session.job.reset();
        session.send("$Zentrak Error " + std::string(kDecodeCaption) + "\nThread not started");
        return;
    }
    set_status(session.slot, "Executing command");
}

void CommandServer::reap_finished() {
    for (int slot = 0; slot < kServerSlots; ++slot) {
        const Session* session = slots_[static_cast<std::size_t>(slot)].get();
        if (session != nullptr && session->finished) free_slot(slot, "Finished");
    }
}

// Skips running and finished sessions; with idle_timeout_ms 30000, a waiting client silent for 30
// s after its last bytes is sent the time-out error and its slot is freed.
void CommandServer::close_idle() {
    const auto now = Clock::now();
    const auto limit = std::chrono::milliseconds(options_.idle_timeout_ms);
    for (int slot = 0; slot < kServerSlots; ++slot) {
        const Session* session = slots_[static_cast<std::size_t>(slot)].get();
        if (session == nullptr || session->running || session->finished) continue;
        if (now - session->last_activity >= limit) {
            send_text(session->fd, "$Zentrak Error " + std::string(kDecodeCaption) + "\nIdle time-out");
            free_slot(slot, "Terminated (idle time-out)");
        }
    }
}

}  // namespace zk
