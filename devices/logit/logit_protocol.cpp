/*
 * Builds the text commands sent to a LogIt device and parses what it sends back: the identity
 * sentence in one call, and the point-count line and the binary track packets byte by byte. Both
 * byte parsers keep their state between feed calls and return 0 while more bytes are needed and 1
 * once a line or packet is complete.
 */
#include "devices/logit/logit_protocol.h"

#include <array>
#include <cstdio>

#include "core/geodesy/nmea.h"
#include "core/geodesy/text.h"

namespace zk::logit {

namespace {

constexpr std::string_view kIdentPrefix = "$PMLR,IDGPS,01,";
constexpr std::string_view kCountPrefix = "$PMLR,NUMTRACKPOINTS,";
// Length limits for the four identity fields after leading blanks are skipped.
constexpr std::size_t kFieldLimits[4] = {20, 20, 20, 40};

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

}  // namespace

// Any speed not listed gets the default command string.
std::string_view track_command(int speed) {
    switch (speed) {
    case 19200: return "$PMLR,24,02,0100,0398\r\n";
    case 38400: return "$PMLR,24,02,0101,0399\r\n";
    case 57600: return "$PMLR,24,02,0102,039A\r\n";
    case 115200: return "$PMLR,24,02,0103,039B\r\n";
    default: return "$PMLR,24,02,0110,0388\r\n";
    }
}

// The checksum is the plain sum of the command's characters modulo 65536, written as four
// uppercase hex digits with no '*': point 5 gives "$PMLR,59,5,0286" followed by CR LF.
std::string restart_command(int point) {
    char text[32];
    std::snprintf(text, sizeof text, "$PMLR,59,%d,", point);
    unsigned sum = 0;
    for (const char* c = text; *c != '\0'; ++c) sum += static_cast<unsigned char>(*c);
    char tail[16];
    std::snprintf(tail, sizeof tail, "%04X\r\n", sum & 0xFFFFU);
    return std::string(text) + tail;
}

std::string owner_name_command(std::string_view name) {
    // The name is cut to nine characters and followed by a fixed tail.
    return std::string(kIdentPrefix) + std::string(name.substr(0, 9)) + ",       *00\r\n";
}

// The last '*' must have exactly two characters after it. The first three fields end at commas,
// and the fourth takes the rest up to the '*', commas included; each loses its leading blanks and
// is cut to its limit. With version "1.02", only the two characters after '*' must be hex digits;
// otherwise the whole sentence must pass nmea_split. out changes only on success.
bool parse_identity(std::string_view sentence, Identity& out) {
    if (sentence.substr(0, kIdentPrefix.size()) != kIdentPrefix) return false;
    const std::size_t star = sentence.rfind('*');
    if (star == std::string_view::npos || sentence.size() != star + 3) return false;
    // Fields between the prefix and '*'.
    std::string_view rest = sentence.substr(kIdentPrefix.size(), star - kIdentPrefix.size());
    std::string_view f[4];
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = rest.find(',');
        if (i < 3 && comma == std::string_view::npos) return false;
        f[i] = skip_blanks(i < 3 ? rest.substr(0, comma) : rest).substr(0, kFieldLimits[i]);
        if (i < 3) rest.remove_prefix(comma + 1);
    }
    if (f[3] != "1.02") {
        std::array<std::string_view, 1> unused{};
        if (nmea_split(sentence, unused) < 0) return false;
    } else if (hex_digit_value(sentence[star + 1]) < 0 || hex_digit_value(sentence[star + 2]) < 0) {
        return false;
    }
    for (int i = 0; i < 4; ++i) out.fields[i] = std::string(f[i]);
    return true;
}

