// Small text routines of the device protocols: NMEA-style sentence checking
// and the filling of progress templates.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zk {

// Checks "$...*hh" (hh: XOR of every character between '$' and '*', either
// case) and splits the part before '*' at each ','. The first field starts at
// the '$' (field 0 of "$GPWPL,1,2*hh" is "$GPWPL"). Fields beyond fields.size()
// are dropped. Returns the number of fields stored, or
//  -1 no leading '$', -2 bad hex digit (or fewer than two), -3 a character
//  after the two digits, -4 checksum mismatch, -5 no '*'.
// The views point into sentence.
int nmea_split(std::string_view sentence, std::span<std::string_view> fields);

// Copies tmpl and replaces each '%' in turn by the next number, in decimal
// without padding ("Block %" with 7 gives "Block 7"). A '%' left over when the
// numbers run out stays as it is. Up to four numbers are used.
std::string fill_number_args(std::string_view tmpl, std::span<const int64_t> numbers);
std::string fill_number_args(std::string_view tmpl, std::initializer_list<int64_t> numbers);

template <typename... Numbers>
std::string fill_numbers(std::string_view tmpl, Numbers... numbers) {
    const int64_t values[] = {static_cast<int64_t>(numbers)..., 0};
    return fill_number_args(tmpl, std::span<const int64_t>(values, sizeof...(Numbers)));
}

// The XOR of the characters of a sentence body (what follows '$'), as sent
// after '*' in upload sentences.
uint8_t nmea_checksum(std::string_view body);

}  // namespace zk
