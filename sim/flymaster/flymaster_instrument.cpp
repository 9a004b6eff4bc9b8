/*
 * Emulates the instrument's side of the line: on_bytes splits the program's input into '$'
 * sentences, which on_sentence answers, and single control bytes 0xB1 to 0xB3, which step through
 * a flight already turned into blocks. A download request builds every block of the chosen flight
 * at once with flymaster_flight_blocks and sends the first. send_block then sends the next block
 * on 0xB1, repeats it on 0xB2 and drops the rest on 0xB3, arming the configured faults on the
 * Emulator. Recorded requests and uploaded waypoints are shared with other threads through mutex_.
 * make_flymaster_instrument fills the configuration from environment variables.
 */
#include "sim/flymaster/flymaster_instrument.h"
#include "sim/flymaster/register.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/geodesy/time_base.h"
#include "core/model/system_time.h"

namespace zk::sim {

namespace {

// Subtracted from each fix time in the key blocks; the delta records carry only time differences.
constexpr uint32_t kEpoch2000 = 315619200;

// Low byte first; only the low 16 bits are kept, so 0x1234 gives 0x34 then 0x12.
void put16(std::string& out, int32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Overwrites in place up to width characters; positions not written keep their zero bytes, and at
// + width must lie within data.
void put_text(std::string& data, std::size_t at, std::string_view text, std::size_t width) {
    for (std::size_t i = 0; i < width && i < text.size(); ++i) data[at + i] = text[i];
}

// The length goes in one byte, so data must not exceed 255 bytes. The checksum is the length XORed
// with every data byte: for data 01 02 the length is 2 and the checksum 2^1^2 = 1.
std::string frame(uint8_t id, const std::string& data) {
    std::string block;
    block += static_cast<char>(id);
    block += static_cast<char>(id);
    block += static_cast<char>(data.size());
    block += data;
    uint8_t sum = static_cast<uint8_t>(data.size());
    for (const char c : data) sum ^= static_cast<uint8_t>(c);
    block += static_cast<char>(sum);
    return block;
}

bool fits8(int64_t v) { return v >= -128 && v <= 127; }

// The data is 17 bytes: a zero byte, latitude, negated longitude, GPS altitude, pressure and the
// time offset, each low byte first.
std::string key_block(const IgcFix& f) {
    std::string d(1, '\0');
    put32(d, static_cast<uint32_t>(f.latitude));
    put32(d, static_cast<uint32_t>(-f.longitude));  // west positive
    put16(d, f.gps_altitude);
    put16(d, flymaster_pressure(f.pressure_altitude));
    put32(d, f.time - kEpoch2000);
    return frame(0xA1, d);
}

std::string two(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", v);
    return text;
}

// Gives the count, the index from 0, the start as dd.mm.yy and hh:mm:ss, and the duration as
// h:mm:ss; 3725 s shows as 1:02:05. An empty flight lists start 0 with duration 0.
std::string list_line(std::size_t count, std::size_t number, const std::vector<IgcFix>& fixes) {
    const uint32_t start = fixes.empty() ? 0 : fixes.front().time;
    const uint32_t duration = fixes.empty() ? 0 : fixes.back().time - start;
    const SystemTime t = date_from_timestamp(start);
    char text[96];
    std::snprintf(text, sizeof text, "PFMLST,%zu,%zu,%02d.%02d.%02d,%02d:%02d:%02d,%u:%02u:%02u", count, number,
                  t.day, t.month, t.year % 100, t.hour, t.minute, t.second, duration / 3600, duration / 60 % 60,
                  duration % 60);
    return text;
}

// yymmddhhmmss of the flight's start, which on_sentence compares with the second field of a
// download request.
std::string request_time(uint32_t start) {
    const SystemTime t = date_from_timestamp(start);
    return two(t.year % 100) + two(t.month) + two(t.day) + two(t.hour) + two(t.minute) + two(t.second);
}

// The body between '$' and '*'. The checksum is not insisted on: the flight
// list request has always come with one that also covers the '$'.
bool sentence_body(std::string_view sentence, std::string_view& body) {
    // At least two characters must follow the last '*'; the body starts after the first character,
    // which on_bytes ensures is '$'.
    const std::size_t star = sentence.rfind('*');
    if (star == std::string_view::npos || sentence.size() < star + 3) return false;
    body = sentence.substr(1, star - 1);
    return true;
}

// DDMM.mmm (or DDDMM.mmm) and the hemisphere to thousandths of a minute.
int32_t milliminutes(std::string_view text, std::string_view hemisphere) {
    // "4730.500" and "N" give 47 degrees and 30.5 minutes: 30500 + 47 * 60000 = 2850500. Text that
    // atof cannot read counts as 0.
    const double v = std::atof(std::string(text).c_str());
    const int degrees = static_cast<int>(v / 100);
    const int32_t mm = static_cast<int32_t>(std::lround((v - degrees * 100) * 1000)) + degrees * 60000;
    return hemisphere == "S" || hemisphere == "W" ? -mm : mm;
}

std::string rtrim(std::string_view text) {
    // An all-blank name becomes empty.
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string normalised(std::string_view name) {
    // Lower case is raised and anything but letters and digits turns blank, keeping the length;
    // "Ab-1" becomes "AB 1".
    std::string out(name);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = ' ';
    }
    return out;
}

}  // namespace

int32_t flymaster_pressure(int32_t altitude) {
    // Altitude 0 gives 1013.25 hPa, which lround makes 10133 tenths, as halves round away from
    // zero.
    const double hpa = 1013.25 * std::pow(1.0 - altitude / 44307.69, 1.0 / 0.190284);
    return static_cast<int32_t>(std::lround(hpa * 10.0));
}

std::vector<std::string> flymaster_flight_blocks(const FlymasterConfig& config, const std::vector<IgcFix>& fixes) {
    std::vector<std::string> blocks;
    // 63 bytes of info: firmware major and minor in bytes 0 and 1, the serial number low byte
    // first in bytes 4 to 7, and text fields at 8, 16 and 46, the last 7 wide for "B1NAV" and 14
    // otherwise.
    std::string info(63, '\0');
    info[0] = static_cast<char>(config.firmware_major);
    info[1] = static_cast<char>(config.firmware_minor);
    for (int i = 0; i < 4; ++i) info[4 + i] = static_cast<char>((config.serial_number >> (8 * i)) & 0xFF);
    put_text(info, 8, "42", 7);
    put_text(info, 16, "Emu Pilot", 14);
    put_text(info, 46, "Emu Glider", config.product == "B1NAV" ? 7 : 14);
    blocks.push_back(frame(0xA0, info));

    std::string deltas;
    // Pending delta records are closed into one 0xA2 block before each key block and at the end,
    // so the blocks keep the order of the fixes.
    auto flush = [&] {
        if (!deltas.empty()) blocks.push_back(frame(0xA2, deltas));
        deltas.clear();
    };
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const IgcFix& f = fixes[i];
        // A fix after the first becomes a 6-byte record of differences when latitude, longitude,
        // altitude and pressure each fit a signed byte and the time step fits 0 to 255; otherwise
        // it is sent as a key block.
        if (i > 0) {
            const IgcFix& p = fixes[i - 1];
            const int64_t dlat = f.latitude - p.latitude;
            // Negated as in key_block, so the differences follow the longitude as sent.
            const int64_t dlon = -(static_cast<int64_t>(f.longitude) - p.longitude);
            const int64_t dalt = f.gps_altitude - p.gps_altitude;
            const int64_t dp = flymaster_pressure(f.pressure_altitude) - flymaster_pressure(p.pressure_altitude);
            const int64_t dt = static_cast<int64_t>(f.time) - p.time;
            if (fits8(dlat) && fits8(dlon) && fits8(dalt) && fits8(dp) && dt >= 0 && dt <= 255) {
                deltas += '\0';
                deltas += static_cast<char>(dlat);
                deltas += static_cast<char>(dlon);
                deltas += static_cast<char>(dalt);
                deltas += static_cast<char>(dp);
                deltas += static_cast<char>(dt);
                // 42 records of 6 bytes make 252, the most that stay within a one-byte length.
                if (deltas.size() == 252) flush();
                continue;
            }
        }
        flush();
        // With no_key_block the first fix is not sent at all, while the next fix's differences are
        // still taken from it.
        if (i == 0 && config.no_key_block) continue;
        blocks.push_back(key_block(f));
    }
    flush();
    // The end block is just its id twice, with no length, data or checksum.
    blocks.emplace_back("\xA3\xA3");
    return blocks;
}

FlymasterInstrument::FlymasterInstrument(FlymasterConfig config) : config_(std::move(config)) {}

std::vector<FlymasterWaypoint> FlymasterInstrument::waypoints() const {
    // A copy is taken under the lock because on_sentence appends uploads on the emulator thread.
    std::lock_guard lock(mutex_);
    return config_.waypoints;
}

std::vector<std::string> FlymasterInstrument::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FlymasterInstrument::record(std::string text) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(text));
}

