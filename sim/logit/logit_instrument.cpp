/*
 * Plays a LogIt or Tracklogger that answers $PMLR commands: identification and point count as NMEA
 * sentences, the track as binary mlr packets, erase, owner name and a restart point. on_line
 * records each command along with the line speed at that moment. The track command hands off to
 * send_track, which first waits for the line speed the command named. A restart command only
 * stores the point; the next track transfer uses it and clears it. The track faults are cleared as
 * they are used, so each happens at most once per instrument.
 */
#include "sim/logit/logit_instrument.h"
#include "sim/logit/register.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "sim/mlr/mlr_instrument.h"

namespace zk::sim {

namespace {

constexpr std::size_t kPerPacket = 16;

// The four characters starting at the "01" of "$PMLR,24,02,01" name the speed. For example, "0103"
// gives 115200, and an unknown code falls back to 4800.
int speed_of(std::string_view code) {
    if (code == "0100") return 19200;
    if (code == "0101") return 38400;
    if (code == "0102") return 57600;
    if (code == "0103") return 115200;
    return 4800;
}

}  // namespace

LogitInstrument::LogitInstrument(LogitConfig config) : config_(std::move(config)) {}

std::vector<std::string> LogitInstrument::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<int> LogitInstrument::speeds_seen() const {
    std::lock_guard lock(mutex_);
    return speeds_;
}

std::string LogitInstrument::owner() const {
    std::lock_guard lock(mutex_);
    return config_.owner;
}

std::size_t LogitInstrument::points() const {
    std::lock_guard lock(mutex_);
    return config_.track.size();
}

void LogitInstrument::send_sentence(Emulator& link, std::string_view body, bool wrong_checksum) {
    std::string s = nmea_sentence(body);
    const std::size_t star = s.rfind('*');
    // Flips the second checksum digit between '0' and '1', and any other digit becomes '0', so the
    // sum is always wrong.
    if (wrong_checksum) s[star + 2] = s[star + 2] == '0' ? '1' : '0';
    if (config_.lower_case_checksums) {
        for (std::size_t i = star + 1; i < star + 3; ++i) {
            if (s[i] >= 'A' && s[i] <= 'F') s[i] = static_cast<char>(s[i] - 'A' + 'a');
        }
    }
    link.send(s);
}

void LogitInstrument::on_line(Emulator& link, std::string_view line) {
    if (config_.silent) return;
    // Anything before the first '$' is dropped, both from the record and from the matching.
    const std::size_t dollar = line.find('$');
    if (dollar == std::string_view::npos) return;
    const std::string text(line.substr(dollar));
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(text);
        speeds_.push_back(link.line_speed());
    }
    if (text == "$PMLR,26,01,01,0339") {
        send_sentence(link,
                      "PMLR,IDGPS,01," + config_.model + "," + config_.version + "," + config_.owner + "," +
                          config_.further,
                      config_.wrong_ident_checksum);
    } else if (text == "$PMLR,58,00,02B0") {
        send_sentence(link, "PMLR,NUMTRACKPOINTS," + std::to_string(config_.track.size()), false);
    } else if (text.rfind("$PMLR,24,02,01", 0) == 0 && text.size() >= 16) {
        send_track(link, speed_of(std::string_view(text).substr(12, 4)));
    } else if (text == "$PMLR,99,00,02B5") {
        std::lock_guard lock(mutex_);
        config_.track.clear();
    } else if (text.rfind("$PMLR,59,", 0) == 0) {
        const std::size_t comma = text.find(',', 9);
        if (comma == std::string::npos) return;
        unsigned sum = 0;
        // The command up to and including the comma after the point is summed byte by byte. The
        // low 16 bits, written as four upper-case hex digits, must equal the rest of the line;
        // otherwise the restart is ignored.
        for (std::size_t i = 0; i <= comma; ++i) sum += static_cast<unsigned char>(text[i]);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", sum & 0xFFFFU);
        if (text.substr(comma + 1) == hex) restart_at_ = std::atoi(text.c_str() + 9);
    } else if (text.rfind("$PMLR,IDGPS,01,", 0) == 0) {
        const std::size_t end = text.find(',', 15);
        std::lock_guard lock(mutex_);
        // The owner is the field from character 15 up to the next comma, or to the end of the
        // line.
        config_.owner = text.substr(15, end == std::string::npos ? std::string::npos : end - 15);
    }
}

