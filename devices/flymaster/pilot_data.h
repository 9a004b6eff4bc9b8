// What a write-pilot-data job sends to a Flymaster: one of three sentences,
// chosen by the command that started the job.
#pragma once

#include <cstdint>
#include <string>

namespace zk {
struct App;
}

namespace zk::flymaster {

enum class PilotDataMode { PilotData, AltitudeAlarm, PilotIds };

// Carried in the job's JobData::other.
struct PilotDataRequest {
    PilotDataMode mode = PilotDataMode::PilotData;
    std::string pilot_name;          // 14
    std::string competition_number;  // 7
    std::string glider_brand;        // 14
    std::string glider_model;        // 14
    int altitude = 0;                // metres, the alarm
    int32_t comp_id = -1;            // negative: unknown
    int32_t civl_id = -1;
};

// The sentence of the request, with its checksum and line end.
std::string pilot_data_sentence(const PilotDataRequest& request);

// Checks of the input dialogs: nullptr when good, else the message
// (title "Set Flymaster data", or "Set Flymaster IDs" for the identifiers).
const char* check_pilot_data(const PilotDataRequest& request);
// The altitude alarm as typed: "Missing input", "Bad input format", "Altitude too high".
const char* parse_altitude_alarm(const std::string& text, int& metres);

}  // namespace zk::flymaster
