/*
 * Builds the memory image a Graviter instrument would hold and serves it over the line.
 * build_graviter_memory cuts each flight into blocks of at most records_per_block fixes and writes
 * them one after another into a ring of addresses, through BitWriter, which packs bit fields via
 * Ring. Each block starts with a three-byte pointer that is patched, once the block is written, to
 * the address where the next block begins. A pointer at kFirstPointer leads to the first block,
 * and an all-ones pointer ends the chain. The instrument builds the image once, at construction,
 * and answers 'V' with an identity line and 'y' with the image plus an XOR checksum.
 */
#include "sim/graviter/graviter_instrument.h"
#include "sim/graviter/register.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "core/geodesy/time_base.h"
#include "core/model/system_time.h"

namespace zk::sim {

namespace {

// Bounds of the ring that blocks are written into; 131071 is the last index of the image, whose
// size is kRingEnd + 1.
constexpr uint32_t kRingStart = 1700;
constexpr uint32_t kRingEnd = 131071;
// Address of the three-byte pointer to the first block, which lies just before the ring.
constexpr uint32_t kFirstPointer = 1697;
// One coordinate increment in radians; a relative latitude or longitude moves by up to 127 of
// these.
constexpr float kUnit = 1e-7F;
constexpr double kPi = 3.14159265358979323846;

// Wraps from the last ring address back to its start, so a block may run across the end of the
// image.
uint32_t next(uint32_t address) { return address == kRingEnd ? kRingStart : address + 1; }

// Writes into the image and keeps last_address as the highest address written, which bounds the
// dump; after a wrap, lower writes leave it at the maximum already reached.
class Ring {
public:
    explicit Ring(GraviterMemory& memory) : memory_(memory) {}
    void put(uint32_t address, uint8_t value) {
        memory_.bytes[address] = value;
        if (address > memory_.last_address) memory_.last_address = address;
    }
    // Stores a 24-bit address big-endian in three consecutive ring bytes, wrapping like the data,
    // so 0x0006A4 becomes 00 06 A4.
    void pointer(uint32_t address, uint32_t value) {
        put(address, static_cast<uint8_t>(value >> 16));
        address = next(address);
        put(address, static_cast<uint8_t>(value >> 8));
        put(next(address), static_cast<uint8_t>(value));
    }

private:
    GraviterMemory& memory_;
};

// Packs fields least significant bit first: bits(5, 3) then bits(1, 1) leaves 0b1101 in the
// pending byte, which is written once eight bits are used or on align.
class BitWriter {
public:
    BitWriter(Ring& ring, uint32_t address) : ring_(ring), address_(address) {}
    void byte(uint8_t value) {
        ring_.put(address_, value);
        address_ = next(address_);
    }
    void bits(uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            current_ = static_cast<uint8_t>(current_ | (((value >> i) & 1U) << used_));
            if (++used_ == 8) flush();
        }
    }
    // Pads the pending byte with zeros; write_record calls it so that each record starts on a byte
    // boundary.
    void align() {
        if (used_ > 0) flush();
    }
    uint32_t address() const { return address_; }

private:
    void flush() {
        byte(current_);
        current_ = 0;
        used_ = 0;
    }
    Ring& ring_;
    uint32_t address_;
    uint8_t current_ = 0;
    int used_ = 0;
};

// Values of the previous record, from which the relative fields are taken; write_block makes a new
// one for each block, whose first record is absolute.
struct Running {
    int32_t altitude = 0;
    int32_t time = 0;
    float latitude = 0;
    float longitude = 0;
};

// The raw IEEE bit pattern of the float, sent as a 32-bit absolute coordinate.
uint32_t float_bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One coordinate: an increment when it lands on the target within a unit, else absolute.
struct CoordinateChoice {
    bool absolute = true;
    bool negative = false;
    uint32_t bits = 0;
};
// A relative step is kept only if the rounded number of units, applied in float to the running
// value, lands within 1e-7 of the target; otherwise the absolute magnitude goes out, with its sign
// as a flag. running ends as the value a reader rebuilds, so steps do not drift. A difference of
// 12.3 units rounds to 12 and lands 0.3 units (3e-8) off, within the limit; a difference of 200
// units needs more than 7 bits and goes absolute.
CoordinateChoice choose_coordinate(bool first, float& running, float target) {
    CoordinateChoice c;
    if (!first) {
        const long steps = std::lround((static_cast<double>(target) - running) / static_cast<double>(kUnit));
        if (std::labs(steps) <= 127) {
            const float step = static_cast<float>(std::labs(steps)) * kUnit;
            const float landed = steps < 0 ? running - step : running + step;
            if (std::fabs(static_cast<double>(landed) - target) <= 1e-7) {
                c.absolute = false;
                c.negative = steps < 0;
                c.bits = static_cast<uint32_t>(std::labs(steps));
                running = landed;
                return c;
            }
        }
    }
    c.negative = target < 0;
    c.bits = float_bits(std::fabs(target));
    running = target;
    return c;
}

// Flag bits 0 and 8 mark an absolute altitude and time, bit 4 a negative altitude or altitude
// step, bits 1 to 3 and 11 a block's first record, bit 9 a position, bits 12 and 13 an absolute
// latitude and longitude, and bits 15 and 16 their signs. The low 10 flag bits always go out; the
// upper 8 go out only with a position.
void write_record(BitWriter& w, Running& r, bool first, bool position, int32_t altitude, int32_t time, float latitude,
                  float longitude) {
    uint32_t flags = 0;
    const int32_t altitude_step = altitude - r.altitude;
    // Altitude steps of -7..7 m fit 3 bits plus the sign flag; larger steps, and the first record,
    // go out as a 16-bit magnitude.
    const bool altitude_absolute = first || std::abs(altitude_step) > 7;
    const int32_t time_step = time - r.time;
    // The 3-bit time step has no sign, so a step back in time, or one of more than 7 s, goes out
    // absolute.
    const bool time_absolute = first || time_step < 0 || time_step > 7;
    if (altitude_absolute) flags |= 1U << 0;
    if (altitude_absolute ? altitude < 0 : altitude_step < 0) flags |= 1U << 4;
    if (first) flags |= (1U << 1) | (1U << 2) | (1U << 3);
    if (time_absolute) flags |= 1U << 8;
    CoordinateChoice lat, lon;
    if (position) {
        flags |= 1U << 9;
        if (first) flags |= 1U << 11;
        lat = choose_coordinate(first, r.latitude, latitude);
        lon = choose_coordinate(first, r.longitude, longitude);
        if (lat.absolute) flags |= 1U << 12;
        if (lon.absolute) flags |= 1U << 13;
        if (lat.negative) flags |= 1U << 15;
        if (lon.negative) flags |= 1U << 16;
    }
    w.align();
    w.bits(flags & 0x3FFU, 10);
    if (position) w.bits(flags >> 10, 8);
    if (altitude_absolute) {
        w.bits(static_cast<uint32_t>(std::abs(altitude)), 16);
    } else {
        w.bits(static_cast<uint32_t>(std::abs(altitude_step)), 3);
    }
    r.altitude = altitude;
    // Channels B, C, D and F carry constants: the first record writes them at full width, later
    // records as a zero step.
    w.bits(first ? 0x5A : 0, first ? 8 : 4);  // channel B
    w.bits(0, first ? 8 : 3);                 // channel C
    w.bits(0, first ? 6 : 2);                 // channel D
    // An absolute time has 17 bits, up to 131071 s after the block's midnight, which leaves room
    // past the next midnight.
    w.bits(static_cast<uint32_t>(time_absolute ? time : time_step), time_absolute ? 17 : 3);
    r.time = time;
    if (!position) return;
    w.bits(0, first ? 8 : 3);  // channel F
    w.bits(lat.bits, lat.absolute ? 32 : 7);
    w.bits(lon.bits, lon.absolute ? 32 : 7);
}

struct BlockDate {
    uint32_t midnight = 0;
    SystemTime date{};
};
// Midnight of the day that holds time in the time base, and that day's date; a block's record
// times count from this midnight.
BlockDate block_date(uint32_t time) {
    BlockDate d;
    d.date = date_from_timestamp(time - time % 86400);
    d.midnight = time - time % 86400;
    return d;
}

// Writes one block at w's address: pointer placeholder, header, records; returns the block address.
uint32_t write_block(Ring& ring, BitWriter& w, uint8_t type, const std::vector<DegreeFix>& fixes, std::size_t from,
                     std::size_t count, int no_position_every, const SystemTime& empty_date) {
    const uint32_t block = w.address();
    // Placeholder for the link to the next block, patched at the end once the block's length is
    // known.
    for (int i = 0; i < 3; ++i) w.byte(0);
    const SystemTime date = count > 0 ? block_date(fixes[from].time).date : empty_date;
    const uint32_t midnight = count > 0 ? block_date(fixes[from].time).midnight : 0;
    const SystemTime start = count > 0 ? date_from_timestamp(fixes[from].time) : empty_date;
    std::size_t records = count;
    // One extra record follows each no_position_every-th fix except the last: 100 fixes with every
    // 37 give (100-1)/37 = 2 extras, after fixes 37 and 74.
    if (no_position_every > 0 && count > 0) records += (count - 1) / static_cast<std::size_t>(no_position_every);
    // Header: day, month, year from 2000, start hour and minute written twice, block type, and the
    // record count high byte first.
    const uint8_t header[10] = {static_cast<uint8_t>(date.day),    static_cast<uint8_t>(date.month),
                                static_cast<uint8_t>(date.year - 2000), static_cast<uint8_t>(start.hour),
                                static_cast<uint8_t>(start.minute), static_cast<uint8_t>(start.hour),
                                static_cast<uint8_t>(start.minute), type,
                                static_cast<uint8_t>(records >> 8),  static_cast<uint8_t>(records)};
    for (const uint8_t b : header) w.byte(b);
    Running r;
    for (std::size_t i = 0; i < count; ++i) {
        const DegreeFix& f = fixes[from + i];
        // Times count from the midnight of the block's first fix, and positions go in as radians.
        const auto time = static_cast<int32_t>(f.time - midnight);
        const auto lat = static_cast<float>(f.latitude * kPi / 180.0);
        const auto lon = static_cast<float>(f.longitude * kPi / 180.0);
        write_record(w, r, i == 0, true, f.gnss_altitude, time, lat, lon);
        if (no_position_every > 0 && i + 1 < count && (i + 1) % static_cast<std::size_t>(no_position_every) == 0) {
            // A record without position repeats the running altitude and time, so those fields
            // cost only zero steps.
            write_record(w, r, false, false, r.altitude, r.time, 0, 0);
        }
    }
    w.align();
    // The link points just past this block, where the next block or the end marker starts.
    ring.pointer(block, w.address());
    return block;
}

}  // namespace