void FlymasterInstrument::on_bytes(Emulator& link, std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) {
        // Control bytes count only between sentences, when line_ is empty. The first block is
        // already out after the request, so the first 0xB1 sends block 1. Without a flight in
        // progress the byte is only recorded.
        if (b >= 0xB1 && b <= 0xB3 && line_.empty()) {
            record(b == 0xB1 ? "B1" : (b == 0xB2 ? "B2" : "B3"));
            if (b == 0xB3) {
                blocks_.clear();  // cancelled
            } else if (!blocks_.empty()) {
                if (b == 0xB1) ++next_block_;  // 0xB2 sends the same block again
                send_block(link);
            }
            continue;
        }
        // A '$' restarts the line, dropping anything gathered before it; a finished line is
        // handled only if it starts with '$'.
        if (b == '$') line_.clear();
        line_ += static_cast<char>(b);
        if (b == '\n') {
            std::string sentence = std::move(line_);
            line_.clear();
            while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r')) sentence.pop_back();
            if (!sentence.empty() && sentence[0] == '$') on_sentence(link, sentence);
        }
    }
}

void FlymasterInstrument::send_block(Emulator& link) {
    // Once past the last block the flight is over, and later control bytes find nothing to send.
    if (next_block_ >= blocks_.size()) {
        blocks_.clear();
        return;
    }
    std::string block = blocks_[next_block_];
    const int index = static_cast<int>(next_block_);
    // The fault flips bits of the block's last byte, which for a data block is its checksum.
    if (index == config_.bad_checksum_block) block.back() = static_cast<char>(block.back() ^ 0x5A);
    if (index == config_.stall_before_block) link.stall_next(config_.stall_ms);
    // Faults are armed before link.send so that they apply to this very block. With a budget of
    // 100, 90 bytes sent and a 20-byte block, the line is told to drop after 10 more bytes, in the
    // middle of this block.
    const long budget = config_.hang_up_after_bytes;
    if (budget >= 0 && flight_bytes_ + static_cast<long>(block.size()) >= budget) {
        link.hang_up_after(static_cast<std::size_t>(budget - flight_bytes_));
    }
    flight_bytes_ += static_cast<long>(block.size());
    link.send(block);
    // Clearing after the last block means a 0xB1 or 0xB2 after the end block sends nothing.
    if (next_block_ + 1 == blocks_.size()) blocks_.clear();  // the end block needs no answer
}

