/*
 * Plays a Flytec-style instrument that answers NMEA-style requests line by line. on_line strips
 * XON/XOFF, checks the '$...*hh' checksum, records the body and dispatches on the sentence name to
 * replies sent through the Emulator. Flights are IGC texts whose track-list date, start and
 * duration are derived once by make_flytec_flight. send_flight streams them in line-aligned pieces
 * with the configured corruption, stall, hang-up and flow-control bytes. Waypoint and CTR uploads
 * change config_, which the test getters read back as copies under mutex_.
 */
#include "sim/flytec/flytec_instrument.h"
#include "sim/flytec/register.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace zk::sim {

namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;

// True when n characters starting at at exist and are all ASCII digits; a string that is too short
// fails instead of being read past its end.
bool digits_at(std::string_view s, std::size_t at, std::size_t n) {
    if (s.size() < at + n) return false;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

// Reads n digits as a decimal number with no checks, so callers test digits_at first; e.g. "0930"
// at 0 with n 2 gives 9.
int number_at(std::string_view s, std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// Formats seconds as hh:mm:ss with the hours taken modulo 24, so 90061 seconds gives "01:01:01"
// and a duration of a day or more wraps.
std::string hms(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", (seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60);
    return text;
}

// Splits on every sep and keeps empty parts, so the result always has at least one element: "a,,b"
// gives three parts and "" gives one empty part. The views point into text, which must outlive
// them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return parts;
}

// Accepts only a sentence that starts with '$' and has two characters after its last '*'. The XOR
// of all bytes between them must match those two characters as uppercase hex, so a lowercase
// checksum is rejected.
bool checksum_ok(std::string_view sentence) {
    const std::size_t star = sentence.rfind('*');
    if (sentence.empty() || sentence[0] != '$' || star == std::string_view::npos || sentence.size() < star + 3) {
        return false;
    }
    uint8_t sum = 0;
    for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<uint8_t>(sentence[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return sentence.substr(star + 1, 2) == std::string_view(hex, 2);
}

// Drops trailing spaces only; an all-blank or empty text becomes empty.
std::string rtrim(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace

// Takes the first HFDTE header as dd.mm.yy, and takes the times of B records for start and
// duration. A B time at least an hour earlier than the previous one counts as past midnight:
// previous 23:53:20 (86000) and next 00:01:40 (100) give 86000 >= 3700, so a day is added and last
// becomes 86500. Without B records, start and duration are 00:00:00; without a valid date header,
// list_date stays empty.
FlytecFlight make_flytec_flight(std::string igc) {
    FlytecFlight flight;
    int first = -1;
    int last = -1;
    int days = 0;
    std::istringstream lines(igc);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("HFDTE", 0) == 0 && flight.list_date.empty()) {
            // Ten skips "HFDTEDATE:" and five skips "HFDTE"; all six digits after it must be
            // present.
            const std::size_t at = line.rfind("HFDTEDATE:", 0) == 0 ? 10 : 5;
            if (digits_at(line, at, 6)) {
                flight.list_date = line.substr(at, 2) + "." + line.substr(at + 2, 2) + "." + line.substr(at + 4, 2);
            }
        } else if (line.size() >= 7 && line[0] == 'B' && digits_at(line, 1, 6)) {
            const int t = number_at(line, 1, 2) * 3600 + number_at(line, 3, 2) * 60 + number_at(line, 5, 2);
            if (first < 0) first = t;
            if (last >= 0 && last % 86400 >= t + 3600) ++days;
            last = t + days * 86400;
        }
    }
    flight.list_start = hms(first < 0 ? 0 : first);
    flight.list_duration = hms(first < 0 ? 0 : last - first);
    flight.igc = std::move(igc);
    return flight;
}

FlytecInstrument::FlytecInstrument(FlytecConfig config) : config_(std::move(config)) {}

std::vector<FlytecWaypointRecord> FlytecInstrument::waypoints() const {
    std::lock_guard lock(mutex_);
    return config_.waypoints;
}

std::vector<std::string> FlytecInstrument::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Anything before the first '$' is ignored. A silent instrument, or a sentence with a bad
// checksum, gets no answer and is not recorded. Only sentences that pass go into requests_, as
// their body without '$' and checksum. Unknown names are recorded but not answered.
void FlytecInstrument::on_line(Emulator& link, std::string_view line) {
    // Requests start with XON; flow control bytes are never part of a sentence.
    std::string text;
    for (const char c : line) {
        if (c != static_cast<char>(kXon) && c != static_cast<char>(kXoff)) text += c;
    }
    const std::size_t dollar = text.find('$');
    if (dollar == std::string::npos || config_.silent) return;
    const std::string_view sentence = std::string_view(text).substr(dollar);
    if (!checksum_ok(sentence)) return;
    const std::string_view body = sentence.substr(1, sentence.rfind('*') - 1);
    const auto fields = split(body, ',');
    // split always returns at least one part, so fields[0] exists even for an empty body.
    const std::string_view name = fields[0];
    {
        std::lock_guard lock(mutex_);
        requests_.emplace_back(body);
    }

    if (name == "PBRSNP") {
        link.send_nmea("PBRSNP," + config_.product + "," + config_.pilot + "," + config_.serial + "," +
                       config_.version);
    } else if (name == "PBRTL") {
        const std::size_t count = config_.flights.size();
        for (std::size_t i = 0; i < count; ++i) {
            const FlytecFlight& f = config_.flights[i];
            char number[32];
            // Every list line carries the total count and its own index, e.g. "PBRTL,2,0,..." for
            // the first of two flights.
            std::snprintf(number, sizeof number, "%zu,%zu,", count, i);
            link.send_nmea("PBRTL," + std::string(number) + f.list_date + "," + f.list_start + "," + f.list_duration);
        }
    } else if (name == "PBRTR" && fields.size() >= 2) {
        // atoi gives 0 for a non-numeric index, so such a request fetches flight 0; indexes
        // outside the list get no answer.
        const int n = std::atoi(std::string(fields[1]).c_str());
        if (n >= 0 && static_cast<std::size_t>(n) < config_.flights.size()) send_flight(link, config_.flights[n]);
    } else if (name == "PBRIGC") {
        if (!config_.flights.empty()) send_flight(link, config_.flights.front());
    } else if (name == "PBRWPS") {
        // Iterates a copy taken under mutex_, so waypoints stored meanwhile do not disturb the
        // loop.
        for (const FlytecWaypointRecord& w : waypoints()) {
            char alt[16];
            std::snprintf(alt, sizeof alt, "%d", w.altitude);
            link.send_nmea("PBRWPS," + w.latitude + "," + w.north_south + "," + w.longitude + "," + w.east_west +
                           "," + w.identifier + "," + w.name + "," + alt);
        }
    } else if (name == "PBRWPR") {
        store_waypoint(body);
    } else if (name == "PBRCTRW") {
        take_ctr_sentence(link, fields);
    } else if (name == "PBRCTR") {
        report_ctrs(link);
    }
}

std::vector<std::vector<std::string>> FlytecInstrument::ctrs() const {
    std::lock_guard lock(mutex_);
    return config_.ctrs;
}

// Fields 1 and 2 must be a three-digit count and index, and the remaining fields are rejoined with
// commas as stored. Index 0 starts a new CTR, and any index other than the next expected one is
// ignored. When index + 1 equals count the CTR is complete: count 003 takes indexes 000, 001 and
// 002, and only then is it stored and acknowledged.
void FlytecInstrument::take_ctr_sentence(Emulator& link, const std::vector<std::string_view>& fields) {
    if (fields.size() < 4 || !digits_at(fields[1], 0, 3) || !digits_at(fields[2], 0, 3)) return;
    const int count = number_at(fields[1], 0, 3);
    const int number = number_at(fields[2], 0, 3);
    std::string rest;
    for (std::size_t i = 3; i < fields.size(); ++i) {
        if (i > 3) rest += ',';
        rest += fields[i];
    }
    if (number == 0) pending_ctr_.clear();
    if (static_cast<int>(pending_ctr_.size()) != number) return;  // out of order: dropped
    pending_ctr_.push_back(std::move(rest));
    if (number + 1 != count) return;

    // The CTR is kept only when the configured acknowledge status is '1'; other statuses discard
    // it but still answer.
    if (config_.ctr_ack_status == '1') {
        // A CTR with the name of a stored one replaces it, as the instrument keys them by name.
        std::lock_guard lock(mutex_);
        // The key is the first sentence up to its last comma with trailing blanks dropped, so
        // names padded differently still match.
        const std::string key = rtrim(pending_ctr_[0].substr(0, pending_ctr_[0].rfind(',')));
        std::erase_if(config_.ctrs, [&](const std::vector<std::string>& c) {
            return rtrim(c[0].substr(0, c[0].rfind(','))) == key;
        });
        config_.ctrs.push_back(std::move(pending_ctr_));
    }
    // Cleared in every case, so the next upload must start again at index 000.
    pending_ctr_.clear();
    // Fault order: no acknowledge at all, or the line set to drop at once, or a broken checksum on
    // the acknowledge, and then PBRANS with the configured status.
    if (config_.ctr_ack_missing) return;
    if (config_.ctr_hang_up_at_ack) link.hang_up_after(0);
    if (config_.ctr_ack_bad_checksum) link.corrupt_next_checksum();
    link.send_nmea(std::string("PBRANS,") + config_.ctr_ack_status);
}

// Sends each stored CTR as numbered sentences, e.g. "PBRCTR,002,000," then "PBRCTR,002,001," for a
// CTR of two sentences. It ends with PBRANS,1 even when nothing is stored, and it works on a copy
// from ctrs().
void FlytecInstrument::report_ctrs(Emulator& link) {
    for (const std::vector<std::string>& ctr : ctrs()) {
        const int count = static_cast<int>(ctr.size());
        for (int i = 0; i < count; ++i) {
            std::string fields = ctr[static_cast<std::size_t>(i)];
            if (i == 0) {
                // The name as stored: trailing blanks dropped.
                const std::size_t comma = fields.rfind(',');
                fields = rtrim(fields.substr(0, comma)) + fields.substr(comma);
            } else if (i == 1) {
                // The second sentence goes out with its trailing blanks dropped.
                fields = rtrim(fields);
            }
            char numbers[32];
            std::snprintf(numbers, sizeof numbers, "PBRCTR,%03d,%03d,", count, i);
            link.send_nmea(numbers + fields);
        }
    }
    link.send_nmea("PBRANS,1");
}

// Field 0 is the sentence name. A body needs at least eight fields and one-character hemisphere
// fields, or nothing is stored. A non-numeric altitude becomes 0 through atoi. Records are
// appended, so the same waypoint sent twice is stored twice.
void FlytecInstrument::store_waypoint(std::string_view body) {
    const auto f = split(body, ',');
    if (f.size() < 8 || f[2].size() != 1 || f[4].size() != 1) return;
    FlytecWaypointRecord w;
    w.latitude = std::string(f[1]);
    w.north_south = f[2][0];
    w.longitude = std::string(f[3]);
    w.east_west = f[4][0];
    w.identifier = std::string(f[5]);
    w.name = rtrim(f[6]);
    w.altitude = std::atoi(std::string(f[7]).c_str());
    std::lock_guard lock(mutex_);
    config_.waypoints.push_back(std::move(w));
}

// Lines keep their own line endings, and a last line without '\n' is sent as it is. Lines are
// counted from 0 for the corrupt and stall settings. They gather in out, which is flushed at 4096
// bytes or more, and before a stall so that the pause follows data already sent.
void FlytecInstrument::send_flight(Emulator& link, const FlytecFlight& flight) {
    // Sent in pieces of whole lines so that stalls, hang-ups and flow control
    // bytes fall between lines.
    const std::string_view text = flight.igc;
    // A negative budget means no hang-up. sent counts the bytes already given to link.send,
    // flow-control bytes included.
    const long budget = config_.hang_up_after_bytes;
    long sent = 0;
    std::string out;
    auto flush = [&] {
        if (out.empty()) return;
        link.send(out);
        sent += static_cast<long>(out.size());
        out.clear();
    };
    int line_no = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string line(text.substr(from, end - from));
        from = end;

        // Only the first digit of the line becomes 'x'; a line without digits passes unchanged.
        if (line_no == config_.corrupt_line) {
            for (char& c : line) {
                if (c >= '0' && c <= '9') {
                    c = 'x';
                    break;
                }
            }
        }
        if (line_no == config_.stall_before_line) {
            flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(config_.stall_ms));
        }
        // Reaching the budget exactly also ends the flight. Example: budget 100, 60 bytes sent, 30
        // in out and a next line of 20 bytes: 110 >= 100, so 10 bytes of the line are appended.
        // The link is told to drop after the 40 bytes now in out, these are flushed and the flight
        // stops.
        if (budget >= 0 && sent + static_cast<long>(out.size() + line.size()) >= budget) {
            out.append(line, 0, static_cast<std::size_t>(std::max(0L, budget - sent - static_cast<long>(out.size()))));
            link.hang_up_after(out.size());
            flush();
            return;
        }
        out += line;
        if (config_.flow_control_bytes && line_no % 97 == 96) {
            out += static_cast<char>(kXoff);
            out += static_cast<char>(kXon);
        }
        ++line_no;
        if (out.size() >= 4096) flush();
    }
    flush();
}

