// Small texts of a CTR record: blank collapsing, class codes and the height
// values derived from the floor and ceiling texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zk::airspace {

// Leading blanks removed, inner runs of blanks made one blank, a trailing blank removed.
std::string collapse_ctr_blanks(std::string_view text);

// 0..11 for A B C D E P Q R W CTR CTZ GP (whole text, case ignored), else 12.
int32_t ctr_class_code(std::string_view class_text);
// The label of a class code ("A" .. "GP", "?" for 12).
std::string_view ctr_class_label(int32_t code);

// Leading digits as they stand, "FL n" as n * 100, "UNLIMITED" as 999999, else 0.
int32_t ctr_height_value(std::string_view text);

// Metres from a floor or ceiling text for the GPX output: a number, optional
// blanks and an optional unit m / M (as is) or ft / FT (x 0.3048).
double ctr_height_metres(std::string_view text);

}  // namespace zk::airspace
