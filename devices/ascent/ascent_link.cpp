/*
 * Drives an Ascent through one SerialReader for the life of the link. identify connects the port
 * and stores the identification whose sector count erase later uses, so it must run first on the
 * same link. read_track_list fills the job's track list, and download_tracks reads the ids of the
 * selected entries from it. Short answers are gathered until the line goes silent; bulk data comes
 * as numbered fixed-size blocks, one request per block, and the downloaded tracks are spliced into
 * one time-ordered sequence.
 */
#include "devices/ascent/ascent_link.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>
#include <utility>

#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/link_timing.h"
#include "core/serial/serial_port.h"

namespace zk::ascent {

namespace {

// A pause of this length ends a short answer; a block that does not arrive within the block
// timeout fails the transfer.
constexpr int kAnswerSilenceMs = 200;
constexpr int kBlockTimeoutMs = 5000;
// Each body counts the byte at message[3] (a length for logs, unused for the list) plus the
// payload that follows it; a block adds 3 bytes of id and number in front.
constexpr std::size_t kListBody = 1 + 81;
constexpr std::size_t kLogBody = 1 + 255;
constexpr uint8_t kListMessage = 5;
constexpr uint8_t kLogMessage = 4;
// An erase that makes no progress for this many steps is not going anywhere.
constexpr int kEraseStallSteps = 50;

constexpr std::string_view kProductCaption = "Read product data";
constexpr std::string_view kTrackListCaption = "Read track list";
constexpr std::string_view kTrackLogCaption = "Read GPS track log";
constexpr std::string_view kEraseCaption = "Erase tracklog data";

// Joins a track only when it lies wholly after or wholly before the merged points. With merged
// 100..200, a track 300..400 is appended and 10..50 is prepended, but 150..250 or one starting at
// exactly 200 returns false. The later piece's first point loses its flags, so the result has no
// segment start at the junction.
bool merge_track(std::vector<TrackPoint>& merged, std::vector<TrackPoint>&& track) {
    if (track.empty()) return true;
    if (merged.empty()) {
        merged = std::move(track);
        return true;
    }
    if (merged.back().time < track.front().time) {
        track.front().flags = 0;
        merged.insert(merged.end(), track.begin(), track.end());
        return true;
    }
    if (track.back().time < merged.front().time) {
        merged.front().flags = 0;
        track.insert(track.end(), merged.begin(), merged.end());
        merged = std::move(track);
        return true;
    }
    return false;
}

}  // namespace

AscentLink::AscentLink(DeviceJob& job) : job_(job), reader_(job, 300) {}

// Silence is the normal end of an answer, so a device that sends nothing yields an empty answer
// and 0; only abort or a read error return -1.
int AscentLink::collect_answer(std::vector<uint8_t>& answer, std::string_view read_error, std::string_view caption,
                               std::string_view abort_status) {
    answer.clear();
    for (;;) {
        uint8_t byte = 0;
        const ReadStatus status = reader_.read_byte(byte, kAnswerSilenceMs);
        if (status == ReadStatus::Timeout) return 0;
        if (status == ReadStatus::Aborted) {
            report_status(job_, abort_status);
            return -1;
        }
        if (status == ReadStatus::Error) {
            report_error(job_, read_error, caption);
            return -1;
        }
        answer.push_back(byte);
    }
}

// Each round sends the identify command again; an answer that parse_identification rejects just
// starts the next round until the rounds run out.
int AscentLink::identify() {
    report_detail(job_, "");
    if (serial_connect(job_, kLineSpeed, false) != 0) return -1;
    const int rounds = connection_rounds(*job_.app, 10);
    for (int left = rounds; left > 0; --left) {
        report_status(job_, "Requesting product info (%)", {left});
        const std::array<uint8_t, 1> command{0x01};
        if (serial_write(job_, command) != 0) {
            report_error(job_, "E500 COM port write error", kProductCaption);
            return -1;
        }
        std::vector<uint8_t> answer;
        if (collect_answer(answer, "E503 COM port read error", kProductCaption, "Transfer aborted") != 0) return -1;
        if (!parse_identification(answer, identification_)) continue;
        const uint8_t* s = identification_.serial;
        char owner[40];
        std::snprintf(owner, sizeof owner, "Ascent: %02X%02X%02X%02X", s[0], s[1], s[2], s[3]);
        char line[80];
        // Software is split at 1000, so 1203 shows as "SW 1.203".
        std::snprintf(line, sizeof line, "Ascent, SNR %02X%02X%02X%02X, SW %d.%d, HW %d", s[0], s[1], s[2], s[3],
                      identification_.software / 1000, identification_.software % 1000, identification_.hardware);
        InstrumentIdentity identity;
        identity.instrument_name = "Ascent";
        identity.owner_tag = owner;
        job_.result_identity = identity;
        report_status(job_, "Product data read");
        report_detail(job_, line);
        // An abort during this pause fails identify even though the data was already read.
        if (!job_.sleep_ms(500)) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        return 0;
    }
    report_error(job_, "No valid response from GPS", "Get GPS product data");
    return -1;
}

// Each pass re-sends the command to get the next block. A first block numbered other than 1 is
// taken as the only block. After that, numbers must rise by one until block 0 ends the transfer:
// 1, 2, 0 succeeds, while 1, 3 fails.
int AscentLink::collect_blocks(std::span<const uint8_t> command, uint8_t message_id, std::size_t body_size,
                               bool length_byte, std::string_view caption, bool show_blocks,
                               std::vector<uint8_t>& out) {
    int previous = 0;
    for (;;) {
        if (serial_write(job_, command) != 0) {
            report_error(job_, "COM port write error", caption);
            return -1;
        }
        std::vector<uint8_t> message;
        const ReadStatus status = reader_.read_exact(message, 3 + body_size, kBlockTimeoutMs);
        if (status == ReadStatus::Timeout) {
            report_error(job_, "Timeout waiting for data", caption);
            return -1;
        }
        if (status == ReadStatus::Aborted) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        if (status == ReadStatus::Error) {
            report_error(job_, "COM port read error", caption);
            return -1;
        }
        if (message[0] != message_id) {
            report_error(job_, "Data error (bad message ID)", caption);
            return -1;
        }
        const int number = (message[1] << 8) | message[2];
        const bool only_block = previous == 0 && number != 1;
        if (!only_block && number != 0 && number != previous + 1) {
            report_error(job_, "Data error (bad block number)", caption);
            return -1;
        }
        // Progress is shown for block 1 and every fifth block.
        if (show_blocks && (number == 1 || number % 5 == 0)) report_status(job_, "Block %", {number});
        // The length byte is capped at the payload size so the copy stays inside the message; list
        // blocks always copy the full 81 bytes.
        const std::size_t length = length_byte ? std::min<std::size_t>(message[3], body_size - 1) : body_size - 1;
        out.insert(out.end(), message.begin() + 4, message.begin() + 4 + static_cast<std::ptrdiff_t>(length));
        if (only_block || number == 0) return 0;
        previous = number;
    }
}

int AscentLink::read_track_list() {
    report_status(job_, "Requesting track list");
    // Cleared first so that entries beyond the tracks found stay zero.
    job_.track_list_start.fill(0);
    job_.track_list_duration.fill(0);
    job_.track_list_driver.fill(0);
    std::vector<uint8_t> data;
    data.reserve(10000);
    const std::array<uint8_t, 2> command{0x03, 0x05};
    if (collect_blocks(command, kListMessage, kListBody, false, kTrackListCaption, false, data) != 0) return -1;
    std::vector<ListedTrack> tracks;
    // parse_track_list returns the announced count, so only an announced count of 0 is treated as
    // an empty list.
    if (parse_track_list(data, tracks) == 0) {
        report_error(job_, "No tracklogs found", kTrackListCaption);
        return -1;
    }
    // Sorts newest start first; stable, so tracks with equal starts keep the device's order.
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const ListedTrack& a, const ListedTrack& b) { return a.start > b.start; });
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        job_.track_list_start[i] = tracks[i].start;
        job_.track_list_duration[i] = tracks[i].duration;
        job_.track_list_driver[i] = static_cast<uint32_t>(tracks[i].id);
    }
    report_status(job_, "% tracks in track list found", {static_cast<long long>(tracks.size())});
    return 0;
}

