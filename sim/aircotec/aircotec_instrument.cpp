/*
 * Emulates an Aircotec instrument on the serial link. It waits until the program sets a line speed
 * other than the terminal default, then waits start_delay_ms and plays one transfer. That transfer
 * is an MXP track log or a Top Navigator log file, built by mxp_transfer or topnav_log_file and
 * written by send_lines, or a waypoint list queued in pending_ and released one entry per "@@OK".
 * In receive mode it instead parses fixed 31-byte waypoint records. Only received_ and sent_ are
 * read from outside, through mutex_.
 */
#include "sim/aircotec/aircotec_instrument.h"
#include "sim/aircotec/register.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/geodesy/time_base.h"
#include "core/model/system_time.h"

namespace zk::sim {

namespace {

// Any nonzero speed other than this one counts as the program having opened the port.
constexpr int kTerminalDefaultSpeed = 38400;

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Zero-pads to digits and keeps only the last digits characters, so wider values lose their high
// digits: hex(0x12345, 4) gives "2345".
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return std::string(text).substr(std::string(text).size() - static_cast<std::size_t>(digits));
}

// Prints v modulo 100 in two digits, so 123 gives "23".
std::string two(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", v % 100);
    return text;
}

// XOR of every byte; the checksum of MXP lines and of binary waypoint records.
uint8_t xor_of(std::string_view text) {
    uint8_t sum = 0;
    for (const char c : text) sum ^= static_cast<uint8_t>(c);
    return sum;
}

// Low bits of the two's-complement value, so negatives wrap: bits24(-1) is 0xFFFFFF.
uint32_t bits24(int32_t v) { return static_cast<uint32_t>(v) & 0xFFFFFFU; }
uint32_t bits16(int32_t v) { return static_cast<uint32_t>(v) & 0xFFFFU; }

// Format 1 gives GPS altitude only, format 2 gives pressure then GPS, and any other value gives
// pressure only, each as four hex digits.
std::string altitudes(int format, const IgcFix& f) {
    if (format == 1) return hex(bits16(f.gps_altitude), 4);
    if (format == 2) return hex(bits16(f.pressure_altitude), 4) + hex(bits16(f.gps_altitude), 4);
    return hex(bits16(f.pressure_altitude), 4);
}

}  // namespace

AircotecTransfer mxp_transfer(const AircotecConfig& config) {
    AircotecTransfer out;
    // Count and record indices are four hex digits, so at most 0xFFFF points are written or kept.
    const std::size_t count = std::min<std::size_t>(config.fixes.size(), 0xFFFF);
    const uint32_t first = count > 0 ? config.fixes.front().time : 0;
    // Only the Top Navigator header shifts the start time by utc_offset.
    const int32_t offset = config.top_navigator ? config.utc_offset : 0;
    const SystemTime t = date_from_timestamp(first + static_cast<uint32_t>(offset));
    std::string header = std::string(config.top_navigator ? "@tn" : "@xc") + "1234" + hex(config.serial_number, 4) +
                         "00" + two(t.year) + two(t.month) + two(t.day) + two(t.hour) + two(t.minute) +
                         two(t.second) + "01" + hex(static_cast<uint32_t>(count), 4) + "01" +
                         static_cast<char>('0' + config.format) + "00";
    // The header checksum is the XOR of all header text before it, in two hex digits.
    header += hex(xor_of(header), 2);
    out.lines.push_back(header + "\r\n");
    for (std::size_t i = 0; i < count; ++i) {
        IgcFix f = config.fixes[i];
        // kept receives these rounded values, exactly as the lines carry them.
        f.latitude = static_cast<int32_t>(std::lround(f.latitude * 0.4));  // 1/24000 degree
        f.longitude = static_cast<int32_t>(std::lround(f.longitude * 0.4));
        // The time field is seconds since the first point, cut to four hex digits, so offsets past
        // 65535 wrap.
        std::string line = hex(static_cast<uint32_t>(i + 1), 4) + hex(f.time - first, 4) + "01" +
                           hex(bits24(f.latitude), 6) + hex(bits24(f.longitude), 6) + altitudes(config.format, f);
        uint8_t sum = xor_of(line);
        if (static_cast<int>(i + 1) == config.bad_checksum_line) sum ^= 0x21;
        out.lines.push_back(line + hex(sum, 2) + "\r\n");
        out.kept.push_back(f);
    }
    return out;
}

