// The OLC claim file: user information checks, the IGC file name, the
// URL-encoded query text and the .olc file itself.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/model/system_time.h"
#include "core/model/track_point.h"

namespace zk {

inline constexpr int kOlcProgramVersion = 477;  // "&software=Zentrak477"

// Copies letters, digits and ! $ ( ) * + , - . _ and writes every other byte
// as "%" and two upper-case hex digits. Appends to `out`, returns the length
// of `out`.
size_t url_encode(std::string& out, std::string_view in);

// The typed user information, remembered between uses (each text up to 80 characters).
struct OlcUserInfo {
    std::string first_name;
    std::string last_name;
    std::string birth_date;  // dd.mm.yy
    std::string glider_type;
    std::string call_sign;   // optional
    std::string start_place;
    std::string flight_number;
    int class_index = 2;   // into olc_classes()
    int region_index = 0;  // into olc_regions(); 0 sends no region
    bool long_file_name = false;
    bool add_enl = false;
};

// Checks "dd.mm.yy" and rewrites it as "%02d.%02d.%02d"; false when bad.
bool check_birth_date(std::string& date);

// The first failing check in dialog order (caption "User information input"),
// or empty when all pass; rewrites the birth date and sets flight_number_value.
std::string check_user_info(OlcUserInfo& info, int& flight_number_value);

// The instrument behind an IGC buffer, when the claim comes from one.
struct OlcIgcSource {
    std::string manufacturer;  // three characters
    std::string serial;
};

// IGC file name without extension, from the date of the first position.
std::string olc_igc_file_name(const SystemTime& date, int flight_number, bool long_name, const OlcIgcSource* source);

// The query text of the claim: user information, the IGC file name and the
// five claim positions (start, three turn points, finish).
std::string olc_query_text(const OlcUserInfo& info, const std::string& igc_file_name,
                           std::span<const TrackPoint> points, const std::array<int32_t, 5>& claim,
                           int program_version = kOlcProgramVersion);

// Writes the query text and, when igc_text is given, "&IGCigcIGC=" and the
// IGC file. Returns 0, or -1 with "File write error" and the system's reason.
int write_olc_file(const std::string& path, const std::string& query, const std::string* igc_text,
                   std::string& error);

}  // namespace zk
