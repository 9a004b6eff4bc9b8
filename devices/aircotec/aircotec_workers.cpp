// The Aircotec workers: the instrument starts every transfer, the program
// opens the port, shows "Waiting for data" and listens.
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/geodesy/nmea.h"
#include "core/geodesy/time_base.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/link_timing.h"
#include "core/model/system_time.h"
#include "core/relay/relay.h"
#include "core/serial/serial_port.h"
#include "core/serial/serial_reader.h"
#include "devices/aircotec/mxp_decoder.h"
#include "devices/aircotec/register.h"
#include "devices/aircotec/waypoint_records.h"
#include "formats/tracks/topnav_log.h"

namespace zk::aircotec {

namespace {

// These are the captions of the track and waypoint error boxes. kMaxLine bounds a line as
// LineCollector counts it. A first byte may take up to kFirstByteMs, and later gaps of kSilenceMs
// end an MXP or binary transfer. The reads without a time limit wait in kNoLimitMs slices and loop
// on each timeout.
constexpr std::string_view kTrackCaption = "Read GPS track log";
constexpr std::string_view kWaypointsCaption = "Read GPS waypoints";
constexpr std::size_t kMaxLine = 100;
constexpr int kFirstByteMs = 10000;
constexpr int kSilenceMs = 2000;
constexpr int kNoLimitMs = 1000;  // slices of an endless wait

// True for both Top Navigator protocols; MxpDecoder then expects the "@tn" header, builds the Top
// Navigator description and subtracts the UTC offset.
bool top_navigator(int protocol) { return protocol == kProtocolTopNavigator || protocol == kProtocolTopNavigatorMxp; }

// True for both XC Trainer protocols; connect passes it to serial_connect as its third argument.
bool flow_control(int protocol) { return protocol == kProtocolXcTrainer || protocol == kProtocolXcTrainerMxp; }

// Bytes of the line without XON/XOFF, cut into lines: CR ends the text, LF
// completes the line.
class LineCollector {
public:
    enum class Step { More, Line, TooLong };
    // Bytes after a CR are dropped until the LF, so "AB\rxy\n" yields "AB". The length check runs
    // after every byte. Once the kept text reaches kMaxLine characters it is discarded and TooLong
    // is returned, and the collector starts a fresh line.
    Step feed(uint8_t byte) {
        if (byte == '\n') {
            // line_ keeps the last complete line until the next LF replaces it; callers read it
            // right after a Line step.
            line_ = std::move(text_);
            text_.clear();
            after_cr_ = false;
            return Step::Line;
        }
        if (byte == '\r') {
            after_cr_ = true;
        } else if (!after_cr_) {
            text_ += static_cast<char>(byte);
        }
        if (text_.size() >= kMaxLine) {
            text_.clear();
            return Step::TooLong;
        }
        return Step::More;
    }
    const std::string& line() const { return line_; }

private:
    std::string text_;
    std::string line_;
    bool after_cr_ = false;
};

// One byte that is not XON/XOFF: 1 a byte, 0 silence for wait_ms, -1 abort
// (status shown) or a read error (reported with read_error).
int next_byte(DeviceJob& job, SerialReader& reader, uint8_t& byte, int wait_ms, std::string_view read_error,
              std::string_view caption) {
    // XON (0x11) and XOFF (0x13) bytes are skipped by reading again with the full wait, so a run
    // of them never counts as silence.
    for (;;) {
        const ReadStatus status = reader.read_byte(byte, wait_ms);
        if (status == ReadStatus::Timeout) return 0;
        if (status == ReadStatus::Aborted) {
            report_status(job, "Transfer aborted");
            return -1;
        }
        if (status == ReadStatus::Error) {
            report_error(job, read_error, caption);
            return -1;
        }
        if (byte != 0x11 && byte != 0x13) return 1;
    }
}

int connect(DeviceJob& job, int speed) { return serial_connect(job, speed, flow_control(job.protocol)); }

// The raw bytes are kept in the app's track only for a job without a remote; otherwise they are
// dropped here.
void hand_over_raw(DeviceJob& job, std::string&& raw) {
    if (job.remote == nullptr) job.app->track.raw_dump = std::move(raw);
}

// Moves the points into the job and marks the result. The count comes from the points, both
// detected IDs become -1, and pressure says whether the points carry pressure altitude.
void finish_track(DeviceJob& job, std::vector<TrackPoint>&& points, bool pressure) {
    job.count = static_cast<int32_t>(points.size());
    job.data.points = std::move(points);
    job.result_source_kind = SourceKind::Aircotec;
    job.result_has_pressure_altitude = pressure ? 1 : 0;
    job.detected_comp_id = -1;
    job.detected_civl_id = -1;
}

}  // namespace

// Reads an MXP track at 57600 baud: each complete line goes to MxpDecoder. The transfer ends when
// the decoder reports completion, when the header announces zero positions, or after kSilenceMs of
// silence. Silence with fewer positions than announced is an E203 error instead.
int read_mxp_track_worker(DeviceJob& job) {
    const bool tn = top_navigator(job.protocol);
    const std::string name = tn ? "TopNav" : "XcTrainer";
    job.result_identity.instrument_name = name;
    if (connect(job, 57600) != 0) return -1;
    report_status(job, "Waiting for data");

    App& app = *job.app;
    SerialReader reader(job, 400);
    MxpDecoder decoder(tn, app.settings.number("UtcOffsetForTN"));
    LineCollector collector;
    std::string raw;
    raw.reserve(1000);
    bool any_byte = false;
    const int64_t started = steady_now_ms();
    for (;;) {
        uint8_t byte = 0;
        // Until the first byte arrives the wait is kFirstByteMs; after that, kSilenceMs.
        const int got = next_byte(job, reader, byte, any_byte ? kSilenceMs : kFirstByteMs, "E201 COM port read error",
                                  kTrackCaption);
        if (got < 0) return -1;
        if (got == 0) {
            // A transfer that stops short of the announced count has lost positions.
            if (decoder.header_seen() && decoder.positions().size() < decoder.count()) {
                report_error(job, "E203 Timeout receiving data", kTrackCaption);
                return -1;
            }
            break;
        }
        any_byte = true;
        raw += static_cast<char>(byte);
        const LineCollector::Step step = collector.feed(byte);
        int code = 0;
        // A too-long line counts as decode code 1, the "Too long line" text of mxp_error_text.
        if (step == LineCollector::Step::TooLong) code = 1;
        if (step == LineCollector::Step::Line) {
            const bool had_header = decoder.header_seen();
            code = decoder.feed_line(collector.line());
            // Only the header line gives the description, shown as the detail line.
            if (code == 0 && !had_header) {
                job.result_identity.instrument_description = decoder.description();
                report_detail(job, decoder.description());
                if (decoder.count() == 0) break;
            } else if (code == 0) {
                const std::vector<TrackPoint>& p = decoder.positions();
                relay_position(app, p.back());
                // Every 100 positions the time left is estimated from the rate so far. With 200 of
                // 1000 positions after 30 s, left = 30 * 800 / 200 = 120 s, which is shown as 2
                // minutes and 0 seconds.
                if (p.size() % 100 == 0) {
                    const long long n = static_cast<long long>(p.size());
                    const long long total = decoder.count();
                    const long long elapsed = (steady_now_ms() - started) / 1000;
                    const long long left = n > 0 && total > n ? elapsed * (total - n) / n : 0;
                    report_status(job, "Track position % of % (%m %s)", {n, total, left / 60, left % 60});
                    relay_text(app, fill_numbers("Progress %/%", n, total));
                }
                if (decoder.complete()) break;
            }
        }
        // Any nonzero code, whether from the decoder or from TooLong, ends the job with the
        // decoder's error text.
        if (code != 0) {
            report_error(job, mxp_error_text(code), "Decode track log sentence");
            return -1;
        }
    }
    report_status(job, "% points received", {static_cast<long long>(decoder.positions().size())});
    // The owner tag adds the header's serial number in decimal after the instrument name.
    job.result_identity.owner_tag = name + ": " + std::to_string(decoder.serial_number());
    hand_over_raw(job, std::move(raw));
    // Pressure altitude is flagged for every format except 1, which carries GPS altitude only.
    finish_track(job, std::move(decoder.positions()), decoder.format() != 1);
    return 0;
}

// Reads the plain log-file track at 9600 baud for the Top Navigator or 57600 for the XC Trainer,
// with no limit on waiting. Lines with blank runs collapsed go to TopNavLogParser. Its End step
// finishes the transfer and its Error step fails it with the parser's code.
int read_log_file_track_worker(DeviceJob& job) {
    const bool tn = job.protocol == kProtocolTopNavigator;
    const std::string name = tn ? "TopNav" : "XcTrainer";
    report_detail(job, tn ? "Top Navigator" : "XC Trainer");
    job.result_identity.instrument_name = name;
    job.result_identity.owner_tag = name;
    if (connect(job, tn ? 9600 : 57600) != 0) return -1;
    report_status(job, "Waiting for data");

    App& app = *job.app;
    SerialReader reader(job, 400);
    TopNavLogParser parser(app.settings.number("UtcOffsetForTN"), tn);
    parser.on_position = [&app](const TrackPoint& p) { relay_position(app, p); };
    // The total is not known during this transfer, so the relayed progress shows "?" in its place.
    parser.on_block = [&job, &app](std::size_t stored) {
        report_status(job, "% points received", {static_cast<long long>(stored)});
        relay_text(app, fill_numbers("Progress %/?", stored));
    };
    LineCollector collector;
    std::string raw;
    raw.reserve(1000);
    for (;;) {
        uint8_t byte = 0;
        const int got = next_byte(job, reader, byte, kNoLimitMs, "E201 COM port read error", kTrackCaption);
        if (got < 0) return -1;
        // Silence never ends this read; only the parser, the reader's abort or a read error leave
        // the loop.
        if (got == 0) continue;  // no time limit
        raw += static_cast<char>(byte);
        const LineCollector::Step step = collector.feed(byte);
        if (step == LineCollector::Step::TooLong) {
            report_error(job, "E203 Too long sentence", kTrackCaption);
            return -1;
        }
        if (step != LineCollector::Step::Line) continue;
        const std::string line = collapse_blank_runs(collector.line());
        if (line.empty()) continue;
        const TopNavLogParser::Step parsed = parser.feed_line(line);
        if (parsed == TopNavLogParser::Step::Error) {
            report_error(job, fill_numbers("E202 Format error %", parser.code()), kTrackCaption);
            return -1;
        }
        if (parsed == TopNavLogParser::Step::End) break;
    }
    report_status(job, "% points received", {static_cast<long long>(parser.positions().size())});
    // Blocks the parser rejected do not fail the read; they are counted in an info box after the
    // points are taken.
    if (parser.blocks_with_errors() > 0) {
        info_box(app, fill_numbers("Error(s) in % block(s) ignored", parser.blocks_with_errors()), kTrackCaption);
    }
    job.result_identity.owner_tag = name + ": " + std::to_string(parser.header().serial_number);
    hand_over_raw(job, std::move(raw));
    finish_track(job, std::move(parser.positions()), parser.header().format != 1);
    return 0;
}

// Reads XC Trainer waypoints as fixed records of kRecordSize bytes; each full record is decoded
// and answered with "@@OK". A silence of kFirstByteMs ends the transfer and drops any partial
// record. Receiving no waypoint at all fails the job with "Transfer aborted".
int read_binary_waypoints_worker(DeviceJob& job) {
    job.result_identity.instrument_name = "XC Trainer";
    job.result_identity.owner_tag = "XC Trainer";
    report_detail(job, "XC Trainer");
    if (connect(job, 9600) != 0) return -1;
    report_status(job, "Waiting for data");
    SerialReader reader(job, 400);
    // The current date's timestamp is handed to every record decode.
    const uint32_t now = timestamp_from_date(system_time_now());
    std::vector<Waypoint> waypoints;
    waypoints.reserve(30);
    std::vector<uint8_t> record;
    for (;;) {
        uint8_t byte = 0;
        const int got = next_byte(job, reader, byte, kFirstByteMs, "E301 COM port read error", kWaypointsCaption);
        if (got < 0) return -1;
        if (got == 0) break;
        record.push_back(byte);
        if (record.size() < kRecordSize) continue;
        Waypoint w;
        const int code = decode_waypoint_record(std::span<const uint8_t, kRecordSize>(record.data(), kRecordSize), now, w);
        record.clear();
        if (code != 0) {
            report_error(job, fill_numbers("E302 Format error %", code), kWaypointsCaption);
            return -1;
        }
        waypoints.push_back(w);
        report_status(job, "% waypoints received", {static_cast<long long>(waypoints.size())});
        relay_waypoint_count(*job.app, static_cast<int>(waypoints.size()));
        serial_write_text(job, "@@OK");
    }
    if (waypoints.empty()) {
        report_status(job, "Transfer aborted");
        return -1;
    }
    job.count = static_cast<int32_t>(waypoints.size());
    job.data.waypoints = std::move(waypoints);
    return 0;
}

// Reads Top Navigator waypoints as text lines until "@EOF" and answers every other line with
// "@@OK". Lines that are empty, start with ';' or do not parse are still answered but add no
// waypoint. A line over kMaxLine is format error 1, and an empty list fails without a message.
int read_text_waypoints_worker(DeviceJob& job) {
    job.result_identity.instrument_name = "Top Navigator";
    job.result_identity.owner_tag = "Top Navigator";
    report_detail(job, "Top Navigator");
    if (connect(job, 9600) != 0) return -1;
    report_status(job, "Waiting for data");
    SerialReader reader(job, 400);
    const uint32_t now = timestamp_from_date(system_time_now());
    std::vector<Waypoint> waypoints;
    waypoints.reserve(30);
    LineCollector collector;
    for (;;) {
        uint8_t byte = 0;
        const int got = next_byte(job, reader, byte, kNoLimitMs, "E301 COM port read error", kWaypointsCaption);
        if (got < 0) return -1;
        if (got == 0) continue;
        const LineCollector::Step step = collector.feed(byte);
        if (step == LineCollector::Step::TooLong) {
            report_error(job, "E302 Format error 1", kWaypointsCaption);
            return -1;
        }
        if (step != LineCollector::Step::Line) continue;
        const std::string line = collapse_blank_runs(collector.line());
        if (line == "@EOF") break;
        Waypoint w;
        if (!line.empty() && line[0] != ';' && parse_text_waypoint(line, now, w)) {
            waypoints.push_back(w);
            report_status(job, "% waypoints received", {static_cast<long long>(waypoints.size())});
            relay_waypoint_count(*job.app, static_cast<int>(waypoints.size()));
        }
        // A failed acknowledgement ends the read with E304.
        if (serial_write_text(job, "@@OK") != 0) {
            report_error(job, "E304 COM port write error", kWaypointsCaption);
            return -1;
        }
    }
    if (waypoints.empty()) return -1;
    job.count = static_cast<int32_t>(waypoints.size());
    job.data.waypoints = std::move(waypoints);
    return 0;
}

// Sends each waypoint as one encoded record and pauses 400 ms after it. An abort before a record,
// a write failure or an interrupted pause ends the job. The status then shows how many records
// went out.
int send_waypoints_worker(DeviceJob& job) {
    job.result_identity.owner_tag = "TopNav";
    if (connect(job, 9600) != 0) return -1;
    const std::vector<Waypoint>& waypoints = job.data.waypoints;
    const int total = static_cast<int>(waypoints.size());
    int sent = 0;
    for (const Waypoint& w : waypoints) {
        const std::array<uint8_t, kRecordSize> record = encode_waypoint_record(w);
        if (job.aborted() || serial_write(job, record) != 0) {
            report_status(job, "% waypoints sent", {sent});
            return -1;
        }
        ++sent;
        report_status(job, "Waypoint % sent", {sent});
        relay_text(*job.app, fill_numbers("Sent wpt %/%", sent, total));
        if (!job.sleep_ms(400)) {
            report_status(job, "% waypoints sent", {sent});
            return -1;
        }
    }
    report_status(job, "% waypoints sent", {sent});
    return 0;
}

// The Top Navigator and the XC Trainer share the log-file track reader and the sender, and their
// MXP protocols share the MXP reader. Waypoint reads differ: text lines for the Top Navigator,
// binary records for the XC Trainer.
void register_aircotec_workers(DispatchTable& table) {
    table.set(kAccessReadTrackLog, kProtocolTopNavigator, &read_log_file_track_worker);
    table.set(kAccessReadTrackLog, kProtocolXcTrainer, &read_log_file_track_worker);
    table.set(kAccessReadTrackLog, kProtocolTopNavigatorMxp, &read_mxp_track_worker);
    table.set(kAccessReadTrackLog, kProtocolXcTrainerMxp, &read_mxp_track_worker);
    table.set(kAccessReadWaypoints, kProtocolTopNavigator, &read_text_waypoints_worker);
    table.set(kAccessReadWaypoints, kProtocolXcTrainer, &read_binary_waypoints_worker);
    table.set(kAccessSendWaypoints, kProtocolTopNavigator, &send_waypoints_worker);
    table.set(kAccessSendWaypoints, kProtocolXcTrainer, &send_waypoints_worker);
}

}  // namespace zk::aircotec
