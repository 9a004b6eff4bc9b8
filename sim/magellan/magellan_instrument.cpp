/*
 * Plays a Magellan receiver that speaks checksummed $PMGN sentences. on_line checks each line,
 * records it and acknowledges it with PMGNCSM carrying the received checksum digits. It then
 * stores a PMGNWPL waypoint or acts on a PMGNCMD command: version, track, waypoint list or delete.
 * Track and waypoint lists go out one sentence per item and are closed with PMGNCMD,END. The mutex
 * guards the stored track, the waypoints and the command log, which the public accessors copy.
 */
#include "sim/magellan/magellan_instrument.h"
#include "sim/magellan/register.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zk::sim {

namespace {

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

// The body of "$body*hh" when the checksum holds, else empty.
std::string_view checked_body(std::string_view line) {
    const std::size_t dollar = line.find('$');
    if (dollar == std::string_view::npos) return {};
    line.remove_prefix(dollar);
    const std::size_t star = line.rfind('*');
    // The '*' must be followed by two digits, and strtoul accepts either case. A failed check and
    // an empty body both return empty, and on_line skips those lines.
    if (star == std::string_view::npos || line.size() < star + 3) return {};
    const std::string_view body = line.substr(1, star - 1);
    uint8_t sum = 0;
    for (const char c : body) sum ^= static_cast<uint8_t>(c);
    const unsigned given = static_cast<unsigned>(std::strtoul(std::string(line.substr(star + 1, 2)).c_str(), nullptr, 16));
    return given == sum ? body : std::string_view{};
}

// "DDMM.mmm" (or "DDDMM.mmm") and its hemisphere to thousandths of a minute.
int32_t milliminutes(std::string_view text, std::string_view hemisphere) {
    const double value = std::atof(std::string(text).c_str());
    const double degrees = std::floor(value / 100.0);
    const double minutes = value - degrees * 100.0;
    // For example, "4730.500" with N gives 47 degrees and 30.5 minutes, so 47 × 60000 + 30500 =
    // 2850500. S and W make the result negative.
    const auto mm = static_cast<int32_t>(std::llround(degrees * 60000.0 + minutes * 1000.0));
    return hemisphere == "S" || hemisphere == "W" ? -mm : mm;
}

std::string coordinate(int32_t mm, int degree_digits) {
    const int32_t a = mm < 0 ? -mm : mm;
    char text[24];
    // Reverses milliminutes on the magnitude: 2850500 with two degree digits prints "4730.500".
    // The sign goes into the hemisphere letter instead.
    std::snprintf(text, sizeof text, "%0*d%02d.%03d", degree_digits, a / 60000, a % 60000 / 1000, a % 1000);
    return text;
}

std::string waypoint_body(const MagellanWaypointRecord& w) {
    char alt[16];
    std::snprintf(alt, sizeof alt, "%05d", w.altitude_m);
    return "PMGNWPL," + coordinate(w.latitude_mm, 2) + "," + (w.latitude_mm < 0 ? "S" : "N") + "," +
           coordinate(w.longitude_mm, 3) + "," + (w.longitude_mm < 0 ? "W" : "E") + "," + alt + ",M," + w.identifier +
           "," + w.comment + ",a";
}

}  // namespace

std::string magellan_track_body(const ServedFix& fix, bool feet) {
    const CivilTime t = civil_from_unix(fix.unix_time);
    // In feet, 1000 m becomes 3281. The time and date come from the fix's Unix time, written as
    // hhmmss.00 and ddmmyy.
    const int altitude = feet ? static_cast<int>(std::lround(fix.gps_altitude_m / 0.3048)) : fix.gps_altitude_m;
    char tail[64];
    std::snprintf(tail, sizeof tail, ",%05d,%c,%02d%02d%02d.00,A,,%02d%02d%02d", altitude, feet ? 'F' : 'M', t.hour,
                  t.minute, t.second, t.day, t.month, t.year % 100);
    return "PMGNTRK," + coordinate(fix.latitude_mm, 2) + "," + (fix.latitude_mm < 0 ? "S" : "N") + "," +
           coordinate(fix.longitude_mm, 3) + "," + (fix.longitude_mm < 0 ? "W" : "E") + tail;
}

MagellanInstrument::MagellanInstrument(MagellanConfig config) : config_(std::move(config)) {}

std::vector<MagellanWaypointRecord> MagellanInstrument::waypoints() const {
    std::lock_guard lock(mutex_);
    return config_.waypoints;
}

std::vector<ServedFix> MagellanInstrument::track() const {
    std::lock_guard lock(mutex_);
    return config_.track;
}

