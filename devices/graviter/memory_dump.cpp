/*
 * Checks and decodes the memory image of the "y" dump. check_dump tests the frame and an XOR
 * checksum. decode_memory follows a chain of blocks through the ring from kRingStart to kRingEnd;
 * each block holds a 3-byte pointer that both ends its data and starts the next block, then a
 * 10-byte header. In track blocks (type 3), MemoryCursor reads bit-packed records lowest bit
 * first, which update running values absolutely or by increments. Each record carrying a position
 * becomes a TrackPoint, and a per-address table stops chains that loop.
 */
#include "devices/graviter/memory_dump.h"

#include <cstring>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/model/system_time.h"

namespace zk::graviter {

namespace {

// Latitude and longitude increments count in steps of 1e-7 of the stored value; 7 bits holding 100
// add 0.00001.
constexpr float kIncrementUnit = 1e-7F;

// After 131071 comes 1700, so addresses below kRingStart are reached only by direct moves.
uint32_t next_address(uint32_t address) { return address == kRingEnd ? kRingStart : address + 1; }

bool in_ring(uint32_t address) { return address >= kRingStart && address <= kRingEnd; }

// Reads the ring from an address; every byte read moves on, wrapping at the end.
class MemoryCursor {
public:
    MemoryCursor(std::span<const uint8_t> buffer, uint32_t address) : buffer_(buffer), address_(address) {}

    uint32_t address() const { return address_; }
    void move_to(uint32_t address) {
        address_ = address;
        bits_left_ = 0;
    }

    uint8_t byte() {
        // Addresses past the buffer's size read as 0 instead of indexing out of range.
        const uint8_t value = address_ < buffer_.size() ? buffer_[address_] : 0;
        address_ = next_address(address_);
        return value;
    }

    // Three bytes, highest first: 0x01 0x86 0xA0 give 0x0186A0, which is 100000.
    uint32_t pointer() {
        const uint32_t high = byte();
        const uint32_t middle = byte();
        return (high << 16) | (middle << 8) | byte();
    }

    // Drops the rest of a partly used byte: records start on a byte boundary.
    void align() { bits_left_ = 0; }