void LogitInstrument::send_track(Emulator& link, int speed) {
    // The program switches the line after its command (even to the speed it is at).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // At 4800 there is nothing to wait for. At other speeds it polls every 10 ms for up to 3 s,
    // then sends anyway.
    while (speed != 4800 && link.line_speed() != speed && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Adds a further pause before the first packet, longer at 4800, and then records the speed the
    // transfer actually runs at.
    std::this_thread::sleep_for(std::chrono::milliseconds(speed == 4800 ? 800 : 150));
    {
        std::lock_guard lock(mutex_);
        speeds_.push_back(link.line_speed());
    }
    if (config_.hang_up_after_bytes >= 0) {
        link.hang_up_after(static_cast<std::size_t>(config_.hang_up_after_bytes));
        config_.hang_up_after_bytes = -1;
    }
    // Sequence numbers start at 0x20 and rise by one per packet, counting the opening RESTART or
    // DEBUT packet.
    uint8_t sequence = 0x20;
    std::size_t first = 0;
    if (restart_at_ > 0) {
        link.send(mlr_packet('T', sequence++, 'R', {'E', 'S', 'T', 'A', 'R', 'T'}));
        // restart_at_ counts points from 1. For example, point 33 starts at index 32, so the first
        // data packet has index 2 and carries points 33 to 48.
        first = static_cast<std::size_t>(restart_at_ - 1);
        restart_at_ = 0;
    } else {
        link.send(mlr_packet('T', sequence++, 'D', {'E', 'B', 'U', 'T'}));
    }
    const std::vector<ServedFix>& track = config_.track;
    for (std::size_t at = first; at < track.size(); at += kPerPacket) {
        const int index = static_cast<int>(at / kPerPacket);
        const std::size_t n = std::min(kPerPacket, track.size() - at);
        // Each data packet holds a count byte and then up to 16 track records, numbered from 1
        // across the whole track.
        std::vector<uint8_t> body(1, static_cast<uint8_t>(n));
        for (std::size_t i = at; i < at + n; ++i) {
            const std::vector<uint8_t> r = mlr_track_record(static_cast<uint16_t>(i + 1), track[i], false, false);
            for (const uint8_t b : r) body.push_back(b);
        }
        if (index == config_.skip_sequence_at) {
            config_.skip_sequence_at = -1;
            // Skipping a sequence number leaves a gap the receiver can see; this happens only
            // once.
            ++sequence;
        }
        std::vector<uint8_t> packet = mlr_packet('T', sequence++, 0, body);
        bool damaged = false;
        if (index == config_.corrupt_packet) {
            config_.corrupt_packet = -1;
            // Flips the lowest bit of the third byte from the end of the packet.
            packet[packet.size() - 3] ^= 0x01;
            damaged = true;
        }
        if (index == config_.stall_before_packet) {
            config_.stall_before_packet = -1;
            link.stall_next(config_.stall_ms);
        }
        link.send(packet);
        // Stops at once when the line has dropped, without the closing packet.
        if (link.hung_up()) return;
        // The line glitch that damaged the packet ends this transfer; the
        // program may ask to go on with a restart command.
        if (damaged) return;
    }
    // The closing packet takes the number after the last data packet. An empty track sends only
    // the opening packet and this one.
    link.send(mlr_packet('T', sequence, 'F', {'I', 'N'}));
}

std::unique_ptr<Instrument> make_logit_instrument() {
    LogitConfig config;
    config.track = fixes_from_environment("ZK_LOGIT_FLIGHT");
    if (const char* v = std::getenv("ZK_LOGIT_MODEL")) config.model = v;
    // An unset or empty variable keeps the fallback.
    auto env_long = [](const char* name, long fallback) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0' ? std::atol(v) : fallback;
    };
    config.corrupt_packet = static_cast<int>(env_long("ZK_LOGIT_CORRUPT_PACKET", -1));
    config.stall_before_packet = static_cast<int>(env_long("ZK_LOGIT_STALL_PACKET", -1));
    config.stall_ms = static_cast<int>(env_long("ZK_LOGIT_STALL_MS", 3000));
    config.hang_up_after_bytes = env_long("ZK_LOGIT_HANG_UP_AFTER", -1);
    return std::make_unique<LogitInstrument>(std::move(config));
}

}  // namespace zk::sim
