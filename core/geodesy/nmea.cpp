/*
 * Checks and splits NMEA-style sentences and fills '%' placeholders in progress templates;
 * nmea_split uses nmea_checksum on the text between '$' and '*' and hex_digit_value for the two
 * digits.
 */
#include "core/geodesy/nmea.h"

#include <algorithm>

#include "core/geodesy/text.h"

namespace zk {

uint8_t nmea_checksum(std::string_view body) {
    uint8_t sum = 0;
    for (const char c : body) sum = static_cast<uint8_t>(sum ^ static_cast<uint8_t>(c));
    return sum;
}

int nmea_split(std::string_view sentence, std::span<std::string_view> fields) {
    // The checks run in a fixed order and the first failing one decides the code: a missing '*' is
    // -5 whatever else is wrong, and "$A*4" with one digit is -2.
    if (sentence.empty() || sentence.front() != '$') return -1;
    const std::size_t star = sentence.find('*');
    if (star == std::string_view::npos) return -5;
    if (sentence.size() < star + 3) return -2;
    const int high = hex_digit_value(sentence[star + 1]);
    const int low = hex_digit_value(sentence[star + 2]);
    if (high < 0 || low < 0) return -2;
    if (sentence.size() > star + 3) return -3;
    const std::string_view body = sentence.substr(0, star);
    if (nmea_checksum(body.substr(1)) != high * 16 + low) return -4;

    int found = 0;
    std::size_t start = 0;
    // Each comma closes one field and the last one runs up to '*', so "$A,,B" gives "$A", "", "B",
    // and a trailing comma gives an empty last field.
    while (static_cast<std::size_t>(found) < fields.size()) {
        const std::size_t comma = body.find(',', start);
        fields[found++] = body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return found;
}

std::string fill_number_args(std::string_view tmpl, std::span<const int64_t> numbers) {
    // Numbers past the fourth are ignored, so a fifth '%' stays in the output.
    const std::size_t usable = std::min<std::size_t>(numbers.size(), 4);
    std::string out;
    out.reserve(tmpl.size() + 16);
    std::size_t next = 0;
    for (const char c : tmpl) {
        if (c == '%' && next < usable) {
            out += std::to_string(numbers[next++]);
        } else {
            out += c;
        }
    }
    return out;
}

std::string fill_number_args(std::string_view tmpl, std::initializer_list<int64_t> numbers) {
    return fill_number_args(tmpl, std::span<const int64_t>(numbers.begin(), numbers.size()));
}

}  // namespace zk
