// Garmin application packets and the serial link's framing.
//
// On the wire: DLE, id, size, data, checksum, DLE, ETX. Every 0x10 in size,
// data or checksum is doubled; the checksum makes id + size + data + checksum
// sum to 0 modulo 256.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zk::garmin {

inline constexpr uint8_t kDle = 0x10;
inline constexpr uint8_t kEtx = 0x03;

// Packet ids (names as Garmin publishes them).
inline constexpr uint8_t kPidAckByte = 6;
inline constexpr uint8_t kPidCommandData = 10;
inline constexpr uint8_t kPidXferCmplt = 12;
inline constexpr uint8_t kPidRecords = 27;
inline constexpr uint8_t kPidTrkData = 34;
inline constexpr uint8_t kPidWptData = 35;
inline constexpr uint8_t kPidTrkHdr = 99;
inline constexpr uint16_t kPidExtProductData = 248;
inline constexpr uint8_t kPidProtocolArray = 253;
inline constexpr uint8_t kPidProductRqst = 254;
inline constexpr uint8_t kPidProductData = 255;

// Device commands (A010).
inline constexpr uint16_t kCmndAbortTransfer = 0;
inline constexpr uint16_t kCmndTransferTrk = 6;
inline constexpr uint16_t kCmndTransferWpt = 7;
inline constexpr uint16_t kCmndTurnOffPwr = 8;

// A received packet: id, size and the data, zero past size.
struct Packet {
    uint16_t id = 0;
    uint16_t size = 0;
    std::array<uint8_t, 255> data{};

    void clear() {
        id = 0;
        size = 0;
        data.fill(0);
    }
    uint16_t word(std::size_t at) const {
        return static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
    }
};

// The framed, stuffed bytes of one packet (data longer than 255 is cut).
std::vector<uint8_t> frame_packet(uint8_t id, std::span<const uint8_t> data);

// A 16-bit value as the two data bytes of a command or count packet.
std::array<uint8_t, 2> word_bytes(uint16_t value);

// The receive state machine of the serial link. Fed one byte at a time; a
// packet that breaks the framing or the checksum is dropped without a word and
// reception goes on with the next DLE.
class PacketReceiver {
public:
    // True when byte completed a packet, which is then in packet.
    bool feed(uint8_t byte, Packet& packet);
    void reset() { state_ = State::WaitDle; }

private:
    enum class State { WaitDle, Id, Size, Data, Checksum, EndDle, EndEtx };
    State state_ = State::WaitDle;
    bool dle_pending_ = false;
    uint8_t sum_ = 0;
    uint16_t got_ = 0;
    Packet building_;
};

}  // namespace zk::garmin
