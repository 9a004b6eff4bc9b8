/*
 * Builds the IGC signing key from the two stored settings. The signature byte must fall in 0..255,
 * and the 128-character text must decode into 64 two-digit hexadecimal numbers that together form
 * a permutation of 0..63. Any failure gives nullopt.
 */
#include "formats/igc/igc_key.h"

#include "core/geodesy/text.h"
#include "core/settings/settings.h"

namespace zk {

std::optional<IgcKey> igc_key_from_values(int32_t signature_byte, std::string_view permutation_hex) {
    if (signature_byte < 0 || signature_byte > 255 || permutation_hex.size() != 128) {
        return std::nullopt;
    }
    IgcKey key;
    key.signature_byte = static_cast<uint8_t>(signature_byte);
    std::array<bool, 64> seen{};
    for (std::size_t i = 0; i < 64; ++i) {
        const int high = hex_digit_value(permutation_hex[2 * i]);
        const int low = hex_digit_value(permutation_hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        const int index = high * 16 + low;
        // The seen flags reject repeats. Since 64 distinct values fit in 0..63, each index appears
        // exactly once. For example, "0A" gives 10.
        if (index > 63 || seen[static_cast<std::size_t>(index)]) return std::nullopt;
        seen[static_cast<std::size_t>(index)] = true;
        key.permutation[i] = static_cast<uint8_t>(index);
    }
    return key;
}

std::optional<IgcKey> igc_key_from_settings(const Settings& settings) {
    return igc_key_from_values(settings.number("IgcSignatureByte"), settings.text("IgcSignaturePermutation"));
}

}  // namespace zk