int AscentLink::download_tracks(std::vector<TrackPoint>& points) {
    points.clear();
    int tracks = 0;
    for (int entry = 0; entry < kTrackListSize; ++entry) {
        if (!job_.selected(entry)) continue;
        report_status(job_, "Requesting track log %", {entry + 1});
        const uint32_t id = job_.track_list_driver[static_cast<std::size_t>(entry)];
        // The track id from the list is sent big-endian after the command bytes.
        const std::array<uint8_t, 4> command{0x03, 0x03, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
        std::vector<uint8_t> data;
        if (collect_blocks(command, kLogMessage, kLogBody, true, kTrackLogCaption, true, data) != 0) {
            // Every failure clears the points, so the caller never gets a partial merge.
            points.clear();
            return -1;
        }
        std::vector<TrackPoint> track;
        track.reserve(5000);
        if (const char* error = decode_track_log(data, track)) {
            report_error(job_, error, kTrackLogCaption);
            points.clear();
            return -1;
        }
        if (!merge_track(points, std::move(track))) {
            report_error(job_, "Overlapping track start/stop times", kTrackLogCaption);
            points.clear();
            return -1;
        }
        ++tracks;
    }
    report_status(job_, "% points received", {static_cast<long long>(points.size())});
    // Succeeds only if at least one selected track was downloaded.
    return tracks > 0 ? 0 : -1;
}

int AscentLink::erase() {
    // Starts from the count read by identify; with 0, no erase command is sent and success is
    // reported.
    int sectors = identification_.sectors;
    int steps_without_progress = 0;
    while (sectors != 0) {
        report_status(job_, "% non-empty sectors left", {sectors});
        const std::array<uint8_t, 2> command{0x03, 0x02};
        if (serial_write(job_, command) != 0) {
            report_error(job_, "COM port write error", kEraseCaption);
            return -1;
        }
        std::vector<uint8_t> answer;
        if (collect_answer(answer, "COM port read error", kEraseCaption, "Operation aborted") != 0) return -1;
        Identification status;
        // Each answer is parsed as an identification, and its sector count replaces the previous
        // one. Progress means the count went down; an unparsable answer counts as a step without
        // progress.
        const bool progress = parse_identification(answer, status) && status.sectors < sectors;
        if (parse_identification(answer, status)) sectors = status.sectors;
        steps_without_progress = progress ? 0 : steps_without_progress + 1;
        // For example, with 12 sectors an answer of 11 resets the counter, while 50 answers in a
        // row without a decrease end the erase with an error.
        if (steps_without_progress == kEraseStallSteps) {
            report_error(job_, "No valid response from GPS", kEraseCaption);
            return -1;
        }
    }
    report_status(job_, "Tracklog data erased");
    return 0;
}

}  // namespace zk::ascent
