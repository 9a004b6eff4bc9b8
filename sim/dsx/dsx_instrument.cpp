/*
 * Emulates a DSX instrument that reads CR-terminated text commands and answers each one at once.
 * It answers with a wake-up greeting, the flight list, a flight's IGC text, or a stored pilot
 * line, and it stores pilot lines and a telephone number sent by the program. Every command is
 * logged with the line speed it arrived at. commands_, pilot_lines and telephone are read through
 * accessors under mutex_.
 */
#include "sim/dsx/dsx_instrument.h"
#include "sim/dsx/register.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace zk::sim {

DsxFlight make_dsx_flight(std::string igc, int number) {
    DsxFlight flight;
    flight.number = number;
    std::istringstream lines(igc);
    std::string line;
    while (std::getline(lines, line)) flight.records += !line.empty() && line[0] == 'B' ? 1 : 0;
    flight.igc = std::move(igc);
    return flight;
}

DsxInstrument::DsxInstrument(DsxConfig config) : config_(std::move(config)) {}

std::vector<DsxCommand> DsxInstrument::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::array<std::string, 5> DsxInstrument::pilot_lines() const {
    std::lock_guard lock(mutex_);
    return config_.pilot_lines;
}

std::string DsxInstrument::telephone() const {
    std::lock_guard lock(mutex_);
    return config_.telephone;
}

void DsxInstrument::on_bytes(Emulator& link, std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) {
        // Each CR ends a command, even an empty one; LF is dropped wherever it appears.
        if (b == '\r') {
            on_command(link, pending_);
            pending_.clear();
        } else if (b != '\n') {
            pending_ += static_cast<char>(b);
        }
    }
}

void DsxInstrument::on_command(Emulator& link, const std::string& command) {
    {
        std::lock_guard lock(mutex_);
        // Logged before the silent check, so silent mode still records commands.
        commands_.push_back({command, link.line_speed()});
    }
    if (config_.silent) return;
    if (command == "V1") {
        // The split answer goes out in two writes and starts with '#'.
        if (config_.split_wake_answer) {
            link.send(std::string_view("#Co"));
            link.send(std::string_view("nn\n\r\r\n#"));
        } else {
            link.send(std::string_view("Conn\n\r\r\n#"));
        }
    } else if (command == "FL") {
        std::string list;
        for (const DsxFlight& f : config_.flights) {
            char line[40];
            // Example: flight 7 with 1234 records gives "007 recs n.001234"; both fields are taken
            // modulo their width.
            std::snprintf(line, sizeof line, "%03d recs n.%06d\r\n", f.number % 1000, f.records % 1000000);
            list += line;
        }
        list += config_.list_tail;
        link.send(list + "#");
    } else if (command.size() == 4 && command[0] == 'F') {
        // "F007" selects flight 7; an unknown number gets no answer.
        const int number = std::atoi(command.c_str() + 1);
        for (const DsxFlight& f : config_.flights) {
            if (f.number != number) continue;
            // The closing "ZZZZ" and prompt follow only when send_text_with_faults returns true.
            if (send_text_with_faults(link, f.igc, config_.faults)) link.send(std::string_view("ZZZZ\r\n#"));
            break;
        }
    } else if (command.size() == 2 && command[0] == 'E' && command[1] >= '1' && command[1] <= '5') {
        // pilot_lines() locks on its own, so no lock is held here.
        link.send(pilot_lines()[static_cast<std::size_t>(command[1] - '1')] + "\r");
    } else if (command.size() >= 2 && command[0] == 'H' && command[1] >= '1' && command[1] <= '5') {
        std::lock_guard lock(mutex_);
        // H1 to H5 replace the matching line with the rest of the command.
        config_.pilot_lines[static_cast<std::size_t>(command[1] - '1')] = command.substr(2);
    } else if (command.rfind("C1", 0) == 0) {
        std::lock_guard lock(mutex_);
        config_.telephone = command.substr(2);
    }
}

std::unique_ptr<Instrument> make_dsx_instrument() {
    DsxConfig config;
    // Faults come from the ZK_DSX_ variables; flights are numbered from 1 in the order of their
    // non-empty paths.
    config.faults = text_faults_from_env("ZK_DSX_");
    const char* files = std::getenv("ZK_DSX_FLIGHTS");
    std::istringstream paths(files != nullptr ? files : "");
    std::string path;
    int number = 1;
    while (std::getline(paths, path, ':')) {
        if (path.empty()) continue;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        config.flights.push_back(make_dsx_flight(text.str(), number++));
    }
    return std::make_unique<DsxInstrument>(std::move(config));
}

}  // namespace zk::sim