namespace {

// Falls back only when the variable is unset; a set but empty variable yields an empty string.
std::string env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

// Unset or empty variables give the fallback; other text goes through atoi, so a non-number gives
// 0.
int env_number(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

}  // namespace

// Builds the configuration from ZK_FLYTEC_* variables and reads each flight file whole, as binary,
// in the order listed.
std::unique_ptr<Instrument> make_flytec_instrument() {
    FlytecConfig config;
    config.product = env("ZK_FLYTEC_PRODUCT", "COMPEO+");
    config.pilot = env("ZK_FLYTEC_PILOT", "Test Pilot");
    config.serial = env("ZK_FLYTEC_SERIAL", "01234");
    config.version = env("ZK_FLYTEC_VERSION", "2.30");
    config.corrupt_line = env_number("ZK_FLYTEC_CORRUPT_LINE", -1);
    config.stall_before_line = env_number("ZK_FLYTEC_STALL_LINE", -1);
    config.stall_ms = env_number("ZK_FLYTEC_STALL_MS", 2500);
    config.hang_up_after_bytes = env_number("ZK_FLYTEC_HANG_UP_AFTER", -1);
    // CTR acknowledge faults: a status digit, or "missing", "checksum", "hangup".
    const std::string ctr_fault = env("ZK_FLYTEC_CTR_ACK", "1");
    // A one-character value becomes the acknowledge status, and the words set one fault flag and
    // leave the status at '1'. Any other value changes nothing.
    config.ctr_ack_missing = ctr_fault == "missing";
    config.ctr_ack_bad_checksum = ctr_fault == "checksum";
    config.ctr_hang_up_at_ack = ctr_fault == "hangup";
    if (ctr_fault.size() == 1) config.ctr_ack_status = ctr_fault[0];
    const std::string flight_files = env("ZK_FLYTEC_FLIGHTS", "");
    // Empty entries, as from "a::b" or an unset variable, are skipped. A file that cannot be
    // opened gives an empty text, and so a flight with an empty date and zero times.
    for (const std::string_view path : split(flight_files, ':')) {
        if (path.empty()) continue;
        std::ifstream in{std::string(path), std::ios::binary};
        std::ostringstream text;
        text << in.rdbuf();
        config.flights.push_back(make_flytec_flight(text.str()));
    }
    return std::make_unique<FlytecInstrument>(std::move(config));
}

}  // namespace zk::sim