    // width bits, lowest first; false when a byte would be taken from end.
    bool bits(int width, uint32_t end, uint32_t& value) {
        // Bits fill the value from bit 0 upward across bytes. Width 10 over bytes 0xFF, 0x02 gives
        // 0x2FF, and the six remaining bits of 0x02 stay for the next field.
        value = 0;
        for (int i = 0; i < width; ++i) {
            if (bits_left_ == 0) {
                // Checked only when a new byte is needed, so a field may finish exactly at end but
                // never take the byte at end.
                if (address_ == end) return false;
                current_ = byte();
                bits_left_ = 8;
            }
            value |= static_cast<uint32_t>(current_ & 1U) << i;
            current_ = static_cast<uint8_t>(current_ >> 1);
            --bits_left_;
        }
        return true;
    }

private:
    std::span<const uint8_t> buffer_;
    uint32_t address_;
    uint8_t current_ = 0;
    int bits_left_ = 0;
};

bool flag(uint32_t flags, int n) { return ((flags >> n) & 1U) != 0; }

// An integer running value: absolute or increment, with its sign flag.
bool integer_field(MemoryCursor& cursor, uint32_t end, uint32_t flags, int absolute_width, int increment_width,
                   int absolute_flag, int sign_flag, int32_t& running) {
    uint32_t bits = 0;
    // The absolute flag picks the width. An absolute value replaces running, while an increment is
    // added or subtracted. For altitude with flag 0 clear and flag 4 set, 3 bits holding 5
    // subtract 5. A sign_flag of -1 never makes the value negative.
    const bool absolute = flag(flags, absolute_flag);
    if (!cursor.bits(absolute ? absolute_width : increment_width, end, bits)) return false;
    const bool negative = sign_flag >= 0 && flag(flags, sign_flag);
    const auto value = static_cast<int32_t>(bits);
    if (absolute) {
        running = negative ? -value : value;
    } else {
        running = negative ? running - value : running + value;
    }
    return true;
}

bool float_field(MemoryCursor& cursor, uint32_t end, uint32_t flags, int absolute_flag, int sign_flag, float& running) {
    uint32_t bits = 0;
    const bool absolute = flag(flags, absolute_flag);
    // An absolute value is 32 raw bits taken as an IEEE float; an increment is 7 bits scaled by
    // kIncrementUnit.
    if (!cursor.bits(absolute ? 32 : 7, end, bits)) return false;
    const bool negative = flag(flags, sign_flag);
    if (absolute) {
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        running = negative ? -value : value;
    } else {
        const float step = static_cast<float>(bits) * kIncrementUnit;
        running = negative ? running - step : running + step;
    }
    return true;
}

// Values carry over from record to record within one block; each track block starts a fresh set at
// zero.
struct Running {
    int32_t altitude = 0, b = 0, c = 0, d = 0, time = 0, f = 0;
    float latitude = 0, longitude = 0;
};

// One record; 0 with has_position telling whether it carried a position, or a code.
int decode_record(MemoryCursor& cursor, uint32_t end, Running& r, bool& has_position) {
    cursor.align();
    uint32_t flags = 0;
    // Ten flag bits come first. When bit 9 says a position follows, 8 more flags become bits 10 to
    // 17.
    if (!cursor.bits(10, end, flags)) return 20;
    has_position = flag(flags, 9);
    if (has_position) {
        uint32_t more = 0;
        if (!cursor.bits(8, end, more)) return 21;
        flags |= more << 10;
    }
    // Error codes come in pairs per field: even when the increment form ran short, odd when the
    // absolute form did, so altitude gives 22 or 23.
    auto code = [&](int increment_code) { return flag(flags, 0) ? increment_code + 1 : increment_code; };
    if (!integer_field(cursor, end, flags, 16, 3, 0, 4, r.altitude)) return code(22);
    if (!integer_field(cursor, end, flags, 8, 4, 1, 5, r.b)) return flag(flags, 1) ? 25 : 24;
    if (!integer_field(cursor, end, flags, 8, 3, 2, 6, r.c)) return flag(flags, 2) ? 27 : 26;
    if (!integer_field(cursor, end, flags, 6, 2, 3, 7, r.d)) return flag(flags, 3) ? 29 : 28;
    if (!integer_field(cursor, end, flags, 17, 3, 8, -1, r.time)) return flag(flags, 8) ? 31 : 30;
    // A record without a position ends after the time field and leaves f, latitude and longitude
    // unchanged.
    if (!has_position) return 0;
    if (!integer_field(cursor, end, flags, 8, 3, 11, 14, r.f)) return flag(flags, 11) ? 33 : 32;
    if (!float_field(cursor, end, flags, 12, 15, r.latitude)) return flag(flags, 12) ? 35 : 34;
    if (!float_field(cursor, end, flags, 13, 16, r.longitude)) return flag(flags, 13) ? 37 : 36;
    return 0;
}

}  // namespace

int check_dump(std::span<const uint8_t> buffer, std::size_t received) {
    // Fewer than 21 received bytes gives code 1 before any framing is examined.
    if (received < 21) return 1;
    // The frame is "y", data, '*', checksum byte, CR, LF. With received = 30, last is 1725, the
    // '*' is at 1722 and the checksum at 1723.
    const std::size_t last = kDumpFirstIndex + received - 1;
    if (last >= buffer.size()) return 2;
    if (buffer[kDumpFirstIndex] != 'y' || buffer[last - 3] != '*' || buffer[last - 1] != '\r' ||
        buffer[last] != '\n') {
        return 2;
    }
    uint8_t sum = 0;
    // The XOR covers only the bytes between the "y" and the '*'.
    for (std::size_t i = kDumpFirstIndex + 1; i < last - 3; ++i) sum ^= buffer[i];
    return sum == buffer[last - 2] ? 0 : 3;
}

int decode_memory(std::span<const uint8_t> buffer, std::vector<TrackPoint>& points,
                  const std::function<void(const BlockStart&)>& no_positions) {
    // The first block's address sits in the three bytes at 1697 to 1699, just below the ring.
    MemoryCursor cursor(buffer, kFirstPointerAddress);
    const uint32_t first = cursor.pointer();
    // An end-of-chain value here means an empty memory: success with no points.
    if (first == kEndOfChain) return 0;
    if (!in_ring(first)) return 4;
    cursor.move_to(first);
    // One flag per address lets a block reached twice end with kChainLoopCode instead of cycling
    // forever.
    std::vector<bool> decoded(kRingEnd + 1, false);

    for (;;) {
        const uint32_t block = cursor.address();
        if (decoded[block]) return kChainLoopCode;
        decoded[block] = true;
        const uint32_t end = cursor.pointer();
        if (end == kEndOfChain) return 0;
        if (!in_ring(end)) return 10;

        uint8_t header[10];
        for (uint8_t& b : header) {
            // Header bytes may wrap through the ring end but must not run into the next block's
            // address.
            if (cursor.address() == end) return 11;
            b = cursor.byte();
        }
        // The header holds day, month, year after 2000, hour and minute of the start, two more
        // bytes checked as an hour and a minute, a type byte and a 16-bit record count.
        BlockStart start{2000 + header[2], header[1], header[0], header[3], header[4]};
        if (header[0] < 1 || header[0] > 31) return 12;
        if (header[1] < 1 || header[1] > 12) return 13;
        if (header[3] > 23) return 14;
        if (header[4] > 59) return 15;
        if (header[5] > 23) return 16;
        if (header[6] > 59) return 17;
        // Type 2 passes the check, but only type 3 blocks are decoded; others are skipped to their
        // end pointer.
        if (header[7] != 2 && header[7] != 3) return 18;
        // Big-endian: bytes 0x01, 0x2C give 300 records.
        const int records = (header[8] << 8) | header[9];

        if (header[7] == 3) {
            SystemTime date{};
            date.year = static_cast<uint16_t>(start.year);
            date.month = static_cast<uint16_t>(start.month);
            date.day = static_cast<uint16_t>(start.day);
            // Each record's time is an offset added to the timestamp of the block date's midnight.
            const uint32_t midnight = timestamp_from_date(date);
            Running running;
            bool kept_any = false;
            TrackPoint last_kept;
            for (int i = 0; i < records; ++i) {
                bool has_position = false;
                if (const int code = decode_record(cursor, end, running, has_position); code != 0) return code;
                if (!has_position) continue;
                TrackPoint p;
                p.time = midnight + static_cast<uint32_t>(running.time);
                p.latitude = radians_to_semicircles(static_cast<double>(running.latitude));
                p.longitude = radians_to_semicircles(static_cast<double>(running.longitude));
                // Stored altitude is scaled by ten, so a running value of 52 gives 520.
                p.gps_altitude = running.altitude * 10;
                // A record that repeats the last kept time and position adds no point.
                if (kept_any && p.time == last_kept.time && p.latitude == last_kept.latitude &&
                    p.longitude == last_kept.longitude) {
                    continue;
                }
                // Only the first kept point of each block gets kSegmentStart, so every track block
                // opens its own segment.
                p.flags = kept_any ? 0 : kSegmentStart;
                points.push_back(p);
                last_kept = p;
                kept_any = true;
            }
            // Called for a track block that produced no point, including one where every record
            // lacked a position.
            if (!kept_any) no_positions(start);
        }
        // The next block begins at this block's end pointer; move_to also drops any partly read
        // byte.
        cursor.move_to(end);
    }
}

}  // namespace zk::graviter
