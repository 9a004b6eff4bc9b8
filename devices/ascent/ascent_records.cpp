/*
 * Decodes Ascent byte data: the identification answer, track list records and track-log records,
 * with every multi-byte field big-endian. Dates go through SystemTime to timestamp_from_date, with
 * one-byte years counted from 2000. A track log is a 9-byte header followed by 7-byte time records
 * and 13-byte location records. Only the first time record sets the clock, and each point after it
 * takes the next second.
 */
#include "devices/ascent/ascent_records.h"

#include <cmath>

#include "core/geodesy/time_base.h"
#include "core/model/system_time.h"

namespace zk::ascent {

namespace {

constexpr std::size_t kListRecord = 81;
constexpr std::size_t kHeader = 9;
constexpr std::size_t kTimeRecord = 7;
constexpr std::size_t kLocationRecord = 13;

int be16(std::span<const uint8_t> d, std::size_t at) { return (d[at] << 8) | d[at + 1]; }

uint32_t timestamp(int year, int month, int day, int hour, int minute, int second) {
    SystemTime t{};
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint16_t>(month);
    t.day = static_cast<uint16_t>(day);
    t.hour = static_cast<uint16_t>(hour);
    t.minute = static_cast<uint16_t>(minute);
    t.second = static_cast<uint16_t>(second);
    return timestamp_from_date(t);
}

// A location field (degrees and minutes as DDDMM, ten-thousandths of a
// minute) that names a real angle of at most limit degrees.
bool field_in_range(int degrees_minutes, int ten_thousandths, int limit) {
    // With limit 90, 9000/0 passes, while 9001, 9000/1 and 4575 (75 minutes) fail.
    if (degrees_minutes % 100 >= 60 || ten_thousandths >= 10000) return false;
    const int degrees = degrees_minutes / 100;
    return degrees < limit || (degrees == limit && degrees_minutes % 100 == 0 && ten_thousandths == 0);
}

}  // namespace

bool parse_identification(std::span<const uint8_t> answer, Identification& out) {
    // Reads serial bytes 1..4, hardware 5..6, software 7..8 and sectors 10..11; byte 9 is not
    // read.
    if (answer.size() < 18 || answer[0] != 2) return false;
    for (int i = 0; i < 4; ++i) out.serial[i] = answer[1 + static_cast<std::size_t>(i)];
    out.hardware = be16(answer, 5);
    out.software = be16(answer, 7);
    out.sectors = be16(answer, 10);
    return true;
}

int parse_track_list(std::span<const uint8_t> data, std::vector<ListedTrack>& tracks) {
    tracks.clear();
    if (data.size() < 2) return 0;
    const int count = be16(data, 0);
    // Stops at the announced count, at 100 records or where the data runs out, whichever comes
    // first.
    for (int i = 0; i < count && tracks.size() < 100; ++i) {
        const std::size_t at = 2 + static_cast<std::size_t>(i) * kListRecord;
        if (at + kListRecord > data.size()) break;
        ListedTrack t;
        t.id = be16(data, at);
        // Record bytes: id 0..1, hour 2, minute 3, day 4, month 5, year 6, then duration in
        // minutes at 7..8, turned into seconds.
        t.start = timestamp(2000 + data[at + 6], data[at + 5], data[at + 4], data[at + 2], data[at + 3], 0);
        t.duration = static_cast<uint32_t>(be16(data, at + 7)) * 60U;
        tracks.push_back(t);
    }
    return count;
}

int32_t coordinate(int degrees_minutes, int ten_thousandths, bool negative) {
    // For example, 4530 and 5000 give (45 * 60 + 30) * 10000 + 5000 = 2,735,000 ten-thousandths of
    // a minute before scaling.
    const long long total = (static_cast<long long>(degrees_minutes / 100) * 60 + degrees_minutes % 100) * 10000 +
                            ten_thousandths;
    const auto value = static_cast<int32_t>(std::llround(static_cast<double>(total) * kTenThousandthsToSemicircles));
    return negative ? -value : value;
}

const char* decode_track_log(std::span<const uint8_t> data, std::vector<TrackPoint>& points) {
    if (data.size() < kHeader || data[0] != 0xFE) return "Incomplete Log data flash header";
    bool have_time = false;
    uint32_t time = 0;
    std::size_t at = kHeader;
    while (at < data.size()) {
        const uint8_t type = data[at];
        if (type == 0xFE) {
            if (at + kTimeRecord > data.size()) return "Truncated time record";
            // Later time records are stepped over without resetting the clock.
            if (!have_time) {
                time = timestamp(2000 + data[at + 6], data[at + 5], data[at + 4], data[at + 1], data[at + 2],
                                 data[at + 3]);
                have_time = true;
            }
            at += kTimeRecord;
        } else if (type >= 0xF8 && type <= 0xFB) {
            if (at + kLocationRecord > data.size()) return "Truncated location record";
            // Location records before the first time record are skipped.
            if (have_time) {
                TrackPoint p;
                p.flags = points.empty() ? kSegmentStart : 0;
                // Consecutive points are one second apart: from time T, three points get T, T+1
                // and T+2.
                p.time = time++;
                if (!field_in_range(be16(data, at + 1), be16(data, at + 3), 90) ||
                    !field_in_range(be16(data, at + 5), be16(data, at + 7), 180)) {
                    return "Bad position in location record";
                }
                // Types 0xF8..0xFB encode the hemispheres: bit 0 set means south, and bit 1 clear
                // means west.
                p.latitude = coordinate(be16(data, at + 1), be16(data, at + 3), (type & 1) != 0);
                p.longitude = coordinate(be16(data, at + 5), be16(data, at + 7), (type & 2) == 0);
                // A signed 16-bit value multiplied by 10.
                p.gps_altitude = static_cast<int16_t>(be16(data, at + 9)) * 10;
                points.push_back(p);
            }
            at += kLocationRecord;
        } else {
            return "Bad Log data record type";
        }
    }
    return nullptr;
}

}  // namespace zk::ascent
