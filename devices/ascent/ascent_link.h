// The program's side of a conversation with an Ascent. Each operation runs on
// the job's worker thread, reports its own failures and returns 0 on success
// and -1 on failure.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/jobs/device_job.h"
#include "core/serial/serial_reader.h"
#include "devices/ascent/ascent_records.h"

namespace zk::ascent {

inline constexpr int kLineSpeed = 128000;

class AscentLink {
public:
    explicit AscentLink(DeviceJob& job);

    int identify();
    // Fills the job's track list, newest first (the track id in track_list_driver).
    int read_track_list();
    // Downloads the selected tracks and merges them in time order.
    int download_tracks(std::vector<TrackPoint>& points);
    int erase();

private:
    // Bytes until silence_ms pass without one; -1 on abort or read error (reported).
    int collect_answer(std::vector<uint8_t>& answer, std::string_view read_error, std::string_view caption,
                       std::string_view abort_status);
    // The numbered blocks of one transfer, data appended to out.
    int collect_blocks(std::span<const uint8_t> command, uint8_t message_id, std::size_t body_size, bool length_byte,
                       std::string_view caption, bool show_blocks, std::vector<uint8_t>& out);

    DeviceJob& job_;
    SerialReader reader_;
    Identification identification_;
};

}  // namespace zk::ascent