// Writes the points in 30-second blocks, each a time-of-day line followed by records for
// consecutive seconds. Empty input yields no lines at all, not even "@EOF".
AircotecTransfer topnav_log_file(const AircotecConfig& config) {
    AircotecTransfer out;
    const std::vector<IgcFix>& fixes = config.fixes;
    if (fixes.empty()) return out;
    const auto local = [&](uint32_t utc) { return utc + static_cast<uint32_t>(config.utc_offset); };
    const SystemTime d = date_from_timestamp(local(fixes.front().time));
    out.lines.push_back("@TN0" + std::to_string(config.format) + hex(config.serial_number, 4) + "000000" +
                        two(d.year) + two(d.month) + two(d.day) + std::string(8, '0') + "00" + std::string(11, '0') +
                        std::string(28, '0') + "00" + std::string(6, '0') + "\r\n");
    // Appends the rounded point to kept in the order records are written.
    auto record = [&](IgcFix f) {
        f.latitude = static_cast<int32_t>(std::lround(f.latitude / 10.0));  // 1/6000 degree
        f.longitude = static_cast<int32_t>(std::lround(f.longitude / 10.0));
        out.kept.push_back(f);
        return hex(bits24(f.latitude), 6) + hex(bits24(f.longitude), 6) + altitudes(config.format, f) +
               std::string(11, '0') + "000\r\n";
    };
    std::size_t i = 0;
    while (i < fixes.size()) {
        const uint32_t t0 = fixes[i].time;
        std::vector<const IgcFix*> window;  // one fix per second
        std::size_t j = i;
        // j stops at the first point at or after t0 + 30; every point before it is consumed by
        // this block, whether or not it enters window.
        for (; j < fixes.size() && fixes[j].time < t0 + 30; ++j) {
            if (fixes[j].time < t0) continue;
            // Only times above the last accepted one enter, so duplicate or backward seconds are
            // dropped.
            if (window.empty() || fixes[j].time > window.back()->time) window.push_back(&fixes[j]);
        }
        const bool last = j >= fixes.size();
        // prefix counts the leading points at t0, t0 + 1, ... before the first missing second.
        std::size_t prefix = 0;
        while (prefix < window.size() && window[prefix]->time == t0 + prefix) ++prefix;
        // After a gap, the block's records are aligned to end at t0 + 29.
        std::size_t suffix_start = window.size();
        // A tail is written only when the block is not the last, ends exactly at t0 + 29 and had a
        // gap; otherwise every point after the prefix is omitted.
        if (!last && !window.empty() && window.back()->time == t0 + 29 && prefix < window.size()) {
            suffix_start = window.size() - 1;
            // Walks back over the run of consecutive seconds ending at t0 + 29, never into the
            // prefix. Example: t0..t0+4, t0+10, t0+20..t0+29 give prefix 5 and a tail from t0+20;
            // the point at t0+10 is neither written nor kept.
            while (suffix_start > prefix && window[suffix_start - 1]->time + 1 == window[suffix_start]->time) {
                --suffix_start;
            }
        }
        // Block start as local time of day, written HHMMSS.
        const uint32_t tod = local(t0) % 86400;
        out.lines.push_back(two(static_cast<int>(tod / 3600)) + two(static_cast<int>(tod / 60 % 60)) +
                            two(static_cast<int>(tod % 60)) + "00000AC0\r\n");
        for (std::size_t k = 0; k < prefix; ++k) out.lines.push_back(record(*window[k]));
        if (suffix_start < window.size()) {
            out.lines.push_back("GAP\r\n");  // an unreadable record stands for the missing seconds
            for (std::size_t k = suffix_start; k < window.size(); ++k) out.lines.push_back(record(*window[k]));
        }
        i = j;
    }
    out.lines.push_back("@EOF\r\n");
    // Replaces a whole line after the header, possibly a block time line or "@EOF"; kept stays
    // unchanged.
    if (config.bad_checksum_line > 0 && static_cast<std::size_t>(config.bad_checksum_line) < out.lines.size()) {
        out.lines[static_cast<std::size_t>(config.bad_checksum_line)] = "UNREADABLE\r\n";
    }
    return out;
}

AircotecInstrument::AircotecInstrument(AircotecConfig config) : config_(std::move(config)) {}

std::vector<AircotecInstrument::Received> AircotecInstrument::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool AircotecInstrument::transfer_sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