// State 0 matches the count prefix from '$' on and ignores bytes before the '$'. State 1 reads
// decimal digits up to '*', states 2 and 3 read the two checksum digits, and then CR and LF must
// follow. The XOR sum covers each character after '$' up to, but not including, the '*'.
int PointCountParser::feed(uint8_t byte) {
    const char c = static_cast<char>(byte);
    switch (state_) {
    case 0:
        if (text_.empty() && c != '$') return 0;
        text_ += c;
        if (text_.size() > 1) sum_ ^= byte;
        // A mismatch resets the text and the sum and returns -1.
        if (c != kCountPrefix[text_.size() - 1]) {
            text_.clear();
            sum_ = 0;
            return -1;
        }
        if (text_.size() == kCountPrefix.size()) state_ = 1;
        return 0;
    case 1:
        if (c == '\r' || c == '\n') return -2;
        if (c == '*') {
            state_ = 2;
            return 0;
        }
        if (c < '0' || c > '9') return -3;
        sum_ ^= byte;
        count_ = count_ * 10 + (c - '0');
        // Counts above 10000000 are rejected with -4.
        if (count_ > 10000000) return -4;
        return 0;
    case 2:
    case 3: {
        if (c == '\r' || c == '\n') return -5;
        const int v = hex_digit_value(c);
        if (v < 0) return -6;
        given_ = given_ * 16 + v;
        ++state_;
        return 0;
    }
    case 4:
        if (c != '\r') return -7;
        state_ = 5;
        return 0;
    default:
        if (c != '\n') return -7;
        // The checksum is compared only when enabled.
        if (check_sum_ && given_ != sum_) return -8;
        return 1;
    }
}

// Frame: the start byte 0x8B, a sequence byte, 'T', 1 and a type byte. Then comes either a count
// of 1 to 16 with count times 18 record bytes, or the rest of a keyword. A big-endian 16-bit sum
// and CR LF close the frame. The sum adds every byte from the start byte through the payload,
// modulo 65536.
int PacketParser::feed(uint8_t byte) {
    switch (state_) {
    case State::Idle:
        if (byte == 0x8B) {
            packet_ = Packet{};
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
        if (byte != 'T') return fail(2);
        state_ = State::SubKind;
        return 0;
    case State::SubKind:
        sum_ = static_cast<uint16_t>(sum_ + byte);
        if (byte != 1) return fail(3);
        state_ = State::Type;
        return 0;
    case State::Type:
        sum_ = static_cast<uint16_t>(sum_ + byte);
        switch (byte) {
        case 0:
            packet_.type = PacketType::Data;
            state_ = State::Count;
            return 0;
        case 'D':
            packet_.type = PacketType::Start;
            letters_ = "DEBUT";
            letter_error_ = 5;
            break;
        case 'F':
            packet_.type = PacketType::End;
            letters_ = "FIN";
            letter_error_ = 6;
            break;
        case 'R':
            packet_.type = PacketType::Restart;
            letters_ = "RESTART";
            letter_error_ = 7;
            break;
        default:
            return fail(4);
        }
        // For Start, End and Restart the type byte is the keyword's first letter, so matching
        // resumes at letter 1, with each keyword's own error code.
        letter_ = 1;
        state_ = State::Letters;
        return 0;
    case State::Letters:
        sum_ = static_cast<uint16_t>(sum_ + byte);
        if (byte != static_cast<uint8_t>(letters_[letter_])) return fail(letter_error_);
        if (++letter_ == letters_.size()) state_ = State::Sum1;
        return 0;
    case State::Count:
        sum_ = static_cast<uint16_t>(sum_ + byte);
        if (byte < 1 || byte > 16) return fail(8);
        packet_.count = byte;
        wanted_ = static_cast<std::size_t>(byte) * 18;
        state_ = State::Records;
        return 0;
    case State::Records:
        sum_ = static_cast<uint16_t>(sum_ + byte);
        packet_.records.push_back(byte);
        if (packet_.records.size() == wanted_) state_ = State::Sum1;
        return 0;
    case State::Sum1:
        given_ = static_cast<uint16_t>(byte << 8);
        state_ = State::Sum2;
        return 0;
    case State::Sum2:
        given_ = static_cast<uint16_t>(given_ | byte);
        if (given_ != sum_) return fail(9);
        state_ = State::Cr;
        return 0;
    case State::Cr:
        if (byte != '\r') return fail(10);
        state_ = State::Lf;
        return 0;
    case State::Lf:
        state_ = State::Idle;
        // A bad LF returns -10 directly, with the parser already back in Idle.
        return byte == '\n' ? 1 : -10;
    }
    return 0;
}

}  // namespace zk::logit
