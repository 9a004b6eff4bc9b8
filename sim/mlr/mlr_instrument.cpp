/*
 * Plays an MLR instrument for the emulator. on_line records each $GPWPL upload and each $PMLR
 * command. It answers three exact $PMLR commands: one with an identification sentence, two with a
 * binary transfer. send_transfer waits for the line to reach 38400, then frames track fixes
 * (through mlr_track_record) or waypoint records built inline into mlr_packet packets, injecting
 * whichever configured fault matches the packet index. on_idle cycles the waypoint list as $GPWPL
 * sentences when repeat_waypoints is set, and the recorded lists sit behind mutex_, which each
 * accessor also takes while copying them.
 */
#include "sim/mlr/mlr_instrument.h"
#include "sim/mlr/register.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace zk::sim {

namespace {

constexpr int64_t kUnixToGpsEpoch = 315964800;  // 1970-01-01 to 1980-01-06
constexpr int kFastSpeed = 38400;
constexpr std::size_t kTrackPerPacket = 27;
constexpr std::size_t kWaypointsPerPacket = 23;

// Appends the low `bytes` bytes of value, most significant first: put_be(out, 0x12345678, 3)
// appends 0x34 0x56 0x78, so higher bytes are dropped, not checked.
void put_be(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Thousandths of a minute to semicircles (2^31 per 180 degrees), rounded to nearest: 30 degrees,
// 1800000, gives 357913941.
int32_t semicircles(int32_t milliminutes) {
    return static_cast<int32_t>(std::llround(milliminutes / 60000.0 * 2147483648.0 / 180.0));
}

std::string gpwpl_body(const MlrWaypointRecord& w) {
    // Converts semicircles back to unsigned degrees-and-minutes text, the sign going into the
    // hemisphere letter instead; for 357913941 with two degree digits, 1800000 milliminutes print
    // as 3000.000.
    auto ddmm = [](int32_t sc, int degree_digits) {
        const double degrees = std::fabs(sc * 180.0 / 2147483648.0);
        const auto mm = static_cast<long>(std::llround(degrees * 60000.0));
        char text[24];
        std::snprintf(text, sizeof text, "%0*ld%02ld.%03ld", degree_digits, mm / 60000, mm % 60000 / 1000, mm % 1000);
        return std::string(text);
    };
    char name[48];
    // Identifier padded to six columns, a literal 0, then the comment padded to 22; longer text is
    // cut only by the 48-byte buffer.
    std::snprintf(name, sizeof name, "%-6s0%-22s", w.identifier.c_str(), w.comment.c_str());
    return "GPWPL," + ddmm(w.latitude, 2) + "," + (w.latitude < 0 ? "S" : "N") + "," + ddmm(w.longitude, 3) + "," +
           (w.longitude < 0 ? "W" : "E") + "," + name;
}

}  // namespace

std::vector<uint8_t> mlr_packet(char kind, uint8_t sequence, uint8_t type, const std::vector<uint8_t>& body) {
    // Frame: 0x8B, sequence, kind letter, 1 for track or 2 otherwise, packet type, body, then a
    // big-endian 16-bit sum of every preceding byte and CR LF. An empty 'T' packet with sequence
    // 0x41 and type 'D' sums 0x8B+0x41+0x54+0x01+0x44 = 0x0165.
    std::vector<uint8_t> p = {0x8B, sequence, static_cast<uint8_t>(kind), static_cast<uint8_t>(kind == 'T' ? 1 : 2),
                              type};
    p.reserve(p.size() + body.size() + 4);
    for (const uint8_t b : body) p.push_back(b);
    uint16_t sum = 0;
    for (const uint8_t b : p) sum = static_cast<uint16_t>(sum + b);
    put_be(p, sum, 2);
    p.push_back('\r');
    p.push_back('\n');
    return p;
}

// Builds an 18-byte record: number (2), time since the GPS epoch (4), latitude and longitude in
// semicircles (4 each), altitude in tenths of a metre (3), segment flag (1); the oversize padding
// in send_transfer assumes that 18.
std::vector<uint8_t> mlr_track_record(uint16_t number, const ServedFix& fix, bool gps_time, bool segment) {
    std::vector<uint8_t> r;
    put_be(r, number, 2);
    put_be(r, static_cast<uint32_t>(fix.unix_time - kUnixToGpsEpoch + (gps_time ? 14 : 0)), 4);
    put_be(r, static_cast<uint32_t>(semicircles(fix.latitude_mm)), 4);
    put_be(r, static_cast<uint32_t>(semicircles(fix.longitude_mm)), 4);
    // Only 24 bits are kept, so a negative altitude goes out as the low three bytes of its two's
    // complement.
    put_be(r, static_cast<uint32_t>(fix.gps_altitude_m * 10) & 0xFFFFFFU, 3);
    r.push_back(segment ? 1 : 0);
    return r;
}

MlrInstrument::MlrInstrument(MlrConfig config) : config_(std::move(config)) {}

std::vector<std::string> MlrInstrument::uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

std::vector<std::string> MlrInstrument::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<int> MlrInstrument::speeds_seen() const {
    std::lock_guard lock(mutex_);
    return speeds_;
}

void MlrInstrument::on_line(Emulator& link, std::string_view line) {
    if (config_.silent) return;
    const std::size_t dollar = line.find('$');
    if (dollar == std::string_view::npos) return;
    const std::string text(line.substr(dollar));
    if (text.rfind("$GPWPL,", 0) == 0) {
        std::lock_guard lock(mutex_);
        uploads_.push_back(text);
        return;
    }
    if (text.rfind("$PMLR,", 0) != 0) return;
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(text);
        speeds_.push_back(link.line_speed());
    }
    // Commands match as whole strings, checksum text included; any other $PMLR sentence is
    // recorded but gets no answer.
    if (text == "$PMLR,26,01,01,0339") {
        link.send_nmea("PMLR,IDGPS,01," + config_.model + ",0," + config_.owner + "," + config_.version + "," +
                       config_.detail);
    } else if (text == "$PMLR,24,02,0101,0399") {
        send_transfer(link, true);
    } else if (text == "$PMLR,24,02,0301,039B") {
        send_transfer(link, false);
    }
}