std::vector<std::string> MagellanInstrument::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void MagellanInstrument::on_line(Emulator& link, std::string_view line) {
    if (config_.silent) return;
    const std::string_view body = checked_body(line);
    if (body.empty()) return;
    const auto fields = split(body, ',');
    if (fields[0] == "PMGNCSM") return;  // the client's acknowledgement of what we sent
    {
        std::lock_guard lock(mutex_);
        commands_.emplace_back(body);
    }
    char ack[16];
    // The acknowledgement echoes the two checksum characters as received, and it goes out before
    // any answer to the command.
    std::snprintf(ack, sizeof ack, "PMGNCSM,%s", std::string(line.substr(line.rfind('*') + 1, 2)).c_str());
    link.send_nmea(ack);

    if (fields[0] == "PMGNWPL" && fields.size() >= 8) {
        MagellanWaypointRecord w;
        w.latitude_mm = milliminutes(fields[1], fields[2]);
        w.longitude_mm = milliminutes(fields[3], fields[4]);
        w.altitude_m = std::atoi(std::string(fields[5]).c_str());
        // Feet are converted to metres, so an altitude of 1000 with F is stored as 305.
        if (fields[6] == "F") w.altitude_m = static_cast<int>(std::lround(w.altitude_m * 0.3048));
        w.identifier = std::string(fields[7]);
        if (fields.size() >= 9) w.comment = std::string(fields[8]);
        std::lock_guard lock(mutex_);
        // Waypoints are appended, so a repeated identifier is stored again.
        config_.waypoints.push_back(std::move(w));
        return;
    }
    if (fields[0] != "PMGNCMD" || fields.size() < 2) return;
    const std::string_view command = fields[1];
    if (command == "VERSION") {
        char text[32];
        std::snprintf(text, sizeof text, "PMGNVER,%d,", config_.product);
        link.send_nmea(text + config_.version + "," + config_.description);
    } else if (command == "TRACK") {
        send_track(link);
    } else if (command == "WAYPOINT") {
        send_waypoints(link);
    } else if (command == "DELETE" && fields.size() >= 3) {
        std::lock_guard lock(mutex_);
        // Other DELETE targets are acknowledged but change nothing.
        if (fields[2] == "TRACK") config_.track.clear();
        if (fields[2] == "WAYPOINT") config_.waypoints.clear();
    }
    // BAUD, HANDON, HANDOFF, STOP, END and the rest need only the acknowledgement.
}

void MagellanInstrument::send_track(Emulator& link) {
    // The track is copied under the mutex and sent without holding it.
    const std::vector<ServedFix> fixes = track();
    // The hang-up is armed on every track command and counts bytes from here.
    if (config_.hang_up_after_bytes >= 0) link.hang_up_after(static_cast<std::size_t>(config_.hang_up_after_bytes));
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const int n = static_cast<int>(i);
        // The stall and corrupt points are counted from 0 and apply to every track transfer, not
        // just the first.
        if (n == config_.stall_before_point) link.stall_next(config_.stall_ms);
        if (n == config_.corrupt_point) link.corrupt_next_checksum();
        link.send_nmea(magellan_track_body(fixes[i], config_.altitude_in_feet));
        // After a hang-up, the END sentence is not sent.
        if (link.hung_up()) return;
    }
    link.send_nmea("PMGNCMD,END");
}

void MagellanInstrument::send_waypoints(Emulator& link) {
    for (const MagellanWaypointRecord& w : waypoints()) link.send_nmea(waypoint_body(w));
    link.send_nmea("PMGNCMD,END");
}

namespace {

// An unset or empty variable keeps the fallback, and atoi gives 0 for text that is not a number.
int env_int(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

}  // namespace

std::unique_ptr<Instrument> make_magellan_instrument() {
    MagellanConfig config;
    config.track = fixes_from_environment("ZK_MAGELLAN_FLIGHT");
    config.product = env_int("ZK_MAGELLAN_PRODUCT", config.product);
    if (const char* v = std::getenv("ZK_MAGELLAN_VERSION")) config.version = v;
    config.corrupt_point = env_int("ZK_MAGELLAN_CORRUPT_POINT", -1);
    config.stall_before_point = env_int("ZK_MAGELLAN_STALL_POINT", -1);
    config.stall_ms = env_int("ZK_MAGELLAN_STALL_MS", 2500);
    config.hang_up_after_bytes = env_int("ZK_MAGELLAN_HANG_UP_AFTER", -1);
    return std::make_unique<MagellanInstrument>(std::move(config));
}

}  // namespace zk::sim
