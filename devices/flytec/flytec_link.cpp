/*
 * FlytecLink drives one job's serial line to the instrument. Each request goes out through
 * write_request with a leading XON, and each reply is read byte by byte through a SerialReader,
 * with XON and XOFF dropped. read_product_data connects the port and identifies the device; the
 * workers shown call it first. read_track_list fills the job's track-list arrays, whose durations
 * read_one_flight uses for its time estimate. Flight bytes go through an IgcDownloadDecoder and
 * waypoint bytes through a WaypointSentenceParser. Most loops end when the line stays silent for
 * their timeout, not on an end marker.
 */
#include "devices/flytec/flytec_link.h"

#include <array>
#include <string>
#include <utility>

#include "core/app/app.h"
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
#include "devices/flytec/pbr_sentences.h"
#include "devices/flytec/track_list_line.h"
#include "devices/flytec/waypoint_sentence.h"
#include "formats/igc/igc_download_decoder.h"

namespace zk::flytec {

namespace {

// Each product request gets at most 2 s for an answer.
constexpr int kProductRoundMs = 2000;
constexpr int kTrackListSilenceMs = 1000;
constexpr int kFlightSilenceMs = 2000;
constexpr int kWaypointSilenceMs = 1000;
constexpr std::size_t kChunk = 400;

constexpr std::string_view kTrackLogCaption = "Read GPS track log";
constexpr std::string_view kTrackListCaption = "Read GPS track list";
constexpr std::string_view kWaypointsCaption = "Read GPS waypoints";

// XON and XOFF flow-control bytes are skipped wherever bytes are read.
bool flow_byte(uint8_t b) { return b == kXon || b == kXoff; }

// One byte from the line: 1 a byte, 0 the line stayed silent for silence_ms,
// -1 the job was aborted or the read failed (reported as read_error).
int read_line_byte(SerialReader& reader, DeviceJob& job, uint8_t& byte, int silence_ms, std::string_view read_error,
                   std::string_view caption) {
    // An abort returns -1 without a message here; callers decide what to report.
    const ReadStatus status = reader.read_byte(byte, silence_ms);
    if (status == ReadStatus::Timeout) return 0;
    if (status == ReadStatus::Aborted) return -1;
    if (status == ReadStatus::Error) {
        report_error(job, read_error, caption);
        return -1;
    }
    return 1;
}

}  // namespace

FlytecLink::FlytecLink(DeviceJob& job) : job_(job), reader_(job, kChunk) {}

int FlytecLink::write_request(std::string_view request) {
    std::string bytes;
    // One byte extra for the leading XON.
    bytes.reserve(request.size() + 1);
    bytes += static_cast<char>(kXon);
    bytes += request;
    return serial_write_text(job_, bytes);
}

int FlytecLink::read_product_data() {
    report_detail(job_, "");
    if (serial_connect(job_, kLineSpeed, true) != 0) return -1;

    // Two rounds are counted per request, so 6 rounds give 3 requests, and the status counts down
    // 3, 2, 1.
    const int rounds = connection_rounds(*job_.app);
    SentenceAssembler assembler;
    for (int k = 0; k < rounds; k += 2) {
        report_status(job_, "Requesting product info (%)", {(rounds - k) / 2});
        if (write_request(kProductRequest) != 0) {
            report_error(job_, "COM port write error", "Requesting GPS product data");
            return -1;
        }
        // Cleared each round so a partial line from the last round cannot join the next one.
        assembler.reset();
        const int64_t round_end = steady_now_ms() + kProductRoundMs;
        bool round_over = false;
        while (!round_over) {
            const int64_t left = round_end - steady_now_ms();
            if (left <= 0) break;
            uint8_t byte = 0;
            // The time left until the round's deadline is the silence timeout, so a round never
            // runs past 2 s.
            const int read = read_line_byte(reader_, job_, byte, static_cast<int>(left), "COM port read error",
                                            "Reading product data");
            if (read < 0) return -1;
            // Silence until the deadline ends the round, and a new request follows.
            if (read == 0) break;
            if (flow_byte(byte) || !assembler.feed(byte)) continue;

            std::array<std::string_view, 5> fields;
            const std::string line = assembler.line();
            // Only a $PBRSNP line with at least five fields identifies the device.
            if (nmea_split(line, fields) >= 5 && fields[0] == "$PBRSNP") {
                product_ = make_product_data(fields[1], fields[2], fields[3], fields[4]);
                // An empty pilot name ends the whole attempt; no further rounds are tried.
                if (product_.pilot_name.empty()) {
                    report_error(job_, "Bad/missing user name", "Reading product data");
                    return -1;
                }
                report_status(job_, "Product data read");
                report_detail(job_, device_line(product_));
                job_.result_identity = make_identity(product_);
                if (!job_.sleep_ms(1000)) {
                    report_status(job_, "Transfer aborted");
                    return -1;
                }
                return 0;
            }
            // Anything else ends the round; the rest of it is waited out.
            round_over = true;
            const int64_t rest = round_end - steady_now_ms();
            if (rest > 0 && !job_.sleep_ms(static_cast<int>(rest))) {
                report_status(job_, "Transfer aborted");
                return -1;
            }
        }
    }
    // Reached when every round passed without a valid product line.
    report_error(job_, "No valid response from GPS", "Get GPS product data");
    return -1;
}

int FlytecLink::read_track_list() {
    report_status(job_, "Requesting track list");
    // Cleared first, so slots the instrument does not list stay 0.
    job_.track_list_start.fill(0);
    job_.track_list_duration.fill(0);
    if (write_request(kTrackListRequest) != 0) {
        report_error(job_, "E500 COM port write error", kTrackListCaption);
        return -1;
    }
    SentenceAssembler assembler;
    for (;;) {
        uint8_t byte = 0;
        const int read =
            read_line_byte(reader_, job_, byte, kTrackListSilenceMs, "E503 COM port read error", kTrackListCaption);
        if (read < 0) return -1;
        if (read == 0) break;
        if (flow_byte(byte) || !assembler.feed(byte)) continue;
        TrackListEntry entry;
        // The first line that fails to parse ends the list read with its error text.
        if (const char* error = parse_track_list_line(assembler.line(), entry)) {
            report_error(job_, error, kTrackListCaption);
            return -1;
        }
        // Entries numbered past the table size are dropped without a message.
        if (entry.number < kTrackListSize) {
            job_.track_list_start[entry.number] = entry.start;
            job_.track_list_duration[entry.number] = entry.duration;
        }
    }
    int found = 0;
    for (const uint32_t start : job_.track_list_start) found += start != 0 ? 1 : 0;
    report_status(job_, "% tracks in track list found", {found});
    // An empty list fails with only a status message.
    return found > 0 ? 0 : -1;
}

int FlytecLink::read_one_flight(int flight_number, bool direct_mode, std::vector<TrackPoint>& points,
                                RawIgcBuffer& raw, int& g_records) {
    uint32_t duration = 0;
    // Direct mode asks for the latest flight and has no listed duration, so no remaining time is
    // shown. Listed mode waits 500 ms and uses the duration from the track list.
    if (direct_mode) {
        report_status(job_, "Requesting track log");
    } else {
        report_status(job_, "Requesting track log %", {flight_number + 1});
        if (!job_.sleep_ms(500)) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        duration = job_.track_list_duration[flight_number];
    }
    const int write = direct_mode ? write_request(kLatestFlightRequest) : write_request(flight_request(flight_number));
    if (write != 0) {
        report_error(job_, "E202 COM port write error", kTrackLogCaption);
        return -1;
    }

    IgcDownloadDecoder decoder;
    decoder.positions().reserve(2000);
    RemainingTime remaining;
    App& app = *job_.app;
    for (;;) {
        uint8_t byte = 0;
        const int read =
            read_line_byte(reader_, job_, byte, kFlightSilenceMs, "E203 COM port read error", kTrackLogCaption);
        if (read < 0) return -1;
        if (read == 0) break;
        if (flow_byte(byte)) continue;
        // raw is not cleared here, so across several flights it holds all their bytes one after
        // another.
        raw.bytes += static_cast<char>(byte);

        const IgcDownloadDecoder::Step step = decoder.feed(byte);
        const std::string error = decoder.error_text(step, IgcDownloadDecoder::ErrorWording::Numbered);
        // An empty error text means the byte was accepted.
        if (!error.empty()) {
            report_error(job_, error, kTrackLogCaption);
            return -1;
        }
        if (step != IgcDownloadDecoder::Step::Position) continue;
        const std::vector<TrackPoint>& got = decoder.positions();
        const std::size_t n = got.size();
        // The first position starts the time estimate. The status is then updated at positions
        // 101, 201 and so on.
        if (n == 1) {
            report_status(job_, "Receiving track log");
            remaining.start(duration, got.front().time);
        } else if (n % 100 == 1) {
            if (direct_mode) {
                report_status(job_, "Track position %", {static_cast<long long>(n)});
            } else {
                const int left = remaining.seconds_left(got.back().time);
                // Seconds left are split, e.g. 125 gives "2m 5s".
                report_status(job_, "Track position % (%m %s)", {static_cast<long long>(n), left / 60, left % 60});
            }
            relay_text(app, fill_numbers("Progress %/?", n));
        }
        relay_position(app, got.back());
    }

    report_status(job_, "% points received", {static_cast<long long>(decoder.positions().size())});
    if (decoder.positions().empty()) {
        report_error(job_, "No points detected", kTrackLogCaption);
        return -1;
    }
    if (!decoder.has_a_record()) {
        report_error(job_, "Bad or missing A-record", kTrackLogCaption);
        return -1;
    }
    // G records are added to the caller's count; the start time and identity come from the last
    // flight read.
    g_records += decoder.g_record_count();
    raw.start_time = decoder.start_time();
    raw.manufacturer = decoder.manufacturer();
    raw.logger_id = decoder.logger_id();
    points = std::move(decoder.positions());
    return 0;
}

// Returns 1 if any flight had a G record, 0 if none, and -1 on failure; on failure points and raw
// are cleared. Selected flights are merged into one point list, and overlapping times are
// rejected.
int FlytecLink::download_flights(bool direct_mode, std::vector<TrackPoint>& points, RawIgcBuffer& raw) {
    raw.clear();
    raw.bytes.reserve(20000);
    points.clear();
    int g_records = 0;
    int flights = 0;
    for (int number = 0; number < kTrackListSize; ++number) {
        if (!job_.selected(number)) continue;
        std::vector<TrackPoint> flight;
        if (read_one_flight(number, direct_mode, flight, raw, g_records) != 0) {
            points.clear();
            raw.clear();
            return -1;
        }
        if (!merge_flight(points, std::move(flight))) {
            report_error(job_, "Overlapping track start/stop times", kTrackLogCaption);
            points.clear();
            raw.clear();
            return -1;
        }
        ++flights;
    }
    // With one flight, read_one_flight has already reported its point count.
    if (flights > 1) report_status(job_, "% points received", {static_cast<long long>(points.size())});
    return g_records > 0 ? 1 : 0;
}

int FlytecLink::read_flight_positions(int flight_number, int silence_ms, std::string_view caption,
                                      std::vector<TrackPoint>& points, int& g_records) {
    report_status(job_, "Reading track log %", {flight_number + 1});
    if (write_request(flight_request(flight_number)) != 0) {
        report_error(job_, "E202 COM port write error", caption);
        return -1;
    }
    IgcDownloadDecoder decoder;
    decoder.positions().reserve(1000);
    for (;;) {
        uint8_t byte = 0;
        const int read = read_line_byte(reader_, job_, byte, silence_ms, "E203 COM port read error", caption);
        if (read < 0) return -1;
        if (read == 0) break;
        if (flow_byte(byte)) continue;
        const IgcDownloadDecoder::Step step = decoder.feed(byte);
        const std::string error = decoder.error_text(step, IgcDownloadDecoder::ErrorWording::Numbered);
        if (!error.empty()) {
            report_error(job_, error, caption);
            return -1;
        }
        if (step == IgcDownloadDecoder::Step::Position && decoder.positions().size() % 100 == 1) {
            report_status(job_, "Reading track log %   (%)",
                          {flight_number + 1, static_cast<long long>(decoder.positions().size())});
        }
    }
    g_records = decoder.g_record_count();
    points = std::move(decoder.positions());
    return 0;
}

int FlytecLink::read_waypoints(std::vector<Waypoint>& waypoints, bool identification) {
    waypoints.clear();
    waypoints.reserve(20);
    report_status(job_, "Requesting waypoints");
    if (write_request(kWaypointsRequest) != 0) {
        report_error(job_, "E304 COM port write error", kWaypointsCaption);
        return -1;
    }
    // The current time is taken once and passed to each converted waypoint.
    const uint32_t now = timestamp_from_date(system_time_now());
    WaypointSentenceParser parser;
    PilotIds ids;
    int received = 0;
    for (;;) {
        uint8_t byte = 0;
        const int read =
            read_line_byte(reader_, job_, byte, kWaypointSilenceMs, "E301 COM port read error", kWaypointsCaption);
        if (read < 0) return -1;
        if (read == 0) break;
        if (flow_byte(byte)) continue;
        // Negative is a format error, positive means more bytes are needed, and 0 is a complete
        // waypoint.
        const int result = parser.feed(byte);
        if (result < 0) {
            report_error(job_, fill_numbers("E302 Format error %", -result), kWaypointsCaption);
            return -1;
        }
        if (result > 0) continue;

        const Waypoint waypoint = to_waypoint(parser.waypoint(), now);
        if (++received == 1) report_status(job_, "Receiving waypoints");
        // In identification mode, names are scanned for pilot ids and the waypoints vector stays
        // empty.
        if (identification) {
            detect_pilot_ids(collapse_blanks(parser.waypoint().name), waypoint.latitude, waypoint.longitude,
                             job_.app->settings.number("CompSpecial") != 0, ids);
        } else {
            waypoints.push_back(waypoint);
            relay_waypoint_count(*job_.app, received);
        }
    }
    if (identification) {
        // Any negative id is normalized to -1.
        job_.detected_comp_id = ids.comp_id < 0 ? -1 : ids.comp_id;
        job_.detected_civl_id = ids.civl_id < 0 ? -1 : ids.civl_id;
        if (ids.any()) report_detail(job_, pilot_ids_status_text(ids));
        // Identification succeeds even when no id was found.
        return 0;
    }
    report_status(job_, "% waypoints received", {received});
    // An ordinary read with no waypoints fails.
    return received > 0 ? 0 : -1;
}

int FlytecLink::send_waypoints(const std::vector<Waypoint>& waypoints) {
    const int total = static_cast<int>(waypoints.size());
    int sent = 0;
    for (const Waypoint& waypoint : waypoints) {
        // An abort or a failed write stops the upload; the status then shows how many waypoints
        // went out. An empty list returns 0.
        if (job_.aborted() || serial_write_text(job_, waypoint_upload_sentence(waypoint)) != 0) {
            report_status(job_, "% waypoints sent", {sent});
            return -1;
        }
        ++sent;
        report_status(job_, "Waypoint % sent", {sent});
        relay_text(*job_.app, fill_numbers("Sent wpt %/%", sent, total));
        // A 300 ms pause follows each waypoint; an interrupted pause stops the upload.
        if (!job_.sleep_ms(300)) {
            report_status(job_, "% waypoints sent", {sent});
            return -1;
        }
    }
    return 0;
}

}  // namespace zk::flytec