// Lines are buffered whole and sent once the buffer reaches 4096 bytes, so every send carries
// complete lines.
void AircotecInstrument::send_lines(Emulator& link, const std::vector<std::string>& lines) {
    // Sent in pieces of whole lines (a pace per piece, not per line), cut
    // where a fault is armed.
    long sent = 0;
    const long budget = config_.hang_up_after_bytes;
    std::string out;
    auto flush = [&] {
        if (out.empty()) return;
        link.send(out);
        sent += static_cast<long>(out.size());
        out.clear();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (static_cast<int>(i) == config_.stall_before_line) {
            flush();
            link.stall_next(config_.stall_ms);
        }
        const std::string& line = lines[i];
        if (budget >= 0 && sent + static_cast<long>(out.size() + line.size()) >= budget) {
            flush();
            // After each append, sent plus the buffer stays below budget, so this difference is
            // never negative.
            link.hang_up_after(static_cast<std::size_t>(budget - sent));
            link.send(line);
            return;
        }
        out += line;
        if (out.size() >= 4096) flush();
    }
    flush();
}

void AircotecInstrument::send_next_waypoint(Emulator& link) {
    if (next_ < pending_.size()) link.send(pending_[next_++]);
}

void AircotecInstrument::on_idle(Emulator& link) {
    // started_ keeps the transfer to one run.
    if (started_ || config_.mode == AircotecMode::Receive) return;
    // A new terminal runs at 38400 baud; the program sets 9600 or 57600.
    if (opened_at_ < 0) {
        const int speed = link.line_speed();
        if (speed != 0 && speed != kTerminalDefaultSpeed) opened_at_ = now_ms();
        return;
    }
    if (now_ms() - opened_at_ < config_.start_delay_ms) return;
    // Set before sending, so no later idle call can start a second transfer.
    started_ = true;
    switch (config_.mode) {
    case AircotecMode::Mxp:
        send_lines(link, mxp_transfer(config_).lines);
        break;
    case AircotecMode::LogFile:
        send_lines(link, topnav_log_file(config_).lines);
        break;
    case AircotecMode::BinaryWaypoints:
        // Record layout, 31 bytes: "@@WP", a constant byte, big-endian altitude, the name cut or
        // space-padded to 11 bytes, "NO", two constant bytes, 24-bit little-endian latitude and
        // longitude in 1/6000 degree, the XOR of every byte after "@@", then CR LF.
        for (const AircotecWaypoint& w : config_.waypoints) {
            std::string r = "@@WP";
            r += static_cast<char>(0x81);
            r += static_cast<char>((w.altitude >> 8) & 0xFF);
            r += static_cast<char>(w.altitude & 0xFF);
            std::string name = w.name.substr(0, 11);
            name.resize(11, ' ');
            r += name + "NO" + static_cast<char>(6) + '\0';
            for (const double v : {w.latitude, w.longitude}) {
                // Example: 46.2057 degrees gives 277234.
                const uint32_t u = bits24(static_cast<int32_t>(std::lround(v * 6000)));
                for (int k = 0; k < 3; ++k) r += static_cast<char>((u >> (8 * k)) & 0xFF);
            }
            r += static_cast<char>(xor_of(std::string_view(r).substr(2)));
            r += "\r\n";
            pending_.push_back(r);
        }
        // Only the first entry goes now; on_bytes releases each later one on "@@OK".
        send_next_waypoint(link);
        break;
    case AircotecMode::TextWaypoints: {
        pending_.push_back("; waypoints of the emulated Top Navigator\r\n");
        for (const AircotecWaypoint& w : config_.waypoints) {
            auto dms = [](double degrees, int width) {
                // Rounds the magnitude to whole seconds; 46.2057 prints as "46 12 21". The sign is
                // written as the hemisphere letter instead.
                const long seconds = std::lround(std::abs(degrees) * 3600);
                char text[32];
                std::snprintf(text, sizeof text, "%0*ld %02ld %02ld", width, seconds / 3600, seconds / 60 % 60,
                              seconds % 60);
                return std::string(text);
            };
            pending_.push_back(w.name + " 1 TPT " + (w.latitude < 0 ? "S " : "N ") + dms(w.latitude, 2) +
                               (w.longitude < 0 ? " W " : " E ") + dms(w.longitude, 3) + " " +
                               std::to_string(w.altitude) + " m\r\n");
        }
        pending_.push_back("@EOF\r\n");
        send_next_waypoint(link);
        break;
    }
    case AircotecMode::Receive:
        break;
    }
    // In waypoint modes, only the first entry has gone out when sent_ is set.
    std::lock_guard lock(mutex_);
    sent_ = true;
}

