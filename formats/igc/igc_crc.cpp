/*
 * Table-driven CRC: a 256-entry table built at compile time from the reflected polynomial lets
 * each byte cost one lookup, and the string overload feeds its bytes in order.
 */
#include "formats/igc/igc_crc.h"

#include <array>

namespace zk {

namespace {

constexpr std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = make_table();

}  // namespace

void IgcCrc::feed(uint8_t byte) {
    // The low byte of register XOR input selects the entry; the register shifts right by eight.
    register_ = (register_ >> 8) ^ kTable[(register_ ^ byte) & 0xFFU];
}

void IgcCrc::feed(std::string_view bytes) {
    for (const char c : bytes) {
        feed(static_cast<uint8_t>(c));
    }
}

}  // namespace zk
