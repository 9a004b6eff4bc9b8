/*
 * Emulates an Ascent that answers binary commands framed by on_bytes. A status query, an erase
 * that frees five sectors per call, and transfers of the track list or a track log are handled. A
 * transfer's bytes are built when a command differs from the previous transfer command, then
 * handed out one block per repeat of that command by send_next_block. The final block is numbered
 * 0 and clears the command, so a further repeat starts over. The accessors read sectors and
 * speeds_ under mutex_.
 */
#include "sim/ascent/ascent_instrument.h"
#include "sim/ascent/register.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "core/geodesy/time_base.h"
#include "core/model/system_time.h"

namespace zk::sim {

namespace {

// Body sizes after the block number: one length byte, the rest data.
constexpr std::size_t kListBody = 82;
constexpr std::size_t kLogBody = 256;

void be16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Seven bytes: marker 0xFE, then hour, minute, second, day, month, and year minus 2000.
void time_record(std::vector<uint8_t>& out, uint32_t time) {
    const SystemTime t = date_from_timestamp(time);
    out.insert(out.end(), {0xFE, static_cast<uint8_t>(t.hour), static_cast<uint8_t>(t.minute),
                           static_cast<uint8_t>(t.second), static_cast<uint8_t>(t.day), static_cast<uint8_t>(t.month),
                           static_cast<uint8_t>(t.year - 2000)});
}

// Bit 0 of the type marks a southern latitude, bit 1 a longitude of zero or east. Each coordinate
// is whole degrees times 100 plus whole minutes, then the minute fraction in 1/10000. Example:
// 46.2057 gives total 27723420, so 4612 and 3420.
void location_record(std::vector<uint8_t>& out, const DegreeFix& f) {
    uint8_t type = 0xF8;
    if (f.latitude < 0) type |= 1;
    if (f.longitude >= 0) type |= 2;
    out.push_back(type);
    for (const double degrees : {f.latitude, f.longitude}) {
        const long long total = std::llround(std::fabs(degrees) * 600000.0);
        be16(out, static_cast<int>(total / 600000 * 100 + (total / 10000) % 60));
        be16(out, static_cast<int>(total % 10000));
    }
    be16(out, f.gnss_altitude);
    out.push_back(0);
    out.push_back(0);
}

}  // namespace

std::vector<uint8_t> ascent_track_log(const AscentTrack& track, int location_before_time) {
    // The 9-byte header is marker 0xFE, big-endian id and six zeros; a track without points is
    // only this header.
    std::vector<uint8_t> out = {0xFE, static_cast<uint8_t>(track.id >> 8), static_cast<uint8_t>(track.id), 0, 0, 0, 0,
                                0, 0};
    if (track.fixes.empty()) return out;
    for (int i = 0; i < location_before_time; ++i) location_record(out, track.fixes.front());
    time_record(out, track.fixes.front().time);
    for (std::size_t i = 0; i < track.fixes.size(); ++i) {
        location_record(out, track.fixes[i]);
        // Later time records are written now and then; readers go by the first one.
        if (i % 120 == 119) time_record(out, track.fixes[i].time + 3600);
    }
    return out;
}

std::vector<uint8_t> ascent_track_list(const std::vector<AscentTrack>& tracks) {
    std::vector<uint8_t> out;
    // Two-byte count, then one 81-byte record per track: id, start hour, minute, day, month, year
    // minus 2000, and duration.
    be16(out, static_cast<int>(tracks.size()));
    for (const AscentTrack& t : tracks) {
        const uint32_t start = t.fixes.empty() ? 0 : t.fixes.front().time;
        const SystemTime s = date_from_timestamp(start);
        be16(out, t.id);
        out.insert(out.end(), {static_cast<uint8_t>(s.hour), static_cast<uint8_t>(s.minute), static_cast<uint8_t>(s.day),
                               static_cast<uint8_t>(s.month), static_cast<uint8_t>(s.year - 2000)});
        // Whole minutes at one point per second: 3599 points give 59.
        be16(out, static_cast<int>(t.fixes.size() / 60));
        out.resize(out.size() + 81 - 9, 0);
    }
    return out;
}

AscentInstrument::AscentInstrument(AscentConfig config) : config_(std::move(config)) {}

int AscentInstrument::sectors() const {
    std::lock_guard lock(mutex_);
    return config_.sectors;
}

std::vector<int> AscentInstrument::command_speeds() const {
    std::lock_guard lock(mutex_);
    return speeds_;
}

void AscentInstrument::on_bytes(Emulator& link, std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) {
        pending_.push_back(b);
        // Framing: 0x01 is complete alone, 0x03 plus one byte other than 0x03 makes two bytes, and
        // 0x03 0x03 takes four.
        const bool complete = (pending_[0] == 0x01) ||
                              (pending_.size() == 2 && pending_[0] == 0x03 && pending_[1] != 0x03) ||
                              (pending_.size() == 4 && pending_[0] == 0x03);
        // Bytes that cannot start a command are dropped one at a time.
        if (pending_[0] != 0x01 && pending_[0] != 0x03) {
            pending_.clear();
            continue;
        }
        if (!complete) continue;
        const std::vector<uint8_t> command = std::move(pending_);
        pending_.clear();
        on_command(link, command);
    }
}

