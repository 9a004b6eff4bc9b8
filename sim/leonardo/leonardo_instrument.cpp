/*
 * Plays a Leonardo Pro that answers checksummed $PDGF sentences from a sparse memory of 4096-byte
 * pages, keyed by kind and page number. The constructor writes every configured flight into kind-2
 * pages as 23-byte records and builds the PDGFFLL answer from their start and end addresses.
 * Kind-1 pages 228 to 231 hold 44-byte waypoint records: store_waypoint and PDGFWMM write them,
 * and waypoints() and PDGFRMM read them. After construction the mutex guards the page map, and the
 * fault settings act only on answers that read kind-2 memory.
 */
#include "sim/leonardo/leonardo_instrument.h"
#include "sim/leonardo/register.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace zk::sim {

namespace {

constexpr uint32_t kEpochOffset = 315100800;
constexpr int kRecord = 23;
constexpr int kWaypointRecord = 44;
constexpr double kPi = 3.14159265358979323846;

// Writes upper-case pairs, two characters per byte, so a 14-byte list entry gives 28 characters.
std::string hex(const uint8_t* data, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", data[i]);
        out += pair;
    }
    return out;
}

void le32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

void le_float(uint8_t* out, float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    le32(out, bits);
}

float read_float(const uint8_t* in) {
    const uint32_t bits = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                          (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(sep, from);
        parts.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

// A line passes only as "$...*hh", where hh is the XOR of the characters between '$' and '*'
// written as two upper-case digits. Lower-case digits fail the string compare.
bool checksum_ok(std::string_view s) {
    const std::size_t star = s.rfind('*');
    if (s.empty() || s[0] != '$' || star == std::string_view::npos || s.size() < star + 3) return false;
    uint8_t sum = 0;
    for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<uint8_t>(s[i]);
    char want[3];
    std::snprintf(want, sizeof want, "%02X", sum);
    return s.substr(star + 1, 2) == std::string_view(want, 2);
}

}  // namespace

LeonardoInstrument::LeonardoInstrument(LeonardoConfig config) : config_(std::move(config)) {
    // Flights one after another; a record never crosses a page.
    int page_no = static_cast<int>(config_.first_address >> 16);
    int offset = static_cast<int>(config_.first_address & 0xFFFF);
    std::string list_data;
    for (const std::vector<DegreeFix>& flight : config_.flights) {
        if (flight.empty()) continue;
        uint32_t start_address = 0;
        uint32_t end_address = 0;
        for (std::size_t i = 0; i < flight.size(); ++i) {
            // 178 records fill 4094 bytes of a page. The 179th would run past 4096, so it opens
            // the next page at offset 0, and the page number wraps after 255.
            if (offset + kRecord > 4096) {
                page_no = (page_no + 1) & 0xFF;
                offset = 0;
            }
            uint8_t* r = page(2, page_no).data() + offset;
            const DegreeFix& f = flight[i];
            // Byte 0 marks a flight's first record. Times are stored little-endian after adding
            // kEpochOffset, positions as radians in little-endian floats, and both altitudes high
            // byte first. Bytes 15 to 20 keep the page's zero fill.
            r[0] = i == 0 ? 1 : 0;
            le32(r + 1, f.time + kEpochOffset);
            le_float(r + 5, static_cast<float>(f.latitude * kPi / 180.0));
            le_float(r + 9, static_cast<float>(f.longitude * kPi / 180.0));
            r[13] = static_cast<uint8_t>(f.pressure_altitude >> 8);
            r[14] = static_cast<uint8_t>(f.pressure_altitude);
            r[21] = static_cast<uint8_t>(f.gnss_altitude >> 8);
            r[22] = static_cast<uint8_t>(f.gnss_altitude);
            const uint32_t address = (static_cast<uint32_t>(page_no) << 16) | static_cast<uint32_t>(offset);
            if (i == 0) start_address = address;
            // The end address is the last byte of the last record. For example, a two-fix flight
            // from 0x050000 has its second record at 0x050017 and ends at 0x050017 + 22 =
            // 0x05002D.
            end_address = address + kRecord - 1;
            offset += kRecord;
        }
        // Each list entry holds the start time, the three-byte start address, the end time and the
        // three-byte end address, with addresses high byte first.
        uint8_t entry[14];
        le32(entry, flight.front().time + kEpochOffset);
        entry[4] = static_cast<uint8_t>(start_address >> 16);
        entry[5] = static_cast<uint8_t>(start_address >> 8);
        entry[6] = static_cast<uint8_t>(start_address);
        le32(entry + 7, flight.back().time + kEpochOffset);
        entry[11] = static_cast<uint8_t>(end_address >> 16);
        entry[12] = static_cast<uint8_t>(end_address >> 8);
        entry[13] = static_cast<uint8_t>(end_address);
        list_data += hex(entry, sizeof entry);
    }
    // Each 14-byte entry is 28 hex characters, so the flight count is the text length over 28.
    // Empty flights were skipped and are not counted.
    flight_list_ = "PDGFFLL," + std::to_string(list_data.size() / 28) + "," + list_data;
    // These waypoint pages start as all 0xFF, which waypoints() reads as empty slots until
    // something is written over them.
    for (const int p : {228, 229, 230, 231}) page(1, p).fill(0xFF);
}

LeonardoInstrument::Page& LeonardoInstrument::page(int kind, int number) {
    // A missing page is created zero-filled, so reading an unknown page gives zeros and adds that
    // page to the map. Callers other than the constructor hold mutex_.
    auto [it, added] = pages_.try_emplace(kind * 256 + number);
    if (added) it->second.fill(0);
    return it->second;
}

void LeonardoInstrument::store_waypoint(bool competition, int slot, const LeonardoWaypoint& w) {
    std::lock_guard lock(mutex_);
    // 93 records of 44 bytes fit in a page (4092 bytes). Competition slots use pages 228 and 229
    // and user slots use 230 and 231, so competition slot 100 lands on page 229 at offset 7 × 44 =
    // 308.
    uint8_t* r = page(1, (competition ? 228 : 230) + slot / 93).data() + (slot % 93) * kWaypointRecord;
    std::memset(r, 0, kWaypointRecord);
    // The id and name are cut or space-padded to 6 and 16 bytes. The altitude goes little-endian,
    // and byte 16 is 1 for an airfield and 3 otherwise.
    std::string id = w.id.substr(0, 6);
    id.resize(6, ' ');
    std::memcpy(r, id.data(), 6);
    le_float(r + 6, static_cast<float>(w.latitude * kPi / 180.0));
    le_float(r + 10, static_cast<float>(w.longitude * kPi / 180.0));
    r[14] = static_cast<uint8_t>(w.altitude);
    r[15] = static_cast<uint8_t>(w.altitude >> 8);
    r[16] = w.airfield ? 1 : 3;
    std::string name = w.name.substr(0, 16);
    name.resize(16, ' ');
    std::memcpy(r + 17, name.data(), 16);
}

std::vector<LeonardoWaypoint> LeonardoInstrument::waypoints(bool competition) const {
    std::lock_guard lock(mutex_);
    std::vector<LeonardoWaypoint> out;
    for (int slot = 0; slot < 186; ++slot) {
        const auto it = pages_.find(256 + (competition ? 228 : 230) + slot / 93);
        if (it == pages_.end()) continue;
        const uint8_t* r = it->second.data() + (slot % 93) * kWaypointRecord;
        // A first byte of 0xFF marks an empty slot. The returned id and name keep their padding
        // spaces.
        if (r[0] == 0xFF) continue;
        LeonardoWaypoint w;
        w.id.assign(reinterpret_cast<const char*>(r), 6);
        w.name.assign(reinterpret_cast<const char*>(r) + 17, 16);
        w.latitude = read_float(r + 6) * 180.0 / kPi;
        w.longitude = read_float(r + 10) * 180.0 / kPi;
        // The two bytes are read as a signed 16-bit value, so altitudes below zero come back
        // negative.
        w.altitude = static_cast<int16_t>(r[14] | (r[15] << 8));
        w.airfield = r[16] == 1;
        out.push_back(w);
    }
    return out;
}

int LeonardoInstrument::memory_writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void LeonardoInstrument::on_line(Emulator& link, std::string_view line) {
    std::string text(line);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (config_.silent || !checksum_ok(text)) return;
    // split always gives at least one field, so f[0] exists. The fields come from the text between
    // '$' and the last '*'.
    const std::vector<std::string> f = split(std::string_view(text).substr(1, text.rfind('*') - 1), ',');
    if (f[0] == "PDGFVID") {
        link.send_nmea("PDGFVID,Leonardo Pro XC,3.21,004711,Test Pilot");
    } else if (f[0] == "PDGFFLL") {
        link.send_nmea(flight_list_);
    } else if (f[0] == "PDGFRMM" && f.size() == 5) {
        const int kind = std::atoi(f[1].c_str());
        const int page_no = std::atoi(f[2].c_str());
        const int offset = std::atoi(f[3].c_str());
        const int length = std::atoi(f[4].c_str());
        // Reads are limited to 100 bytes inside one page, and any other request gets no answer.
        if (offset < 0 || length < 0 || offset + length > 4096 || length > 100) return;
        std::string data;
        {
            std::lock_guard lock(mutex_);
            data = hex(page(kind, page_no).data() + offset, static_cast<std::size_t>(length));
        }
        if (kind == 2) {
            // Flight-memory faults work as follows: the first kind-2 answer arms the hang-up,
            // which counts bytes from there. The stall comes before the fifth answer, and the
            // named page loses its last hex digit. A bad checksum goes on every kind-2 answer.
            if (flight_answers_++ == 0 && config_.hang_up_after_bytes >= 0) {
                link.hang_up_after(static_cast<std::size_t>(config_.hang_up_after_bytes));
            }
            if (flight_answers_ == 5 && config_.stall_ms > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(config_.stall_ms));
            }
            if (page_no == config_.corrupt_page && !data.empty()) data.pop_back();
            if (config_.bad_checksum) link.corrupt_next_checksum();
        }
        link.send_nmea("PDGFRMM," + data);
    } else if (f[0] == "PDGFWMM" && f.size() == 6 && std::atoi(f[1].c_str()) == 1) {
        const int page_no = std::atoi(f[2].c_str());
        const int offset = std::atoi(f[3].c_str());
        const int length = std::atoi(f[4].c_str());
        const std::string& data = f[5];
        if (offset < 0 || length < 0 || offset + length > 4096 || data.size() != static_cast<std::size_t>(length) * 2) return;
        {
            std::lock_guard lock(mutex_);
            Page& p = page(1, page_no);
            for (int i = 0; i < length; ++i) {
                p[static_cast<std::size_t>(offset + i)] =
                    static_cast<uint8_t>(std::strtol(data.substr(static_cast<std::size_t>(i) * 2, 2).c_str(), nullptr, 16));
            }
            ++writes_;
        }
        // The acknowledgement is a fixed sentence sent as it stands, not built by send_nmea.
        link.send("$PDGFWMM*42\r\n");
    }
}

std::unique_ptr<Instrument> make_leonardo_instrument() {
    LeonardoConfig config;
    const char* files = std::getenv("ZK_LEONARDO_FLIGHTS");
    std::istringstream paths(files != nullptr ? files : "");
    std::string path;
    while (std::getline(paths, path, ':')) {
        if (path.empty()) continue;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        config.flights.push_back(igc_degree_fixes(text.str()));
    }
    // A fault value other than "checksum" or "stall" sets neither fault.
    const std::string fault = std::getenv("ZK_LEONARDO_FAULT") != nullptr ? std::getenv("ZK_LEONARDO_FAULT") : "";
    config.bad_checksum = fault == "checksum";
    if (fault == "stall") config.stall_ms = 3000;
    // The number is compared with the page number in each kind-2 read request.
    if (const char* n = std::getenv("ZK_LEONARDO_CORRUPT_PAGE"); n != nullptr && *n != '\0') config.corrupt_page = std::atoi(n);
    if (const char* n = std::getenv("ZK_LEONARDO_HANG_UP_AFTER"); n != nullptr && *n != '\0') {
        config.hang_up_after_bytes = std::atol(n);
    }
    return std::make_unique<LeonardoInstrument>(std::move(config));
}

}  // namespace zk::sim
