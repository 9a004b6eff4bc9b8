/*
 * Plays an instrument that answers single text lines: RPA_ requests get the serial, device type
 * and version as little-endian hex, ACT_20_ lists the flights, ACT_21_ sends one flight's IGC text
 * through the text-fault path, ACT_31_00 lists the stored waypoints, and ACT_32_00 makes the next
 * line a waypoint upload. Each flight's list line is built once, when make_iqbasic_flight turns
 * the Flytec flight fields into this instrument's list format. Every line received is recorded
 * under the mutex for requests(), and waypoint_lines() copies the stored waypoints under the same
 * mutex.
 */
#include "sim/iqbasic/iqbasic_instrument.h"
#include "sim/iqbasic/register.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "sim/flytec/flytec_instrument.h"

namespace zk::sim {

namespace {

// Little-endian hexadecimal pairs, lowest byte first, as many as the value needs (at least one).
std::string little_endian_hex(uint32_t value) {
    std::string text;
    // The do-while gives zero its one pair "00". For example, 1137 (0x471) gives "71" and then
    // "04", so the result is "7104".
    do {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", value & 0xFFU);
        text += pair;
        value >>= 8;
    } while (value != 0);
    return text;
}

}  // namespace

IqBasicFlight make_iqbasic_flight(std::string igc, int number) {
    const FlytecFlight listed = make_flytec_flight(std::move(igc));
    IqBasicFlight flight;
    flight.number = number;
    const std::string& d = listed.list_date;  // dd.mm.yy
    // The listed date comes as dd.mm.yy and the list line wants yy.mm.dd, so the two-digit fields
    // are swapped end for end. Any length other than 8 gives "00.00.00".
    const std::string date = d.size() == 8 ? d.substr(6, 2) + "." + d.substr(3, 2) + "." + d.substr(0, 2) : "00.00.00";
    flight.list_line = std::to_string(number) + "; " + date + "; " + listed.list_start + "; 0; " + listed.list_duration;
    flight.igc = listed.igc;
    return flight;
}

IqBasicInstrument::IqBasicInstrument(IqBasicConfig config) : config_(std::move(config)) {}

std::vector<std::string> IqBasicInstrument::waypoint_lines() const {
    std::lock_guard lock(mutex_);
    return config_.waypoint_lines;
}

std::vector<std::string> IqBasicInstrument::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void IqBasicInstrument::on_line(Emulator& link, std::string_view line) {
    std::string text(line);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(text);
    }
    if (config_.silent) return;
    // The line after ACT_32_00 is taken as a waypoint whatever it says. The flag is cleared first,
    // so only that one line is taken.
    if (upload_follows_) {
        upload_follows_ = false;
        // Uploads count from 0, and the count rises for rejected uploads too, so the default -1
        // never matches. A rejected line stays in requests_ but is not stored.
        const bool reject = uploads_++ == config_.reject_waypoint;
        if (reject) {
            link.send_line("Error: bad waypoint");
            return;
        }
        {
            std::lock_guard lock(mutex_);
            config_.waypoint_lines.push_back(text);
        }
        link.send_line(" Done");
        return;
    }
    if (text == "RPA_00") {
        link.send_line("RPA_00_" + little_endian_hex(config_.serial));
    } else if (text == "RPA_01") {
        link.send_line("RPA_01_" + little_endian_hex(config_.device_type));
    } else if (text == "RPA_02") {
        link.send_line("RPA_02_" + little_endian_hex(config_.version));
    } else if (text.rfind("ACT_20_", 0) == 0) {
        for (const IqBasicFlight& flight : config_.flights) link.send_line(flight.list_line);
    } else if (text.rfind("ACT_21_", 0) == 0 && text.size() == 9) {
        // The size check leaves exactly two hex digits, so "ACT_21_19" asks for flight 25, the
        // first number the factory hands out. A number with no flight gets no answer.
        const int number = static_cast<int>(std::strtol(text.substr(7).c_str(), nullptr, 16));
        for (const IqBasicFlight& flight : config_.flights) {
            if (flight.number == number) {
                send_text_with_faults(link, flight.igc, config_.faults);
                break;
            }
        }
    } else if (text == "ACT_31_00") {
        // waypoint_lines() takes the mutex itself, so it is called here with no lock held.
        const std::vector<std::string> lines = waypoint_lines();
        for (const std::string& w : lines) link.send_line(w);
        link.send_line(lines.empty() ? "No Data" : "Done");
    } else if (text == "ACT_32_00") {
        upload_follows_ = true;
    }
}

std::unique_ptr<Instrument> make_iqbasic_instrument() {
    IqBasicConfig config;
    if (const char* type = std::getenv("ZK_IQBASIC_TYPE"); type != nullptr && *type != '\0') {
        config.device_type = static_cast<uint32_t>(std::atoi(type));
    }
    config.faults = text_faults_from_env("ZK_IQBASIC_");
    const char* files = std::getenv("ZK_IQBASIC_FLIGHTS");
    std::istringstream paths(files != nullptr ? files : "");
    std::string path;
    // Flights are numbered from 25 in the order of the ':'-separated paths. Empty entries are
    // skipped without using up a number.
    int number = 25;
    while (std::getline(paths, path, ':')) {
        if (path.empty()) continue;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        config.flights.push_back(make_iqbasic_flight(text.str(), number++));
    }
    return std::make_unique<IqBasicInstrument>(std::move(config));
}

}  // namespace zk::sim
