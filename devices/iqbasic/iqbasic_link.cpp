/*
 * Drives an IQ-BASIC instrument through a line protocol: each command ends in CR LF, and
 * read_answer collects each answer up to LF. read_product_data opens the port and identifies the
 * device from three parameter queries, so it comes first. read_flight_list fills the job's track
 * list arrays, which download_flights then uses to fetch each selected flight as IGC text, reject
 * overlaps and merge the points. read_waypoints either collects waypoints or only scans them for
 * pilot ids, and send_waypoints uploads one waypoint per answer. All methods share the job and one
 * SerialReader and report their own errors.
 */
#include "devices/iqbasic/iqbasic_link.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/app/app.h"
#include "core/geodesy/nmea.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/link_timing.h"
#include "core/jobs/remaining_time.h"
#include "core/model/flight_merge.h"
#include "core/model/ids.h"
#include "core/model/system_time.h"
#include "core/relay/relay.h"
#include "core/serial/serial_port.h"
#include "devices/iqbasic/iqbasic_text.h"
#include "formats/igc/igc_download_decoder.h"

namespace zk::iqbasic {

namespace {

// Single queries get a whole 2000 ms deadline; list and flight transfers end only after a silence
// of the given length.
constexpr int kAnswerMs = 2000;
constexpr int kListSilenceMs = 1000;
constexpr int kFlightSilenceMs = 2000;
constexpr int kWaypointSilenceMs = 1000;
// Longer answer lines are cut to this length but still read up to their LF.
constexpr std::size_t kAnswerMax = 1000;
// As a deadline it means the read waits on silence alone.
constexpr int kNoDeadline = -1;

constexpr std::string_view kTrackLogCaption = "Read GPS track log";
constexpr std::string_view kTrackListCaption = "Read track list";
constexpr std::string_view kWaypointsCaption = "Read GPS waypoints";
constexpr std::string_view kParameterCaption = "Request PA data";

}  // namespace

IqBasicLink::IqBasicLink(DeviceJob& job) : job_(job), reader_(job, 400) {}

// Returns 1 for a line ended by LF, 0 when silence or the deadline comes first (keeping any
// partial text), and -1 on abort or read error. Only text before the first CR is kept, so
// "RPA_00_5\r\n" yields "RPA_00_5".
int IqBasicLink::read_answer(std::string& line, int silence_ms, int64_t deadline_ms, std::string_view read_error,
                             std::string_view caption) {
    line.clear();
    bool text_ended = false;
    for (;;) {
        int wait = silence_ms;
        if (deadline_ms != kNoDeadline) {
            const int64_t left = deadline_ms - steady_now_ms();
            if (left <= 0) return 0;
            // The wait is the smaller of silence_ms and the time left; with 300 ms left and a
            // silence of 2000 it waits only 300.
            if (left < wait) wait = static_cast<int>(left);
        }
        uint8_t byte = 0;
        const ReadStatus status = reader_.read_byte(byte, wait);
        if (status == ReadStatus::Timeout) return 0;
        // An abort is not reported here; callers decide whether to say so.
        if (status == ReadStatus::Aborted) return -1;
        if (status == ReadStatus::Error) {
            report_error(job_, read_error, caption);
            return -1;
        }
        if (byte == '\n') return 1;
        if (byte == '\r') text_ended = true;
        if (!text_ended && line.size() < kAnswerMax) line += static_cast<char>(byte);
    }
}

int IqBasicLink::read_parameter(std::string_view command, std::string_view prefix, uint32_t& value,
                                std::string_view response_error, std::string_view format_error) {
    if (serial_write_text(job_, command) != 0) {
        report_error(job_, "COM port write error", kParameterCaption);
        return -1;
    }
    std::string line;
    const int got = read_answer(line, kAnswerMs, steady_now_ms() + kAnswerMs, "COM port read error", kParameterCaption);
    if (got < 0) return -1;
    if (got == 0) {
        report_error(job_, "Response timeout", kParameterCaption);
        return -1;
    }
    const ParameterResult result = parse_parameter(line, prefix, value);
    if (result != ParameterResult::Ok) {
        // WrongPrefix means a different answer arrived; every other failure is reported as a
        // format error.
        report_error(job_, result == ParameterResult::WrongPrefix ? response_error : format_error, kParameterCaption);
        return -1;
    }
    // A 200 ms pause before the next command; false means the job was aborted.
    return job_.sleep_ms(200) ? 0 : -1;
}

int IqBasicLink::read_product_data() {
    report_detail(job_, "");
    if (serial_connect(job_, kLineSpeed, false) != 0) return -1;

    const int rounds = connection_rounds(*job_.app);
    uint32_t serial = 0;
    bool answered = false;
    // With rounds = 6 there are up to three RPA_00 requests, and the loop stops at the first
    // answer that parses.
    for (int k = 0; k < rounds && !answered; k += 2) {
        report_status(job_, "Requesting product info (%)", {(rounds - k) / 2});
        if (serial_write_text(job_, "RPA_00\r\n") != 0) {
            report_error(job_, "COM port write error", kParameterCaption);
            return -1;
        }
        std::string line;
        const int got = read_answer(line, kAnswerMs, steady_now_ms() + kAnswerMs, "COM port read error", kParameterCaption);
        if (got < 0) {
            if (job_.aborted()) report_status(job_, "Transfer aborted");
            return -1;
        }
        // A silent round or an unparsable answer just leads to the next request.
        if (got == 0) continue;
        answered = parse_parameter(line, "RPA_00_", serial) == ParameterResult::Ok;
    }
    if (!answered) {
        report_error(job_, "No valid response from GPS", "Get GPS product data");
        return -1;
    }
    if (!job_.sleep_ms(200)) return -1;
    uint32_t type = 0;
    uint32_t version = 0;
    if (read_parameter("RPA_01\r\n", "RPA_01_", type, "Device type response error", "Device type format error") != 0 ||
        read_parameter("RPA_02\r\n", "RPA_02_", version, "Software version response error",
                       "Software version format error") != 0) {
        if (job_.aborted()) report_status(job_, "Transfer aborted");
        return -1;
    }

    // Type 0 is named "6015" and every other type IQ-BASIC.
    name_ = type == 0 ? "6015" : "IQ-BASIC";
    char owner[80];
    // The version packs its parts as decimal digits: 1234 prints as SW 1.2.34.
    std::snprintf(owner, sizeof owner, "%s, SW %u.%u.%02u, S/N %u", name_.c_str(), version / 1000,
                  (version / 100) % 10, version % 100, serial);
    InstrumentIdentity identity;
    identity.instrument_name = name_;
    identity.instrument_description = name_;
    identity.owner_tag = std::string(owner).substr(0, kOwnerTagMax);
    job_.result_identity = identity;
    report_status(job_, "Product data read");
    report_detail(job_, owner);
    return 0;
}

int IqBasicLink::read_flight_list() {
    report_status(job_, "Requesting track list");
    // Cleared first, so slots past the entries found stay zero.
    job_.track_list_start.fill(0);
    job_.track_list_duration.fill(0);
    job_.track_list_driver.fill(0);
    if (serial_write_text(job_, "ACT_20_  \r\n") != 0) {
        report_error(job_, "COM port write error", kTrackListCaption);
        return -1;
    }
    int found = 0;
    for (;;) {
        std::string line;
        // One second of silence ends the list.
        const int got = read_answer(line, kListSilenceMs, kNoDeadline, "COM port read error", kTrackListCaption);
        if (got < 0) {
            if (job_.aborted()) report_status(job_, "Transfer aborted");
            return -1;
        }
        if (got == 0) break;
        FlightListEntry entry;
        // Entries beyond kTrackListSize and lines that do not parse are read and dropped, so the
        // whole list is still consumed.
        if (found >= kTrackListSize || !parse_flight_list_line(line, entry)) continue;
        job_.track_list_start[found] = entry.start;
        job_.track_list_duration[found] = entry.duration;
        // The driver slot keeps the device's own flight number, which the flight request uses
        // later.
        job_.track_list_driver[found] = static_cast<uint32_t>(entry.number);
        ++found;
    }
    if (found == 0) {
        report_error(job_, "No tracks found", kTrackListCaption);
        return -1;
    }
    report_status(job_, "% tracks in track list found", {found});
    return 0;
}

int IqBasicLink::read_one_flight(int entry, std::vector<TrackPoint>& points, RawIgcBuffer& raw, int& g_records) {
    if (!job_.sleep_ms(500)) {
        report_status(job_, "Transfer aborted");
        return -1;
    }
    report_status(job_, "Requesting track log %", {entry + 1});
    char request[16];
    // The flight number goes out as two hex digits: number 10 becomes "ACT_21_0A".
    std::snprintf(request, sizeof request, "ACT_21_%02X\r\n", job_.track_list_driver[entry] & 0xFFU);
    if (serial_write_text(job_, request) != 0) {
        report_error(job_, "COM port write error", kTrackLogCaption);
        return -1;
    }

    IgcDownloadDecoder decoder;
    decoder.positions().reserve(2000);
    RemainingTime remaining;
    App& app = *job_.app;
    std::string text;
    for (;;) {
        uint8_t byte = 0;
        const ReadStatus status = reader_.read_byte(byte, kFlightSilenceMs);
        if (status == ReadStatus::Timeout) break;
        if (status == ReadStatus::Aborted) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        if (status == ReadStatus::Error) {
            report_error(job_, "COM port read error", kTrackLogCaption);
            return -1;
        }
        // Every raw byte is kept so the IGC text can be stored as received.
        text += static_cast<char>(byte);
        const IgcDownloadDecoder::Step step = decoder.feed(byte);
        // Any step that yields error text ends the download.
        const std::string error = decoder.error_text(step, IgcDownloadDecoder::ErrorWording::Plain);
        if (!error.empty()) {
            report_error(job_, error, kTrackLogCaption);
            return -1;
        }
        if (step != IgcDownloadDecoder::Step::Position) continue;
        const std::vector<TrackPoint>& got = decoder.positions();
        const std::size_t n = got.size();
        // The first position starts the remaining-time estimate from the listed duration. After
        // that, progress appears at positions 101, 201 and so on.
        if (n == 1) {
            report_status(job_, "Receiving track log");
            remaining.start(job_.track_list_duration[entry], got.front().time);
        } else if (n % 100 == 1) {
            const int left = remaining.seconds_left(got.back().time);
            report_status(job_, "Track position % (%m %s)", {static_cast<long long>(n), left / 60, left % 60});
            relay_text(app, fill_numbers("Progress %/?", n));
        }
        // Every new position is relayed as it arrives.
        relay_position(app, got.back());
    }

    if (decoder.positions().empty()) {
        report_error(job_, "No points detected", kTrackLogCaption);
        return -1;
    }
    if (!decoder.has_a_record()) {
        report_error(job_, "Bad or missing A-record", kTrackLogCaption);
        return -1;
    }
    report_status(job_, "% points received", {static_cast<long long>(decoder.positions().size())});
    g_records += decoder.g_record_count();
    raw.bytes += text;
    // Header fields come from the first flight that set a start time; later flights only append
    // bytes.
    if (raw.start_time == 0) {
        raw.start_time = decoder.start_time();
        raw.manufacturer = decoder.manufacturer();
        raw.logger_id = decoder.logger_id();
    }
    points = std::move(decoder.positions());
    return 0;
}

int IqBasicLink::download_flights(std::vector<TrackPoint>& points, RawIgcBuffer& raw) {
    raw.clear();
    points.clear();
    // Returns 1 when any flight carried G records, 0 when none did, and -1 on failure with points
    // and raw cleared.
    int g_records = 0;
    int flights = 0;
    for (int entry = 0; entry < kTrackListSize; ++entry) {
        if (!job_.selected(entry)) continue;
        std::vector<TrackPoint> flight;
        if (read_one_flight(entry, flight, raw, g_records) != 0) {
            points.clear();
            raw.clear();
            return -1;
        }
        // Two flights overlap unless one ends strictly before the other begins. 100..200 and
        // 200..300 count as overlapping because both share time 200.
        if (!points.empty() && !(points.back().time < flight.front().time || flight.back().time < points.front().time)) {
            char text[80];
            std::snprintf(text, sizeof text, "Overlapping tracks (%08X,%08X)(%08X,%08X)", points.front().time,
                          points.back().time, flight.front().time, flight.back().time);
            report_error(job_, text, kTrackLogCaption);
            points.clear();
            raw.clear();
            return -1;
        }
        merge_flight(points, std::move(flight));
        ++flights;
    }
    // With a single flight, read_one_flight has already reported the total.
    if (flights > 1) report_status(job_, "% points received", {static_cast<long long>(points.size())});
    return g_records > 0 ? 1 : 0;
}

int IqBasicLink::read_waypoints(std::vector<Waypoint>& waypoints, bool identification) {
    waypoints.clear();
    waypoints.reserve(50);
    report_status(job_, "Requesting waypoints");
    if (serial_write_text(job_, "ACT_31_00\r\n") != 0) {
        report_error(job_, "E304 COM port write error", kWaypointsCaption);
        return -1;
    }
    // Every received waypoint is stamped with the time of the download.
    const uint32_t now = timestamp_from_date(system_time_now());
    PilotIds ids;
    int received = 0;
    for (;;) {
        std::string line;
        const int got = read_answer(line, kWaypointSilenceMs, kNoDeadline, "E301 COM port read error", kWaypointsCaption);
        if (got < 0) {
            if (job_.aborted()) report_status(job_, "Transfer aborted");
            return -1;
        }
        // Either silence or the list end line finishes the list.
        if (got == 0 || is_list_end(line)) break;
        WaypointLine parsed;
        const int error = parse_waypoint_line(line, parsed);
        if (error != 0) {
            report_error(job_, fill_numbers("Waypoint string parse error %", error), kWaypointsCaption);
            return -1;
        }
        Waypoint waypoint;
        waypoint.set_comment(parsed.name);
        waypoint.set_id(identifier_from_name(parsed.collapsed));
        waypoint.latitude = radians_to_semicircles(parsed.latitude);
        waypoint.longitude = radians_to_semicircles(parsed.longitude);
        waypoint.altitude = static_cast<int32_t>(std::lround(parsed.altitude));
        waypoint.time = now;
        if (++received == 1) report_status(job_, "Receiving waypoints");
        // In identification mode waypoints are only scanned for pilot ids, and none are kept.
        if (identification) {
            detect_pilot_ids(parsed.collapsed, waypoint.latitude, waypoint.longitude, false, ids);
        } else {
            waypoints.push_back(waypoint);
            relay_waypoint_count(*job_.app, received);
        }
    }
    if (identification) {
        // Any negative id is stored as -1.
        job_.detected_comp_id = ids.comp_id < 0 ? -1 : ids.comp_id;
        job_.detected_civl_id = ids.civl_id < 0 ? -1 : ids.civl_id;
        if (ids.any()) report_detail(job_, pilot_ids_status_text(ids));
        return 0;
    }
    report_status(job_, "% waypoints received", {received});
    // An empty list counts as failure.
    return received > 0 ? 0 : -1;
}

int IqBasicLink::send_waypoints(const std::vector<Waypoint>& waypoints) {
    constexpr std::string_view kCaption = "Waypoint upload response error";
    const int total = static_cast<int>(waypoints.size());
    int sent = 0;
    int errors = 0;
    std::string first_error;
    for (const Waypoint& waypoint : waypoints) {
        // The abort check comes before each write, so nothing more is sent once the job is
        // stopped.
        if (job_.aborted() || serial_write_text(job_, waypoint_upload_text(waypoint)) != 0) {
            report_status(job_, "% waypoints sent", {sent});
            return -1;
        }
        ++sent;
        report_status(job_, "Waypoint % sent", {sent});
        relay_text(*job_.app, fill_numbers("Sent wpt %/%", sent, total));
        std::string answer;
        const int got = read_answer(answer, 1000, kNoDeadline, "COM port read error", "Read waypoint upload response");
        if (got < 0) {
            if (job_.aborted()) report_status(job_, "% waypoints sent", {sent});
            return -1;
        }
        if (got == 0) {
            report_error(job_, "Missing response", "Read waypoint upload response");
            return -1;
        }
        // Any answer other than " Done", with its leading blank, counts as an error. Only the
        // first error's text is kept, cut to 39 characters, and the upload goes on.
        if (answer != " Done") {
            if (errors++ == 0) first_error = answer.substr(0, 39);
        }
        if (!job_.sleep_ms(100)) {
            report_status(job_, "% waypoints sent", {sent});
            return -1;
        }
    }
    // Errors are reported once at the end: 2 errors out of 10 give "8 of 10 waypoints ok".
    if (errors > 0) {
        char text[160];
        std::snprintf(text, sizeof text, "%d of %d waypoints ok. First error was \"%s\"", total - errors, total,
                      first_error.c_str());
        report_error(job_, text, kCaption);
        return -1;
    }
    return 0;
}

}  // namespace zk::iqbasic
