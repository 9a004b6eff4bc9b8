/*
 * Drives a Flymaster over the job's serial port. read_product_data connects and stores product_,
 * whose software version send_waypoints later passes to check_waypoint_answer. read_flight_list
 * fills the job's track_list_start and track_list_duration slots, which read_one_flight and
 * download_flights use to request and merge the selected flights. Flight data is binary and goes
 * through BlockParser and FlightDecoder, with one control byte sent back after each block. The
 * flight list, waypoints and upload answers are text lines read through read_prefixed_line, and
 * each method reports its own failure before returning -1.
 */
#include "devices/flymaster/flymaster_link.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/geodesy/nmea.h"
#include "core/geodesy/time_base.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/link_timing.h"
#include "core/jobs/remaining_time.h"
#include "core/model/flight_merge.h"
#include "core/model/ids.h"
#include "core/model/system_time.h"
#include "core/relay/relay.h"
#include "core/serial/serial_port.h"

namespace zk::flymaster {

namespace {

constexpr int kProductRoundMs = 2000;
constexpr int kFlightListSilenceMs = 2000;
// A flight block must arrive within kBlockSilenceMs, and unlike the text reads, a silence there is
// an error.
constexpr int kBlockSilenceMs = 3000;
constexpr int kWaypointSilenceMs = 1000;
constexpr int kAnswerSilenceMs = 2000;
constexpr std::size_t kChunk = 400;

constexpr std::string_view kTrackLogCaption = "Read GPS track log";
constexpr std::string_view kFlightListCaption = "Read GPS track data";
constexpr std::string_view kWaypointsCaption = "Read GPS waypoints";
constexpr std::string_view kUploadErrorCaption = "Waypoint upload error";
constexpr std::string_view kSetDataCaption = "Set Flymaster data";

// Prints the two time ranges that merge_flight refused, each value as eight hex digits.
std::string hex_times(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    char text[64];
    std::snprintf(text, sizeof text, "Overlapping tracks (%08X,%08X)(%08X,%08X)", a, b, c, d);
    return text;
}

}  // namespace

FlymasterLink::FlymasterLink(DeviceJob& job) : job_(job), reader_(job, kChunk) {}

int FlymasterLink::write_control(uint8_t byte) {
    const uint8_t bytes[1] = {byte};
    return serial_write(job_, bytes);
}

// Uses the same countdown of rounds/2 rounds as the DSX wake. Within a round, '$' starts a line
// and bytes before any '$' are ignored. A CR closes the text, anything up to the LF is dropped,
// and a line holds at most 60 characters. The search ends only on a line that had its CR and that
// parse_product_answer accepts; otherwise listening goes on until the round's deadline.
int FlymasterLink::read_product_data() {
    report_detail(job_, "");
    if (serial_connect(job_, kLineSpeed, false) != 0) return -1;
    const int rounds = connection_rounds(*job_.app);
    for (int k = 0; k < rounds; k += 2) {
        report_status(job_, "Requesting product info (%)", {(rounds - k) / 2});
        if (serial_write_text(job_, kProductRequest) != 0) {
            report_error(job_, "COM port write error", "Requesting GPS product data");
            return -1;
        }
        const int64_t round_end = steady_now_ms() + kProductRoundMs;
        bool in_line = false;
        bool line_done = false;
        std::string line;
        for (;;) {
            const int64_t left = round_end - steady_now_ms();
            if (left <= 0) break;
            uint8_t byte = 0;
            const ReadStatus status = reader_.read_byte(byte, static_cast<int>(left));
            if (status == ReadStatus::Timeout) break;
            if (status == ReadStatus::Aborted) {
                report_status(job_, "Transfer aborted");
                return -1;
            }
            if (status == ReadStatus::Error) {
                report_error(job_, "COM port read error", "Reading product data");
                return -1;
            }
            if (byte == '$') {
                in_line = true;
                line_done = false;
                line.clear();
            } else if (!in_line) {
                continue;
            } else if (byte == '\r') {
                line_done = true;
            } else if (byte == '\n') {
                in_line = false;
                ProductAnswer answer;
                if (line_done && parse_product_answer(line, answer)) {
                    product_ = std::move(answer);
                    report_status(job_, "Product data read");
                    report_detail(job_, "Flymaster " + product_.product_name + "  SN" + product_.serial_number +
                                            "  SW" + product_.software_version);
                    job_.result_identity.instrument_name = "Flymaster";
                    // The owner tag is cut to 50 characters after the prefix is added.
                    job_.result_identity.owner_tag = ("Flymaster: " + product_.serial_number).substr(0, 50);
                    if (!job_.sleep_ms(200)) {
                        report_status(job_, "Transfer aborted");
                        return -1;
                    }
                    return 0;
                }
            } else if (!line_done && line.size() < 60) {
                line += static_cast<char>(byte);
            }
        }
    }
    report_error(job_, "No valid response from GPS", "Get GPS product data");
    return -1;
}

// Returns 1 with the text after prefix up to the CR, 0 when silence_ms passes with no byte, and -1
// on abort or read error. Bytes are skipped until the whole prefix is seen; a mismatch restarts
// the match, keeping the byte when it equals the prefix's first character. Text past max_chars is
// dropped, and bytes between CR and LF are ignored. A silence in mid-line also returns 0, which
// callers take as the end of the data.
int FlymasterLink::read_prefixed_line(std::string_view prefix, std::size_t max_chars, int silence_ms,
                                      std::string& line, std::string_view read_error, std::string_view caption) {
    std::size_t matched = 0;
    bool after_cr = false;
    line.clear();
    for (;;) {
        uint8_t byte = 0;
        const ReadStatus status = reader_.read_byte(byte, silence_ms);
        if (status == ReadStatus::Timeout) return 0;
        if (status == ReadStatus::Aborted) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        if (status == ReadStatus::Error) {
            report_error(job_, read_error, caption);
            return -1;
        }
        const char c = static_cast<char>(byte);
        if (matched < prefix.size()) {
            if (c == prefix[matched]) {
                ++matched;
            } else {
                matched = c == prefix[0] ? 1 : 0;
            }
            continue;
        }
        if (after_cr) {
            if (c == '\n') return 1;
            continue;  // waits for the LF
        }
        if (c == '\r') {
            after_cr = true;
        } else if (line.size() < max_chars) {
            line += c;
        }
    }
}

// Both slot arrays are zeroed first, so a slot with start 0 means no flight. Entries numbered
// outside 0 .. kTrackListSize - 1 are skipped, and the count of found tracks is the number of
// non-zero starts.
int FlymasterLink::read_flight_list() {
    report_status(job_, "Requesting track list");
    job_.track_list_start.fill(0);
    job_.track_list_duration.fill(0);
    if (serial_write_text(job_, kFlightListRequest) != 0) {
        report_error(job_, "E500 COM port write error", kFlightListCaption);
        return -1;
    }
    std::string line;
    for (;;) {
        const int got =
            read_prefixed_line("$", 79, kFlightListSilenceMs, line, "E503 COM port read error", kFlightListCaption);
        if (got < 0) return -1;
        if (got == 0) break;
        FlightListEntry entry;
        // read_prefixed_line strips the '$', so it is put back before parsing.
        if (const char* error = parse_flight_list_line("$" + line, entry)) {
            report_error(job_, error, kFlightListCaption);
            return -1;
        }
        if (entry.number >= 0 && entry.number < kTrackListSize) {
            job_.track_list_start[entry.number] = entry.start;
            job_.track_list_duration[entry.number] = entry.duration;
        }
    }
    int found = 0;
    for (const uint32_t start : job_.track_list_start) found += start != 0 ? 1 : 0;
    report_status(job_, "% tracks in track list found", {found});
    return found > 0 ? 0 : -1;
}

// The handshake answers every complete block except the end block with kSendNext. A bad checksum
// is answered with kBadChecksum, and a timeout, abort or decoder failure with kCancel. A read
// error sends nothing. Each of these ends the read with -1.
int FlymasterLink::read_one_flight(int number, std::vector<TrackPoint>& points) {
    report_status(job_, "Requesting track log %", {number + 1});
    if (serial_write_text(job_, flight_request(job_.track_list_start[number])) != 0) {
        report_error(job_, "E202 COM port write error", kTrackLogCaption);
        return -1;
    }
    App& app = *job_.app;
    BlockParser parser;
    FlightDecoder decoder(b1_nav());
    decoder.positions().reserve(1000);
    RemainingTime remaining;
    for (;;) {
        uint8_t byte = 0;
        const ReadStatus status = reader_.read_byte(byte, kBlockSilenceMs);
        if (status == ReadStatus::Timeout) {
            report_status(job_, "Timeout receiving data");
            write_control(kCancel);
            report_error(job_, "E203 Timeout receiving data", kTrackLogCaption);
            return -1;
        }
        if (status == ReadStatus::Aborted) {
            report_status(job_, "Transfer aborted");
            write_control(kCancel);
            return -1;
        }
        if (status == ReadStatus::Error) {
            report_error(job_, "E204 COM port read error", kTrackLogCaption);
            return -1;
        }
        const BlockParser::Step step = parser.feed(byte);
        if (step == BlockParser::Step::More) continue;
        if (step == BlockParser::Step::BadChecksum) {
            write_control(kBadChecksum);
            report_error(job_, "E205 Bad checksum in data block", kTrackLogCaption);
            return -1;
        }
        // before marks where this block's new positions begin, so each position is relayed once.
        const std::size_t before = decoder.positions().size();
        const FlightDecoder::Outcome outcome = decoder.handle(parser.block());
        if (outcome == FlightDecoder::Outcome::Failed) {
            write_control(kCancel);
            report_error(job_, decoder.error(), kTrackLogCaption);
            return -1;
        }
        const std::vector<TrackPoint>& got = decoder.positions();
        for (std::size_t i = before; i < got.size(); ++i) {
            // The remaining-time estimate starts at the flight's very first position, from the
            // listed duration. Every 200th position then shows it as minutes and seconds; for
            // example, 95 seconds left is passed as 1 and 35.
            if (i == 0) remaining.start(job_.track_list_duration[number], got[0].time);
            relay_position(app, got[i]);
            if ((i + 1) % 200 == 0) {
                const int left = remaining.seconds_left(got[i].time);
                report_status(job_, "Track position % (%m %s)", {static_cast<long long>(i + 1), left / 60, left % 60});
                relay_text(app, fill_numbers("Progress %/?", i + 1));
            }
        }
        if (outcome == FlightDecoder::Outcome::Complete) break;
        if (write_control(kSendNext) != 0) {
            report_error(job_, "E202 COM port write error", kTrackLogCaption);
            return -1;
        }
    }
    // last_info_ keeps the info of the most recently read flight, and the description is rebuilt
    // from it for every flight.
    last_info_ = decoder.flight_info();
    char description[80];
    std::snprintf(description, sizeof description, "Flymaster F1, V%d.%d, S/N %u", last_info_.firmware_major,
                  last_info_.firmware_minor, last_info_.serial_number);
    job_.result_identity.instrument_description = description;
    report_status(job_, "% points received", {static_cast<long long>(decoder.positions().size())});
    points = std::move(decoder.positions());
    return 0;
}

// Reads the selected non-empty slots in slot order and merges each flight into points. If a read
// fails or merge_flight refuses a flight, points is cleared and -1 is returned. Power-off follows
// a successful run when the batch's power_off or the "FlymasterPwrOff" setting asks for it, and
// its write result does not change the return value.
int FlymasterLink::download_flights(std::vector<TrackPoint>& points) {
    points.clear();
    for (int number = 0; number < kTrackListSize; ++number) {
        if (!job_.selected(number) || job_.track_list_start[number] == 0) continue;
        std::vector<TrackPoint> flight;
        if (read_one_flight(number, flight) != 0) {
            points.clear();
            return -1;
        }
        if (!points.empty() && !flight.empty()) {
            // The first and last times are copied before merge_flight runs, so the message shows
            // the range held before the call.
            const TrackPoint first = points.front();
            const TrackPoint last = points.back();
            if (!merge_flight(points, std::move(flight))) {
                report_error(job_,
                             hex_times(first.time, last.time, flight.front().time, flight.back().time),
                             kTrackLogCaption);
                points.clear();
                return -1;
            }
        } else {
            merge_flight(points, std::move(flight));
        }
    }
    report_status(job_, "% points received", {static_cast<long long>(points.size())});
    App& app = *job_.app;
    const bool power_off_wanted =
        app.batch ? app.batch->power_off != 0 : app.settings.number("FlymasterPwrOff") != 0;
    if (power_off_wanted) power_off();
    return 0;
}

int FlymasterLink::power_off() { return serial_write_text(job_, kPowerOffRequest); }

// In identification mode the lines only feed detect_pilot_ids. Nothing is stored, and the call
// succeeds even when no lines arrive. Otherwise every waypoint is kept and receiving none is a
// failure. now is passed to to_waypoint for each line.
int FlymasterLink::read_waypoints(std::vector<Waypoint>& waypoints, bool identification) {
    waypoints.clear();
    waypoints.reserve(20);
    report_status(job_, "Requesting waypoints");
    if (serial_write_text(job_, kWaypointsRequest) != 0) {
        report_error(job_, "E304 COM port write error", kWaypointsCaption);
        return -1;
    }
    const uint32_t now = timestamp_from_date(system_time_now());
    PilotIds ids;
    int received = 0;
    std::string line;
    for (;;) {
        const int got =
            read_prefixed_line("$PFMWPL,", 199, kWaypointSilenceMs, line, "E301 COM port read error", kWaypointsCaption);
        if (got < 0) return -1;
        if (got == 0) break;
        WaypointLine parsed;
        if (const int error = parse_waypoint_line(line, parsed); error != 0) {
            report_error(job_, fill_numbers("E302 Format error %", error), kWaypointsCaption);
            return -1;
        }
        const Waypoint waypoint = to_waypoint(parsed, now);
        if (++received == 1) report_status(job_, "Receiving waypoints");
        if (identification) {
            detect_pilot_ids(parsed.name, waypoint.latitude, waypoint.longitude, false, ids);
        } else {
            waypoints.push_back(waypoint);
            relay_waypoint_count(*job_.app, received);
        }
    }
    if (identification) {
        // Any negative detected id is passed on as -1.
        job_.detected_comp_id = ids.comp_id < 0 ? -1 : ids.comp_id;
        job_.detected_civl_id = ids.civl_id < 0 ? -1 : ids.civl_id;
        return 0;
    }
    report_status(job_, "% waypoints received", {received});
    return received > 0 ? 0 : -1;
}

// Sends one sentence per waypoint and waits up to kAnswerSilenceMs for its "$PFMWPR," answer. A
// timeout or read error stops the upload, while a bad answer is only counted. With 10 sent, 3 bad
// and the first of type 2, the final message reads "10 waypoints sent, 3 errors, first error was
// type 2". A 100 ms pause follows each answer.
int FlymasterLink::send_waypoints(const std::vector<Waypoint>& waypoints) {
    const int total = static_cast<int>(waypoints.size());
    int sent = 0;
    int errors = 0;
    int first_error = 0;
    std::string answer;
    for (const Waypoint& waypoint : waypoints) {
        if (job_.aborted()) {
            report_status(job_, "% waypoints sent", {sent});
            return -1;
        }
        if (serial_write_text(job_, waypoint_upload_sentence(waypoint)) != 0) {
            report_status(job_, "% waypoints sent", {sent});
            return -1;
        }
        ++sent;
        report_status(job_, "Waypoint % sent", {sent});
        relay_text(*job_.app, fill_numbers("Sent wpt %/%", sent, total));

        const int got = read_prefixed_line("$PFMWPR,", 49, kAnswerSilenceMs, answer, "", kUploadErrorCaption);
        if (got <= 0) {
            if (job_.aborted()) {
                report_status(job_, "% waypoints sent", {sent});
                return -1;
            }
            const char* templ = got == 0 ? "% waypoints sent, % errors, response timeout"
                                         : "% waypoints sent, % errors, COM port read error";
            report_error(job_, fill_numbers(templ, sent, errors), kUploadErrorCaption);
            return -1;
        }
        const int type = check_waypoint_answer(answer, upload_name_field(waypoint), product_.software_version);
        // errors++ == 0 is true only for the first bad answer, so first_error keeps that answer's
        // type.
        if (type != 0 && errors++ == 0) first_error = type;
        if (!job_.sleep_ms(100)) {
            report_status(job_, "% waypoints sent", {sent});
            return -1;
        }
    }
    if (errors > 0) {
        char text[100];
        std::snprintf(text, sizeof text, "%d waypoints sent, %d errors, first error was type %d", sent, errors,
                      first_error);
        report_error(job_, text, "Waypoint upload response error");
        return -1;
    }
    report_status(job_, "% waypoints sent", {sent});
    return 0;
}

// Pilot id data is sent only when b1_nav() holds, and the other two modes only when it does not;
// the caption names the mode that was refused. After the write, a 500 ms pause comes before "Data
// sent".
int FlymasterLink::write_pilot_data(const PilotDataRequest& request) {
    if (request.mode == PilotDataMode::PilotIds) {
        if (!b1_nav()) {
            report_error(job_, "Command available for B1 NAV only", "Set pilot data");
            return -1;
        }
    } else if (b1_nav()) {
        report_error(job_, "Command not available for B1 NAV",
                     request.mode == PilotDataMode::PilotData ? "Set pilot data" : "Set altitude alarm");
        return -1;
    }
    if (serial_write_text(job_, pilot_data_sentence(request)) != 0) {
        report_error(job_, "E401 COM port write error", kSetDataCaption);
        return -1;
    }
    if (!job_.sleep_ms(500)) {
        report_status(job_, "Transfer aborted");
        return -1;
    }
    report_status(job_, "Data sent");
    return 0;
}

}  // namespace zk::flymaster
