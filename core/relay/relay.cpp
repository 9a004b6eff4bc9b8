/*
 * Sends progress texts of a batch job as Unix datagrams to the notify path of app.batch, but only
 * when a batch record exists and its notify_found is set. Each datagram is a 32-bit data word
 * followed by the text. Waypoint counts are throttled by a millisecond clock kept in the batch
 * record, and positions by their own time stamps.
 */
#include "core/relay/relay.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app/app.h"

namespace zk {

namespace {

constexpr uint32_t kWaypointCountIntervalMs = 1000;

// A datagram socket closed when it goes out of scope.
class DatagramSocket {
public:
    // fd_ stays negative when socket() fails, and the destructor and every user check for that.
    // SOCK_CLOEXEC keeps the descriptor out of executed child programs.
    DatagramSocket() : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~DatagramSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

bool make_address(std::string_view path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must leave room for a terminating zero, which the memset supplies.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

void send_datagram(std::string_view path, uint32_t word, std::string_view text) {
    sockaddr_un address{};
    if (!make_address(path, address)) {
        return;
    }
    DatagramSocket socket;
    if (socket.fd() < 0) {
        return;
    }
    std::vector<unsigned char> datagram(4 + text.size());
    // The word goes first, lowest byte first whatever the host byte order: 0x01020304 is sent as
    // 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        datagram[i] = static_cast<unsigned char>(word >> (8 * i));
    }
    std::memcpy(datagram.data() + 4, text.data(), text.size());
    // MSG_DONTWAIT: a caller that stopped reading must not stall the transfer.
    (void)::sendto(socket.fd(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

const BatchRecord* relay_target(const App& app) {
    if (!app.batch || !app.batch->notify_found) {
        return nullptr;
    }
    return &*app.batch;
}

}  // namespace

uint32_t tick_count_ms() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Truncated to 32 bits, the clock wraps about every 49.7 days.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint32_t relay_data_word(const BatchRecord& record) {
    return record.has_session != 0 ? static_cast<uint32_t>(record.session) : record.notify_stamp;
}

bool relay_listener_exists(std::string_view path) {
    sockaddr_un address{};
    if (!make_address(path, address)) {
        return false;
    }
    DatagramSocket socket;
    // A datagram connect succeeds only when something is bound at the path, so nothing has to be
    // sent to test for a listener.
    return socket.fd() >= 0 &&
           ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void relay_text(App& app, std::string_view text) {
    if (const BatchRecord* record = relay_target(app)) {
        send_datagram(record->notify_class, relay_data_word(*record), text);
    }
}

void relay_start_waypoint_clock(App& app) {
    // Starts the clock even without a listener, so a count is relayed at the earliest one interval
    // after this call.
    if (app.batch) {
        app.batch->waypoint_clock_ms = tick_count_ms();
    }
}

void relay_waypoint_count(App& app, int count) {
    if (relay_target(app) == nullptr) {
        return;
    }
    BatchRecord& record = *app.batch;
    const uint32_t now = tick_count_ms();
    // Unsigned subtraction survives a clock wrap: a clock of 4294967000 and a now of 704 give
    // 1000, so the count is sent.
    if (now - record.waypoint_clock_ms < kWaypointCountIntervalMs) {
        return;
    }
    record.waypoint_clock_ms = now;
    char text[40];
    std::snprintf(text, sizeof text, "Waypoint count %d", count);
    relay_text(app, text);
}

void relay_byte_count(App& app, int count) {
    char text[40];
    std::snprintf(text, sizeof text, "Byte count %d", count);
    relay_text(app, text);
}

void relay_position(App& app, const TrackPoint& point) {
    if (relay_target(app) == nullptr) {
        return;
    }
    BatchRecord& record = *app.batch;
    // An interval of 0 turns positions off, and 64-bit sums keep last time plus interval from
    // wrapping. With a last time of 100 and an interval of 10, time 105 is skipped and 110 is
    // sent.
    if (record.send_log_interval == 0 ||
        uint64_t{point.time} < uint64_t{record.last_relayed_time} + record.send_log_interval) {
        return;
    }
    record.last_relayed_time = point.time;
    // Converts semicircles to degrees: 2^31 semicircles are 180 degrees.
    constexpr double kSemicirclesToDegrees = 180.0 / 2147483648.0;
    char text[80];
    std::snprintf(text, sizeof text, "Pos=%.6f,%.6f,%d", point.latitude * kSemicirclesToDegrees,
                  point.longitude * kSemicirclesToDegrees, decimetres_to_metres(point.gps_altitude));
    relay_text(app, text);
}

}  // namespace zk