void FlymasterInstrument::on_sentence(Emulator& link, std::string_view sentence) {
    std::string_view body;
    // A silent instrument neither answers nor records; a sentence without a usable '*' is dropped
    // unrecorded too.
    if (config_.silent || !sentence_body(sentence, body)) return;
    record(std::string(body));
    const std::vector<std::string_view> f = split_text(body, ',');
    const std::string_view name = f[0];
    if (name == "PBRSNP") {
        link.send_nmea("PBRSNP," + config_.product + ",Emu Pilot," + config_.serial + "," + config_.version);
    } else if (name == "PFMDNL" && f.size() >= 2 && f[1] == "LST") {
        // One list line per flight, indexed from 0 in configuration order, each carrying the
        // count.
        for (std::size_t i = 0; i < config_.flights.size(); ++i) {
            link.send_nmea(list_line(config_.flights.size(), i, config_.flights[i]));
        }
    } else if (name == "PFMDNL" && f.size() >= 2) {
        // The first flight whose start matches the requested time is sent; no match gets no
        // answer.
        for (const std::vector<IgcFix>& fixes : config_.flights) {
            if (fixes.empty() || request_time(fixes.front().time) != f[1]) continue;
            blocks_ = flymaster_flight_blocks(config_, fixes);
            next_block_ = 0;
            flight_bytes_ = 0;
            send_block(link);
            break;
        }
    } else if (name == "PFMWPL") {
        // waypoints() returns a copy, so the lock is not held while answering. Coordinates go out
        // as degrees with seven decimals and a hemisphere letter: 2850500 becomes 47.5083333,N.
        for (const FlymasterWaypoint& w : waypoints()) {
            char text[160];
            std::snprintf(text, sizeof text, "PFMWPL,%.7f,%c,%.7f,%c,%d,%s,%d", std::abs(w.latitude) / 60000.0,
                          w.latitude < 0 ? 'S' : 'N', std::abs(w.longitude) / 60000.0, w.longitude < 0 ? 'W' : 'E',
                          w.altitude, w.name.c_str(), w.type);
            link.send_nmea(text);
        }
    } else if (name == "PFMWPR" && f.size() >= 8) {
        FlymasterWaypoint w;
        w.latitude = milliminutes(f[1], f[2]);
        w.longitude = milliminutes(f[3], f[4]);
        w.name = rtrim(f[6]);
        w.altitude = std::atoi(std::string(f[7]).c_str());
        w.type = f.size() >= 9 && f[8] == "1" ? 1 : 0;
        {
            // The waypoint is stored even when the upload is answered with NAK.
            std::lock_guard lock(mutex_);
            config_.waypoints.push_back(w);
        }
        // Version "1.14" echoes the name as sent; other versions answer ACK or NAK with the name
        // normalised.
        if (config_.version == "1.14") {
            link.send_nmea("PFMWPR," + std::string(f[6]));
        } else {
            link.send_nmea(std::string(config_.refuse_waypoints ? "PFMWPR,NAK," : "PFMWPR,ACK,") + normalised(f[6]));
        }
    }
}