GraviterMemory build_graviter_memory(const GraviterConfig& config) {
    GraviterMemory memory;
    // Every byte that no block writes stays 0xFF.
    memory.bytes.assign(kRingEnd + 1, 0xFF);
    // The three bytes of the first pointer are always part of the dump.
    memory.last_address = kFirstPointer + 2;
    Ring ring(memory);
    BitWriter w(ring, config.first_block);
    std::vector<uint32_t> blocks;
    if (config.extra_empty_blocks) {
        SystemTime d{};
        d.year = 2021;
        d.month = 5;
        d.day = 4;
        d.hour = 10;
        d.minute = 30;
        // Two blocks without records, one of type 2 and one of type 3, with a fixed date, placed
        // ahead of the flights.
        blocks.push_back(write_block(ring, w, 2, {}, 0, 0, 0, d));
        blocks.push_back(write_block(ring, w, 3, {}, 0, 0, 0, d));
    }
    for (const std::vector<DegreeFix>& flight : config.flights) {
        // Each flight is cut into blocks of at most records_per_block fixes; a flight with no
        // fixes adds no block.
        for (std::size_t from = 0; from < flight.size(); from += static_cast<std::size_t>(config.records_per_block)) {
            const std::size_t count = std::min(flight.size() - from, static_cast<std::size_t>(config.records_per_block));
            blocks.push_back(write_block(ring, w, 3, flight, from, count, config.no_position_every, {}));
        }
    }
    // The last block's link points here, so a reader following the chain meets 0xFFFFFF after it.
    ring.pointer(w.address(), 0xFFFFFF);  // the end of the chain
    ring.pointer(kFirstPointer, blocks.empty() ? 0xFFFFFF : blocks.front());
    if (!blocks.empty() && config.chain != GraviterConfig::Chain::Sound) {
        // The last block's link: back to the first block, or past the memory.
        ring.pointer(blocks.back(), config.chain == GraviterConfig::Chain::Loop ? blocks.front() : 0x020000);
    }
    // A real memory always dumps well past its first pointer.
    memory.last_address = std::max(memory.last_address, kRingStart + 255);
    if (config.full_image) memory.last_address = kRingEnd;
    return memory;
}

