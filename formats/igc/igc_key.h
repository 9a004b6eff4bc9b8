// The key material of the IGC security record: one signature byte and a
// permutation of the 64 bit indices. Both live in the settings
// ("IgcSignatureByte", "IgcSignaturePermutation" as 128 hexadecimal digits) so
// that installations sharing them verify each other's files. Never log or show them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zk {

class Settings;

struct IgcKey {
    uint8_t signature_byte = 0;
    std::array<uint8_t, 64> permutation{};  // output bit n takes input bit permutation[n]
};

// Parses the two stored values; nothing when the byte is out of 0..255 or the
// text is not 64 two-digit hexadecimal numbers forming a permutation of 0..63.
std::optional<IgcKey> igc_key_from_values(int32_t signature_byte, std::string_view permutation_hex);
std::optional<IgcKey> igc_key_from_settings(const Settings& settings);

}  // namespace zk