void MlrInstrument::on_idle(Emulator& link) {
    // At most one sentence per 50 ms, walking the list round-robin; next_repeat_ starts at the
    // clock's epoch, so the first idle call sends at once.
    if (!config_.repeat_waypoints || config_.waypoints.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_repeat_) return;
    next_repeat_ = now + std::chrono::milliseconds(50);
    link.send_nmea(gpwpl_body(config_.waypoints[next_waypoint_]));
    next_waypoint_ = (next_waypoint_ + 1) % config_.waypoints.size();
}

void MlrInstrument::send_transfer(Emulator& link, bool track) {
    // The program switches the line to 38400 after its command (unless it is
    // there already); the packets follow once it has.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Polls every 10 ms for up to 3 s; if the speed never changes the transfer still goes ahead at
    // the current speed.
    while (link.line_speed() != kFastSpeed && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    {
        std::lock_guard lock(mutex_);
        speeds_.push_back(link.line_speed());
    }
    if (config_.hang_up_after_bytes >= 0) link.hang_up_after(static_cast<std::size_t>(config_.hang_up_after_bytes));

    const char kind = track ? 'T' : 'W';
    // The 'D' opening packet takes 0x41, data packets start at 0x42, and the closing 'F' packet
    // takes the value after the last data packet; with no records the transfer is just 0x41 and
    // 0x42.
    uint8_t sequence = 0x41;
    link.send(mlr_packet(kind, sequence++, 'D', {'E', 'B', 'U', 'T'}));
    const std::size_t total = track ? config_.track.size() : config_.waypoints.size();
    const std::size_t per_packet = track ? kTrackPerPacket : kWaypointsPerPacket;
    int index = 0;
    // Batches of 27 fixes or 23 waypoints, index counting data packets for the fault settings: 60
    // fixes go as 27, 27 and 6 at indices 0, 1 and 2.
    for (std::size_t first = 0; first < total; first += per_packet, ++index) {
        const std::size_t n = std::min(per_packet, total - first);
        std::vector<uint8_t> body = {static_cast<uint8_t>(index == config_.oversize_packet ? 28 : n)};
        for (std::size_t i = first; i < first + n; ++i) {
            std::vector<uint8_t> r;
            if (track) {
                r = mlr_track_record(static_cast<uint16_t>(i), config_.track[i], config_.gps_time, false);
            } else {
                const MlrWaypointRecord& w = config_.waypoints[i];
                char id[8];
                // Identifier padded or cut to exactly six characters, then four zero bytes and the
                // track record's coordinate and altitude layout, 22 bytes in all.
                std::snprintf(id, sizeof id, "%-6.6s", w.identifier.c_str());
                r.assign(id, id + 6);
                put_be(r, 0, 4);
                put_be(r, static_cast<uint32_t>(w.latitude), 4);
                put_be(r, static_cast<uint32_t>(w.longitude), 4);
                put_be(r, static_cast<uint32_t>(w.altitude_dm) & 0xFFFFFFU, 3);
                r.push_back(0);
            }
            body.insert(body.end(), r.begin(), r.end());
        }
        // Pads the body with zero bytes to 28 records of 18 or 22 bytes after the count byte,
        // matching the count it claims.
        if (index == config_.oversize_packet) body.resize(1 + 28 * (track ? 18 : 22), 0);
        if (index == config_.skip_sequence_at) ++sequence;
        std::vector<uint8_t> packet = mlr_packet(kind, sequence++, 0, body);
        // size minus 3 is the checksum's low byte, just before CR LF.
        if (index == config_.corrupt_packet) packet[packet.size() - 3] ^= 0x01;
        if (index == config_.stall_before_packet) link.stall_next(config_.stall_ms);
        link.send(packet);
        // Once the line has dropped nothing more is sent, the closing packet included.
        if (link.hung_up()) return;
    }
    link.send(mlr_packet(kind, sequence, 'F', {'I', 'N'}));
}

std::unique_ptr<Instrument> make_mlr_instrument() {
    MlrConfig config;
    config.track = fixes_from_environment("ZK_MLR_FLIGHT");
    if (const char* v = std::getenv("ZK_MLR_MODEL")) config.model = v;
    if (const char* v = std::getenv("ZK_MLR_VERSION")) config.version = v;
    // Unset or empty gives the fallback; text atol cannot read becomes 0.
    auto env_long = [](const char* name, long fallback) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0' ? std::atol(v) : fallback;
    };
    config.corrupt_packet = static_cast<int>(env_long("ZK_MLR_CORRUPT_PACKET", -1));
    config.stall_before_packet = static_cast<int>(env_long("ZK_MLR_STALL_PACKET", -1));
    config.stall_ms = static_cast<int>(env_long("ZK_MLR_STALL_MS", 11000));
    config.hang_up_after_bytes = env_long("ZK_MLR_HANG_UP_AFTER", -1);
    config.repeat_waypoints = env_long("ZK_MLR_REPEAT_WAYPOINTS", 0) != 0;
    return std::make_unique<MlrInstrument>(std::move(config));
}

}  // namespace zk::sim