GraviterInstrument::GraviterInstrument(GraviterConfig config)
    : config_(std::move(config)), memory_(build_graviter_memory(config_)) {}

// Each received byte is handled on its own, so several commands in one read each get an answer;
// other bytes are ignored, and silent drops every byte.
void GraviterInstrument::on_bytes(Emulator& link, std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) {
        if (config_.silent) continue;
        if (b == 'V') {
            link.send("  GRV " + config_.description + " 1.07 " + config_.owner + " 0\r\n");
        } else if (b == 'y') {
            // The dump is 'y', the image bytes from kFirstPointer through last_address, '*', a
            // one-byte XOR of those bytes, and CR LF.
            std::string dump = "y";
            uint8_t sum = 0;
            for (uint32_t a = kFirstPointer; a <= memory_.last_address; ++a) {
                dump += static_cast<char>(memory_.bytes[a]);
                sum ^= memory_.bytes[a];
            }
            dump += '*';
            dump += static_cast<char>(config_.bad_checksum ? sum ^ 0x5A : sum);
            dump += "\r\n";
            // Armed before sending, so the byte count covers this dump.
            if (config_.hang_up_after_bytes >= 0) link.hang_up_after(static_cast<std::size_t>(config_.hang_up_after_bytes));
            // The pause sleeps on the calling thread between the two halves.
            if (config_.stall_ms > 0) {
                const std::size_t half = dump.size() / 2;
                link.send(std::string_view(dump).substr(0, half));
                std::this_thread::sleep_for(std::chrono::milliseconds(config_.stall_ms));
                link.send(std::string_view(dump).substr(half));
            } else {
                link.send(dump);
            }
        }
    }
}

// An unreadable file reads as empty text and adds a flight with no fixes, which gives no block;
// only the four named FAULT values have an effect.
std::unique_ptr<Instrument> make_graviter_instrument() {
    GraviterConfig config;
    const char* files = std::getenv("ZK_GRAVITER_FLIGHTS");
    std::istringstream paths(files != nullptr ? files : "");
    std::string path;
    while (std::getline(paths, path, ':')) {
        if (path.empty()) continue;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        config.flights.push_back(igc_degree_fixes(text.str()));
    }
    const std::string fault = std::getenv("ZK_GRAVITER_FAULT") != nullptr ? std::getenv("ZK_GRAVITER_FAULT") : "";
    config.bad_checksum = fault == "checksum";
    if (fault == "loop") config.chain = GraviterConfig::Chain::Loop;
    if (fault == "outside") config.chain = GraviterConfig::Chain::Outside;
    if (fault == "stall") config.stall_ms = 3000;
    if (const char* n = std::getenv("ZK_GRAVITER_HANG_UP_AFTER"); n != nullptr && *n != '\0') {
        config.hang_up_after_bytes = std::atol(n);
    }
    return std::make_unique<GraviterInstrument>(std::move(config));
}

}  // namespace zk::sim
