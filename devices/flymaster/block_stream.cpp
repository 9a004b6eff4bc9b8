/*
 * Decodes a Flymaster flight in two layers. BlockParser turns the byte stream into checksummed
 * blocks, and FlightDecoder turns each block into positions. The decoder keeps the last absolute
 * position so delta blocks can be added to it. A key position block must come before any delta
 * block, and the end block is accepted only after a flight info block. The two conversions change
 * wire units into semicircles and pressure altitude.
 */
#include "devices/flymaster/block_stream.h"

#include <cmath>
#include <cstdlib>

namespace zk::flymaster {

namespace {

bool is_block_id(uint8_t byte) { return byte >= kBlockFlightInfo && byte <= kBlockEnd; }

// Little-endian reads. s16_at sign-extends, so the bytes FF FF give -1.
uint32_t u32_at(const std::vector<uint8_t>& d, std::size_t at) {
    return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
           static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

int32_t s32_at(const std::vector<uint8_t>& d, std::size_t at) { return static_cast<int32_t>(u32_at(d, at)); }

int32_t s16_at(const std::vector<uint8_t>& d, std::size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(d[at] | d[at + 1] << 8));
}

// A fixed-width text field: up to the first NUL.
std::string text_at(const std::vector<uint8_t>& d, std::size_t at, std::size_t width) {
    std::string text;
    for (std::size_t i = at; i < at + width && d[i] != 0; ++i) text += static_cast<char>(d[i]);
    return text;
}

}  // namespace

// 198.8410785185 is 2^31 divided by the 10,800,000 thousandths of a minute in 180 degrees, so
// 5400000 (90 degrees) gives 1073741824.
int32_t milliminutes_to_semicircles(int32_t milliminutes) {
    // 180 degrees is 2^31 semicircles: it wraps to -2^31, the same meridian.
    return static_cast<int32_t>(static_cast<uint32_t>(std::llround(milliminutes * 198.8410785185)));
}

int32_t pressure_to_altitude(int32_t tenths_hpa) {
    // 0.0009869232667160128 is 1/1013.25, so ratio compares the pressure with the standard
    // sea-level value. Adding 0.5 before truncation rounds non-negative altitudes to the nearest
    // metre.
    const double ratio = std::abs(tenths_hpa) * 0.1 * 0.0009869232667160128;
    return static_cast<int32_t>(44307.69 * (1.0 - std::pow(ratio, 0.190284)) + 0.5);
}

// A block starts with its id byte twice, and any other byte between blocks is skipped. The end
// block is complete after its repeated id, with no length, data or checksum. A zero length goes
// straight to the checksum, which is the XOR of the length and data bytes: length 2 with data 10
// 01 needs 13 (hex).
BlockParser::Step BlockParser::feed(uint8_t byte) {
    switch (state_) {
    case State::Id:
        if (is_block_id(byte)) {
            block_.id = byte;
            state_ = State::SecondId;
        }
        return Step::More;
    case State::SecondId:
        if (byte == block_.id) {
            block_.data.clear();
            if (byte == kBlockEnd) {
                state_ = State::Id;
                return Step::Block;
            }
            state_ = State::Length;
        } else if (is_block_id(byte)) {
            block_.id = byte;  // the second byte of a pair decides
        } else {
            state_ = State::Id;
        }
        return Step::More;
    case State::Length:
        length_ = byte;
        state_ = length_ == 0 ? State::Checksum : State::Data;
        return Step::More;
    case State::Data:
        block_.data.push_back(byte);
        if (block_.data.size() == length_) state_ = State::Checksum;
        return Step::More;
    case State::Checksum: {
        state_ = State::Id;
        uint8_t sum = length_;
        for (const uint8_t b : block_.data) sum ^= b;
        return sum == byte ? Step::Block : Step::BadChecksum;
    }
    }
    return Step::More;
}

void FlightDecoder::store_position() {
    TrackPoint p;
    // Only the decoder's first position starts a segment. GPS altitude is stored as ten times the
    // metre value.
    p.flags = positions_.empty() ? kSegmentStart : 0;
    p.time = time_ + kEpoch2000;
    p.latitude = milliminutes_to_semicircles(latitude_);
    p.longitude = milliminutes_to_semicircles(-longitude_);  // west positive on the wire
    p.gps_altitude = altitude_ * 10;
    p.pressure_altitude = pressure_to_altitude(pressure_);
    positions_.push_back(p);
}

FlightDecoder::Outcome FlightDecoder::handle(const Block& block) {
    const std::vector<uint8_t>& d = block.data;
    switch (block.id) {
    case kBlockFlightInfo:
        if (d.size() < 63) return fail("E205 Bad flight info block length");
        info_.firmware_major = d[0];
        info_.firmware_minor = d[1];
        info_.serial_number = u32_at(d, 4);
        info_.competition_number = text_at(d, 8, 7);
        info_.pilot_name = text_at(d, 16, 14);
        info_.glider = text_at(d, 46, b1_nav_ ? 7 : 14);
        has_info_ = true;
        return Outcome::Next;
    // Byte 0 of a key block is skipped. The range checks are plus or minus 90 and 180 degrees in
    // thousandths of a minute.
    case kBlockKeyPosition: {
        if (d.size() < 17) return fail("E205 Bad key track position block length");
        const int32_t latitude = s32_at(d, 1);
        const int32_t longitude = s32_at(d, 5);
        if (latitude < -5400000 || latitude > 5400000) return fail("E205 Latitude outside valid range");
        if (longitude < -10800000 || longitude > 10800000) return fail("E205 Longitude value outside valid range");
        latitude_ = latitude;
        longitude_ = longitude;
        altitude_ = s16_at(d, 9);
        pressure_ = s16_at(d, 11);
        time_ = u32_at(d, 13);
        has_key_ = true;
        store_position();
        return Outcome::Next;
    }
    case kBlockDeltas:
        if (!has_key_) return fail("E205 Missing key track position block");
        if (d.empty() || d.size() % 6 != 0) return fail("E205 Bad track position block length");
        // Each 6-byte record adds signed one-byte deltas and an unsigned time step, then stores a
        // position; byte 0 is skipped. A byte FE moves latitude by -2.
        for (std::size_t at = 0; at < d.size(); at += 6) {
            latitude_ += static_cast<int8_t>(d[at + 1]);
            longitude_ += static_cast<int8_t>(d[at + 2]);
            altitude_ += static_cast<int8_t>(d[at + 3]);
            pressure_ += static_cast<int8_t>(d[at + 4]);
            time_ += d[at + 5];
            store_position();
        }
        return Outcome::Next;
    case kBlockEnd:
        if (!has_info_) return fail("E205 Missing flight info block");
        return Outcome::Complete;
    default:
        return fail("E205 Unknown block");
    }
}

}  // namespace zk::flymaster