void AircotecInstrument::on_bytes(Emulator& link, std::span<const uint8_t> bytes) {
    input_.append(bytes.begin(), bytes.end());
    if (config_.mode == AircotecMode::Receive) {
        // Records are cut every 31 bytes without resynchronising, and each is stored even if its
        // marker, checksum or line end is wrong.
        while (input_.size() >= 31) {
            const std::string r = input_.substr(0, 31);
            input_.erase(0, 31);
            Received w;
            auto u = [&](std::size_t i) { return static_cast<uint8_t>(r[i]); };
            w.checksum_ok = r.compare(0, 4, "@@WP") == 0 && xor_of(std::string_view(r).substr(2, 26)) == u(28) &&
                            r.compare(29, 2, "\r\n") == 0;
            w.altitude = u(5) << 8 | u(6);
            w.name = r.substr(7, 11);
            // Sign-extends 24 bits: 0xFFFFFF becomes -1.
            auto s24 = [](uint32_t v) { return (v & 0x800000U) != 0 ? static_cast<int32_t>(v) - 0x1000000 : static_cast<int32_t>(v); };
            w.latitude = s24(static_cast<uint32_t>(u(22) | u(23) << 8 | u(24) << 16));
            w.longitude = s24(static_cast<uint32_t>(u(25) | u(26) << 8 | u(27) << 16));
            std::lock_guard lock(mutex_);
            received_.push_back(w);
        }
        return;
    }
    // Discards input up to and including each "@@OK". Bytes after the last marker stay in input_,
    // so a marker split across calls is still found.
    for (std::size_t at; (at = input_.find("@@OK")) != std::string::npos;) {
        input_.erase(0, at + 4);
        send_next_waypoint(link);
    }
}

namespace {

AircotecConfig config_from_environment(AircotecMode mode, bool top_navigator) {
    AircotecConfig config;
    config.mode = mode;
    config.top_navigator = top_navigator;
    auto number = [](const char* name, int fallback) {
        const char* v = std::getenv(name);
        // An unset or empty variable takes the fallback.
        return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
    };
    config.format = number("ZK_AIRCOTEC_FORMAT", mode == AircotecMode::LogFile && top_navigator ? 1 : 2);
    config.utc_offset = number("ZK_AIRCOTEC_UTC_OFFSET", 0);
    config.bad_checksum_line = number("ZK_AIRCOTEC_BAD_LINE", -1);
    config.stall_before_line = number("ZK_AIRCOTEC_STALL_LINE", -1);
    config.hang_up_after_bytes = number("ZK_AIRCOTEC_HANG_UP_AFTER", -1);
    if (const char* flight = std::getenv("ZK_AIRCOTEC_FLIGHT")) config.fixes = igc_fixes(read_whole_file(flight));
    // Every mode gets these two waypoints; the second has a negative latitude.
    config.waypoints = {{46.2057, 6.1432, 1203, "SALEVE"}, {-33.9189, 18.4233, 0, "TABLE"}};
    return config;
}

}  // namespace

std::unique_ptr<Instrument> make_aircotec_instrument() {
    const char* value = std::getenv("ZK_AIRCOTEC_MODE");
    // An unset mode means xctrainer-mxp; a set value that matches no row, including an empty one,
    // yields nullptr.
    const std::string mode = value != nullptr ? value : "xctrainer-mxp";
    struct Row {
        const char* name;
        AircotecMode mode;
        bool top_navigator;
    };
    const Row rows[] = {
        {"xctrainer-mxp", AircotecMode::Mxp, false},
        {"topnav-mxp", AircotecMode::Mxp, true},
        {"topnav-log", AircotecMode::LogFile, true},
        {"xctrainer-log", AircotecMode::LogFile, false},
        {"xctrainer-waypoints", AircotecMode::BinaryWaypoints, false},
        {"topnav-waypoints", AircotecMode::TextWaypoints, true},
        {"receive", AircotecMode::Receive, false},
    };
    for (const Row& row : rows) {
        if (mode == row.name) {
            return std::make_unique<AircotecInstrument>(config_from_environment(row.mode, row.top_navigator));
        }
    }
    return nullptr;
}

}  // namespace zk::sim
