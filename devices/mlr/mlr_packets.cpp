/*
 * Decodes the binary packets, track and waypoint records, and $PMLR identification text used by
 * MlrLink. PacketParser is a byte-driven state machine. A packet is 0x8B, a sequence byte, a kind
 * letter ('T' or 'W') and sub-kind (1 or 2) matching the parser, then either type 0 with a record
 * count and records, or 'D'/'F' followed by the rest of "DEBUT"/"FIN". A 16-bit big-endian sum, CR
 * and LF close it. A wrong kind, sub-kind, type or letter quietly returns to Idle to resync, while
 * a bad count, sum, CR or LF is reported as an error. The decoders read big-endian fields at fixed
 * offsets within one record.
 */
#include "devices/mlr/mlr_packets.h"

#include <array>

#include "core/geodesy/nmea.h"

namespace zk::mlr {

namespace {

constexpr std::string_view kStartLetters = "DEBUT";
constexpr std::string_view kEndLetters = "FIN";
constexpr std::string_view kIdentPrefix = "$PMLR,IDGPS,01,";

uint32_t be32(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

int32_t be24_signed(std::span<const uint8_t> b, std::size_t at) {
    const uint32_t v = static_cast<uint32_t>(b[at]) << 16 | static_cast<uint32_t>(b[at + 1]) << 8 | b[at + 2];
    // Sign extension of three bytes: 0xFFFFF6 is 16777206, minus 0x1000000 gives -10.
    return (v & 0x800000U) != 0 ? static_cast<int32_t>(v) - 0x1000000 : static_cast<int32_t>(v);
}

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

}  // namespace

int PacketParser::feed(uint8_t byte) {
    switch (state_) {
    case State::Idle:
        if (byte == kPacketStart) {
            packet_ = Packet{};
            // The sum starts with the start byte and adds every later byte up to the last record
            // or letter, wrapping at 65536. The two sum bytes and CR LF are not included.
            sum_ = byte;
            state_ = State::Sequence;
        }
        return 0;
    case State::Sequence:
        sum_ = static_cast<uint16_t>(sum_ + byte);
        packet_.sequence = byte;
        state_ = State::Kind;
        return 0;
    case State::Kind:
        sum_ = static_cast<uint16_t>(sum_ + byte);
        if (byte != (track_ ? 'T' : 'W')) drop(); else state_ = State::SubKind;
        return 0;
    case State::SubKind:
        sum_ = static_cast<uint16_t>(sum_ + byte);
        if (byte != (track_ ? 1 : 2)) drop(); else state_ = State::Type;
        return 0;
    case State::Type:
        sum_ = static_cast<uint16_t>(sum_ + byte);
        if (byte == 0) {
            packet_.type = PacketType::Data;
            state_ = State::Count;
        } else if (byte == 'D' || byte == 'F') {
            packet_.type = byte == 'D' ? PacketType::Start : PacketType::End;
            letters_ = byte == 'D' ? kStartLetters : kEndLetters;
            // Index 0 ('D' or 'F') has just been matched as the type byte, so matching goes on
            // from the second letter.
            letter_ = 1;
            state_ = State::Letters;
        } else {
            drop();
        }
        return 0;
    case State::Letters:
        sum_ = static_cast<uint16_t>(sum_ + byte);
        if (byte != static_cast<uint8_t>(letters_[letter_])) {
            drop();
        } else if (++letter_ == letters_.size()) {
            state_ = State::Sum1;
        }
        return 0;
    case State::Count: {
        sum_ = static_cast<uint16_t>(sum_ + byte);
        // The largest counts are 27 track records (486 bytes) or 23 waypoint records (506 bytes).
        // A count of 0 is rejected too.
        const int max = track_ ? 27 : 23;
        if (byte < 1 || byte > max) {
            drop();
            return -1;
        }
        packet_.count = byte;
        wanted_ = static_cast<std::size_t>(byte) * (track_ ? kTrackRecordSize : kWaypointRecordSize);
        packet_.records.reserve(wanted_);
        state_ = State::Records;
        return 0;
    }
    case State::Records:
        sum_ = static_cast<uint16_t>(sum_ + byte);
        packet_.records.push_back(byte);
        if (packet_.records.size() == wanted_) state_ = State::Sum1;
        return 0;
    case State::Sum1:
        // The checksum arrives high byte first.
        given_ = static_cast<uint16_t>(byte << 8);
        state_ = State::Sum2;
        return 0;
    case State::Sum2:
        given_ = static_cast<uint16_t>(given_ | byte);
        if (given_ != sum_) {
            drop();
            return -2;
        }
        state_ = State::Cr;
        return 0;
    case State::Cr:
        if (byte != '\r') {
            drop();
            return -3;
        }
        state_ = State::Lf;
        return 0;
    case State::Lf:
        // The parser returns to Idle before reporting, and packet_ is only reset on the next 0x8B,
        // so packet() stays valid until then.
        drop();
        return byte == '\n' ? 1 : -4;
    }
    return 0;
}

TrackRecord decode_track_record(std::span<const uint8_t> r) {
    TrackRecord t;
    // Track record layout: number in bytes 0-1, time 2-5, latitude 6-9, longitude 10-13, altitude
    // 14-16, segment flag 17.
    t.number = r[0] << 8 | r[1];
    t.gps_time = be32(r, 2);
    t.latitude = static_cast<int32_t>(be32(r, 6));
    t.longitude = static_cast<int32_t>(be32(r, 10));
    t.altitude_dm = be24_signed(r, 14);
    t.segment = r[17] == 1;
    return t;
}

WaypointRecord decode_waypoint_record(std::span<const uint8_t> r) {
    WaypointRecord w;
    // The ID is bytes 0-5 with trailing blanks and NULs removed. Bytes 6-9 and 21 are not read,
    // and position and altitude follow at 10, 14 and 18.
    w.identifier.assign(reinterpret_cast<const char*>(r.data()), 6);
    while (!w.identifier.empty() && (w.identifier.back() == ' ' || w.identifier.back() == '\0')) {
        w.identifier.pop_back();
    }
    w.latitude = static_cast<int32_t>(be32(r, 10));
    w.longitude = static_cast<int32_t>(be32(r, 14));
    w.altitude_dm = be24_signed(r, 18);
    return w;
}

bool parse_identification(std::string_view sentence, Identification& out) {
    if (sentence.substr(0, kIdentPrefix.size()) != kIdentPrefix) return false;
    std::array<std::string_view, 9> fields{};
    const int n = nmea_split(sentence, fields);
    // $PMLR, IDGPS, 01, then four or five fields.
    if (n < 7) return false;
    constexpr std::size_t kLimits[5] = {40, 40, 40, 39, 40};
    std::string_view f[5];
    for (int i = 0; i < 5; ++i) {
        // Leading blanks are skipped and each field is capped at its limit. The second field
        // (f[1]) is read but not stored.
        f[i] = 3 + i < n ? skip_blanks(fields[3 + i]).substr(0, kLimits[i]) : std::string_view{};
    }
    // out is reset only after the checks pass, so a rejected sentence leaves it unchanged.
    out = Identification{};
    out.model = std::string(f[0]);
    out.owner = std::string(f[2]);
    out.version = std::string(f[3]);
    out.detail = std::string(f[4]);
    std::size_t i = 0;
    while (i < f[3].size() && f[3][i] >= '0' && f[3][i] <= '9') out.major = out.major * 10 + (f[3][i++] - '0');
    if (i < f[3].size() && f[3][i] == '.') {
        ++i;
        int digits = 0;
        while (digits < 2 && i < f[3].size() && f[3][i] >= '0' && f[3][i] <= '9') {
            out.minor = out.minor * 10 + (f[3][i++] - '0');
            ++digits;
        }
    }
    return true;
}

}  // namespace zk::mlr