void AscentInstrument::send_status(Emulator& link) {
    // The 20-byte status holds the sector count at bytes 10 and 11; the rest are constants and
    // zero padding.
    std::vector<uint8_t> answer = {2, 0x12, 0x34, 0xAB, 0xCD};
    be16(answer, 3);     // hardware
    be16(answer, 2045);  // software 2.45
    answer.push_back(0);
    be16(answer, sectors());
    answer.resize(20, 0);
    link.send(answer);
}

void AscentInstrument::send_next_block(Emulator& link, uint8_t message_id, std::size_t body) {
    const std::size_t data = body - 1;
    const std::size_t left = transfer_.size() - transfer_at_;
    // Data per block is body - 1 bytes. Example: a 600-byte log with 255 per block goes as blocks
    // 1 and 2, then 0 with 90 bytes. An empty transfer sends a single block 0.
    const std::size_t take = std::min(left, data);
    const bool last = transfer_at_ + take >= transfer_.size();
    ++block_;
    int number = last ? 0 : block_;
    // With this fault, the second log block is numbered 3.
    if (config_.skip_block_number && message_id == 4 && block_ == 2) number = 3;
    std::vector<uint8_t> message = {config_.bad_message_id ? static_cast<uint8_t>(9) : message_id};
    be16(message, number);
    // Only log blocks carry the data length; list blocks carry 0 there.
    message.push_back(message_id == 4 ? static_cast<uint8_t>(take) : 0);
    message.insert(message.end(), transfer_.begin() + static_cast<std::ptrdiff_t>(transfer_at_),
                   transfer_.begin() + static_cast<std::ptrdiff_t>(transfer_at_ + take));
    // Pads with 0xFF to the full id, number, length and data size.
    message.resize(3 + body, 0xFF);
    transfer_at_ += take;
    // Sleeps on the calling thread before sending the second log block.
    if (message_id == 4 && block_ == 2 && config_.stall_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(config_.stall_ms));
    }
    link.send(message);
    if (last) transfer_command_.clear();
}

void AscentInstrument::on_command(Emulator& link, const std::vector<uint8_t>& command) {
    {
        std::lock_guard lock(mutex_);
        // Every command's line speed is logged, even in silent mode.
        speeds_.push_back(link.line_speed());
    }
    if (config_.silent) return;
    if (command[0] == 0x01) {
        send_status(link);
        return;
    }
    if (command[1] == 0x02) {
        {
            std::lock_guard lock(mutex_);
            config_.sectors = std::max(0, config_.sectors - 5);
            if (config_.sectors == 0) config_.tracks.clear();
        }
        send_status(link);
        return;
    }
    if (command != transfer_command_) {
        // A new transfer; the same command again asks for its next block.
        transfer_command_ = command;
        transfer_at_ = 0;
        block_ = 0;
        transfer_.clear();
        if (command[1] == 0x05) {
            transfer_ = ascent_track_list(config_.tracks);
        } else {
            // An unknown id leaves transfer_ empty, so the answer is one empty block numbered 0.
            const int id = (command[2] << 8) | command[3];
            for (const AscentTrack& t : config_.tracks) {
                if (t.id == id) transfer_ = ascent_track_log(t, config_.location_before_time);
            }
            // The hang-up is armed anew at the start of each log transfer.
            if (config_.hang_up_after_bytes >= 0) link.hang_up_after(static_cast<std::size_t>(config_.hang_up_after_bytes));
        }
    }
    send_next_block(link, command[1] == 0x05 ? 5 : 4, command[1] == 0x05 ? kListBody : kLogBody);
}

std::unique_ptr<Instrument> make_ascent_instrument() {
    AscentConfig config;
    const char* files = std::getenv("ZK_ASCENT_FLIGHTS");
    std::istringstream paths(files != nullptr ? files : "");
    std::string path;
    int id = 1;
    // Empty path entries are skipped, so ids count only the files read.
    while (std::getline(paths, path, ':')) {
        if (path.empty()) continue;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        config.tracks.push_back({id++, igc_degree_fixes(text.str())});
    }
    const std::string fault = std::getenv("ZK_ASCENT_FAULT") != nullptr ? std::getenv("ZK_ASCENT_FAULT") : "";
    config.bad_message_id = fault == "message";
    config.skip_block_number = fault == "block";
    if (fault == "stall") config.stall_ms = 6000;
    if (const char* n = std::getenv("ZK_ASCENT_HANG_UP_AFTER"); n != nullptr && *n != '\0') {
        config.hang_up_after_bytes = std::atol(n);
    }
    return std::make_unique<AscentInstrument>(std::move(config));
}

}  // namespace zk::sim
