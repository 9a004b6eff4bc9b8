/*
 * Builds the pilot-data, altitude-alarm and pilot-ID sentences from a request, cutting each text
 * to the width it is sent with, and checks dialog input; '*' is refused because with_checksum puts
 * it in front of the checksum.
 */
#include "devices/flymaster/pilot_data.h"

#include <cstdio>

#include "devices/flymaster/sentences.h"

namespace zk::flymaster {

namespace {

std::string cut(const std::string& text, std::size_t n) { return text.substr(0, n); }

// A negative ID leaves its field empty, e.g. comp_id -1 with civl_id 42 gives "$PFMIDS,,42,...".
std::string id_text(int32_t id) { return id < 0 ? std::string() : std::to_string(id); }

// Only the characters that will be sent are checked: a '*' past the cut width is dropped by cut
// and so accepted.
bool has_star(const std::string& text, std::size_t n) { return cut(text, n).find('*') != std::string::npos; }

}  // namespace

std::string pilot_data_sentence(const PilotDataRequest& r) {
    switch (r.mode) {
    case PilotDataMode::PilotData:
        return with_checksum("$PFMPLT," + cut(r.pilot_name, 14) + "," + cut(r.competition_number, 7) + "," +
                             cut(r.glider_brand, 14) + "," + cut(r.glider_model, 14) + ",");
    case PilotDataMode::AltitudeAlarm:
        return with_checksum("$PFMALT," + std::to_string(r.altitude) + ",");
    case PilotDataMode::PilotIds:
        return with_checksum("$PFMIDS," + id_text(r.comp_id) + "," + id_text(r.civl_id) + "," +
                             cut(r.pilot_name, 14));
    }
    return {};
}

const char* check_pilot_data(const PilotDataRequest& r) {
    if (has_star(r.pilot_name, 14)) return "Pilot name contains '*'";
    if (r.mode != PilotDataMode::PilotData) return nullptr;
    if (has_star(r.competition_number, 7)) return "Comp. number contains '*'";
    if (has_star(r.glider_brand, 14)) return "Glider brand contains '*'";
    if (has_star(r.glider_model, 14)) return "Glider model contains '*'";
    return nullptr;
}

// Blanks may surround the digits, nothing else: "  850 " gives 850, "   " Missing input, "8 5" or
// "-5" Bad input format, and metres is left unchanged on any error.
const char* parse_altitude_alarm(const std::string& text, int& metres) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return "Missing input";
    long value = 0;
    const std::size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        if (value > 100000) value = 100000;  // far above the limit; no overflow
    }
    const std::size_t digits_end = i;
    while (i < text.size() && text[i] == ' ') ++i;
    if (digits_end == first || i != text.size()) return "Bad input format";
    if (value > 11000) return "Altitude too high";
    metres = static_cast<int>(value);
    return nullptr;
}

}  // namespace zk::flymaster
