// The LogIt / Tracklogger protocol pieces: commands, the identification and
// point-count answers, and the track packets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk::logit {

inline constexpr std::string_view kStopCommand = "$PMLR,06,00,02A9\r\n";
inline constexpr std::string_view kIdentCommand = "$PMLR,26,01,01,0339\r\n";
inline constexpr std::string_view kPointCountCommand = "$PMLR,58,00,02B0\r\n";
inline constexpr std::string_view kEraseCommand = "$PMLR,99,00,02B5\r\n";

// The track command for a line speed (4800 for any speed not listed).
std::string_view track_command(int speed);
// "$PMLR,59,<point>," and the four-digit sum of those characters, CR LF.
std::string restart_command(int point);
// "$PMLR,IDGPS,01,<name>,       *00\r\n", the name cut to 9 characters.
std::string owner_name_command(std::string_view name);

struct Identity {
    std::string fields[4];  // model, version, owner, further text
};
// "$PMLR,IDGPS,01,..." without CR LF; false when malformed. With the fourth
// field exactly "1.02" the checksum is not compared.
bool parse_identity(std::string_view sentence, Identity& out);

// "$PMLR,NUMTRACKPOINTS,<n>*hh" followed by CR LF, byte by byte.
class PointCountParser {
public:
    explicit PointCountParser(bool check_sum) : check_sum_(check_sum) {}
    // 0 more wanted; 1 done (count()); negative: minus the format error 1-8.
    int feed(uint8_t byte);
    long count() const { return count_; }

private:
    std::string text_;
    int state_ = 0;  // 0 prefix, 1 digits, 2 first hex, 3 second hex, 4 CR, 5 LF
    long count_ = 0;
    bool check_sum_ = true;
    uint8_t sum_ = 0;
    int given_ = 0;
};

enum class PacketType { Start, Data, End, Restart };

struct Packet {
    PacketType type = PacketType::Data;
    uint8_t sequence = 0;
    int count = 0;
    std::vector<uint8_t> records;
};

// Track packets byte by byte: 0 more wanted, 1 a packet (packet()), or minus
// the format error (2 kind, 3 sub-kind, 4 type, 5 start letters, 6 end
// letters, 7 restart letters, 8 record count, 9 checksum, 10 CR or LF).
class PacketParser {
public:
    int feed(uint8_t byte);
    const Packet& packet() const { return packet_; }
    void reset() { state_ = State::Idle; }

private:
    enum class State { Idle, Sequence, Kind, SubKind, Type, Letters, Count, Records, Sum1, Sum2, Cr, Lf };
    int fail(int code) {
        state_ = State::Idle;
        return -code;
    }
    State state_ = State::Idle;
    Packet packet_;
    std::string_view letters_;
    std::size_t letter_ = 0;
    int letter_error_ = 0;
    std::size_t wanted_ = 0;
    uint16_t sum_ = 0;
    uint16_t given_ = 0;
};

}  // namespace zk::logit
