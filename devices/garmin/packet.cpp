/*
 * Frames outgoing packets and unframes incoming ones for the Garmin serial link. frame_packet
 * writes DLE, id, size, data, checksum, DLE, ETX, and doubles every DLE in size, data and checksum
 * through put_stuffed. PacketReceiver::feed undoes this one byte at a time. Between calls it keeps
 * the running sum, a half-seen DLE and the packet being built. It hands a packet back only after
 * the checksum and the closing DLE ETX both check out.
 */
#include "devices/garmin/packet.h"

namespace zk::garmin {

namespace {

// Doubling 0x10 lets the receiver tell a data byte from the DLE that frames a packet. The id byte
// and the closing DLE ETX are written directly, not through here.
void put_stuffed(std::vector<uint8_t>& out, uint8_t byte) {
    out.push_back(byte);
    if (byte == kDle) out.push_back(kDle);
}

}  // namespace

std::vector<uint8_t> frame_packet(uint8_t id, std::span<const uint8_t> data) {
    // The size field is one byte, so data past 255 bytes is dropped, and the sum covers only the
    // bytes actually sent.
    const std::size_t size = data.size() < 255 ? data.size() : 255;
    std::vector<uint8_t> out;
    out.reserve(2 * size + 8);
    out.push_back(kDle);
    out.push_back(id);
    uint8_t sum = static_cast<uint8_t>(id + size);
    put_stuffed(out, static_cast<uint8_t>(size));
    for (std::size_t i = 0; i < size; ++i) {
        sum = static_cast<uint8_t>(sum + data[i]);
        put_stuffed(out, data[i]);
    }
    // The negated sum makes id + size + data + checksum come to 0 modulo 256. Example: id 10 with
    // data 6, 0 gives sum 10+2+6+0 = 18, so the checksum is 238, and 18 + 238 = 256.
    put_stuffed(out, static_cast<uint8_t>(-sum));
    out.push_back(kDle);
    out.push_back(kEtx);
    return out;
}

std::array<uint8_t, 2> word_bytes(uint16_t value) {
    return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
}

bool PacketReceiver::feed(uint8_t byte, Packet& packet) {
    switch (state_) {
    case State::WaitDle:
        if (byte == kDle) state_ = State::Id;
        return false;
    case State::Id:
        // An id of DLE or ETX is refused, so a doubled DLE or a trailing DLE ETX can never be
        // taken as a packet start.
        if (byte == kDle || byte == kEtx) {
            // A DLE here may start the next packet; anything else waits for one.
            state_ = byte == kDle ? State::Id : State::WaitDle;
            return false;
        }
        building_.clear();
        building_.id = byte;
        // The sum is seeded with the id, so adding every later byte, the checksum included, leaves
        // 0 for a good packet.
        sum_ = byte;
        got_ = 0;
        dle_pending_ = false;
        state_ = State::Size;
        return false;
    case State::Size:
    case State::Data:
    case State::Checksum: {
        // A DLE is held back until the next byte. A second DLE stands for one 0x10 byte and falls
        // through to be counted.
        if (dle_pending_) {
            dle_pending_ = false;
            if (byte != kDle) {  // a lone DLE inside a packet drops it
                state_ = State::WaitDle;
                return false;
            }
        } else if (byte == kDle) {
            dle_pending_ = true;
            return false;
        }
        sum_ = static_cast<uint8_t>(sum_ + byte);
        if (state_ == State::Size) {
            building_.size = byte;
            // With size 0 the next byte is the checksum, so Data is skipped.
            state_ = byte == 0 ? State::Checksum : State::Data;
        } else if (state_ == State::Data) {
            // got_ stops at size, which is at most 255, so the index stays inside the 255-byte
            // data array.
            building_.data[got_++] = byte;
            if (got_ == building_.size) state_ = State::Checksum;
        } else {
            // A nonzero sum drops the packet, and the receiver waits for the next DLE.
            state_ = sum_ == 0 ? State::EndDle : State::WaitDle;
        }
        return false;
    }
    case State::EndDle:
        state_ = byte == kDle ? State::EndEtx : State::WaitDle;
        return false;
    case State::EndEtx:
        state_ = State::WaitDle;
        if (byte != kEtx) return false;
        // The packet is copied out. Because the state is already WaitDle, building_ is cleared
        // only when the next id arrives.
        packet = building_;
        return true;
    }
    return false;
}

}  // namespace zk::garmin