namespace {

int env_number(const char* name, int fallback) {
    const char* value = std::getenv(name);
    // An unset or empty variable gives the fallback; text that atoi cannot read gives 0.
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

std::string env_text(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // Unlike env_number, an empty value is kept rather than replaced by the fallback.
    return value != nullptr ? value : fallback;
}

}  // namespace

std::unique_ptr<Instrument> make_flymaster_instrument() {
    FlymasterConfig config;
    config.product = env_text("ZK_FLYMASTER_PRODUCT", "F1");
    config.version = env_text("ZK_FLYMASTER_VERSION", "1.20");
    config.bad_checksum_block = env_number("ZK_FLYMASTER_BAD_BLOCK", -1);
    config.stall_before_block = env_number("ZK_FLYMASTER_STALL_BLOCK", -1);
    config.stall_ms = env_number("ZK_FLYMASTER_STALL_MS", 4000);
    config.hang_up_after_bytes = env_number("ZK_FLYMASTER_HANG_UP_AFTER", -1);
    config.no_key_block = env_number("ZK_FLYMASTER_NO_KEY_BLOCK", 0) != 0;
    const std::string files = env_text("ZK_FLYMASTER_FLIGHTS", "");
    // Each non-empty ':'-separated path is read whole and parsed by igc_fixes; empty pieces, as in
    // "a::b", are skipped.
    for (const std::string_view path : split_text(files, ':')) {
        if (!path.empty()) config.flights.push_back(igc_fixes(read_whole_file(std::string(path))));
    }
    return std::make_unique<FlymasterInstrument>(std::move(config));
}

}  // namespace zk::sim
