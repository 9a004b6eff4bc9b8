/*
 * Turns a CRC register into the 16 hex characters of a G record. The register is continued with
 * the key's signature byte to give s. The four bytes of s, high byte first, and four more
 * signature bytes give a second CRC, t. Then s and t are packed low byte first into 64 bits, the
 * bits are moved by the key's permutation, and the result is printed.
 */
#include "formats/igc/igc_sign.h"

#include <array>

#include "formats/igc/igc_crc.h"

namespace zk {

std::string igc_sign(uint32_t crc_register, const IgcKey& key) {
    IgcCrc continued(crc_register);
    continued.feed(key.signature_byte);
    const uint32_t s = continued.value();
    IgcCrc t;
    t.feed(static_cast<uint8_t>((s >> 24) & 0xFFU));
    t.feed(static_cast<uint8_t>((s >> 16) & 0xFFU));
    t.feed(static_cast<uint8_t>((s >> 8) & 0xFFU));
    t.feed(static_cast<uint8_t>(s & 0xFFU));
    for (int i = 0; i < 4; ++i) {
        t.feed(key.signature_byte);
    }
    std::array<uint8_t, 8> in{};
    for (int i = 0; i < 4; ++i) {
        in[static_cast<std::size_t>(i)] = static_cast<uint8_t>((s >> (8 * i)) & 0xFFU);
        in[static_cast<std::size_t>(i + 4)] = static_cast<uint8_t>((t.value() >> (8 * i)) & 0xFFU);
    }
    std::array<uint8_t, 8> out{};
    // Output bit n takes input bit permutation[n], counting bit k as bit k%8 of byte k/8.
    for (std::size_t n = 0; n < 64; ++n) {
        const std::size_t from = key.permutation[n];
        if (((in[from / 8] >> (from % 8)) & 1U) != 0) {
            out[n / 8] = static_cast<uint8_t>(out[n / 8] | (1U << (n % 8)));
        }
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(16);
    // Bytes are printed from index 7 down in uppercase hex, two characters each, giving exactly 16
    // characters.
    for (int i = 7; i >= 0; --i) {
        const uint8_t b = out[static_cast<std::size_t>(i)];
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 0x0FU]);
    }
    return text;
}

}  // namespace zk
