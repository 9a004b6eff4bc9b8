/*
 * Drives the serial conversation with an MLR instrument for one DeviceJob. identify() must run
 * first: it opens the port, asks for the $PMLR identification and fills ident_, which
 * reports_gps_time() and gives_no_ids() read. fast_transfer sends the track or waypoint command,
 * moves to 38400 baud unless track_only_, lets run_packets feed bytes to a PacketParser and turn
 * its packets into points or waypoints, then restores the command speed and sends the stop
 * command. listen_waypoints instead reads repeated $GPWPL text through a GpwplListener, and
 * send_waypoints writes upload sentences. A read failure in run_packets sets line_lost_, which
 * fast_transfer checks afterwards.
 */
#include "devices/mlr/mlr_link.h"

#include <chrono>
#include <cstdio>

#include "core/app/app.h"
#include "core/geodesy/nmea.h"
#include "core/geodesy/time_base.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/link_timing.h"
#include "core/model/ids.h"
#include "core/model/system_time.h"
#include "core/relay/relay.h"
#include "core/serial/serial_port.h"
#include "devices/mlr/gpwpl.h"

namespace zk::mlr {

namespace {

constexpr std::string_view kIdentCommand = "$PMLR,26,01,01,0339\r\n";
constexpr std::string_view kTrackCommand = "$PMLR,24,02,0101,0399\r\n";
constexpr std::string_view kWaypointCommand = "$PMLR,24,02,0301,039B\r\n";
constexpr std::string_view kStopCommand = "$PMLR,06,00,02A9\r\n";
constexpr std::string_view kIdentPrefix = "$PMLR,IDGPS,01,";
// Length of one identification attempt.
constexpr int kIdentRoundMs = 2000;
// Longest wait for any single byte during a packet transfer before it counts as a timeout.
constexpr int kDataSilenceMs = 10000;
constexpr uint32_t kGpsEpochToTimeBase = 315100800;  // 1980-01-06 to 1989-12-31
// Longest identification sentence collected; a longer one is dropped until the next '$'.
constexpr std::size_t kSentenceMax = 300;
constexpr std::string_view kTrackCaption = "Read GPS track log";
constexpr std::string_view kWaypointCaption = "Read GPS waypoints";

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Half away from zero.
int32_t decimetres_to_metres_rounded(int32_t dm) { return dm >= 0 ? (dm + 5) / 10 : -((5 - dm) / 10); }

}  // namespace

MlrLink::MlrLink(DeviceJob& job, bool track_only) : job_(job), track_only_(track_only), reader_(job, 400) {}

void MlrLink::stop() { serial_write_text(job_, kStopCommand); }

bool MlrLink::reports_gps_time() const {
    if (!starts_with(ident_.model, "SP24")) return false;
    // Firmware 2.71 gives 271. Because parse_identification keeps at most two minor digits, "2.7"
    // gives 207 rather than 270.
    const int version = ident_.major * 100 + ident_.minor;
    return version <= 271 || version >= 990;
}

bool MlrLink::gives_no_ids() const {
    return starts_with(ident_.model, "DGIFLY ") || starts_with(ident_.model, "COMO");
}

int MlrLink::identify() {
    report_detail(job_, "");
    // The track_only_ column talks at the fast speed from the start; every other column identifies
    // at 4800.
    if (serial_connect(job_, track_only_ ? kFastSpeed : kCommandSpeed, false) != 0) return -1;
    const int rounds = connection_rounds(*job_.app);
    std::string sentence;
    bool collecting = false;
    // k advances by 2, so rounds/2 attempts are made. With rounds 6 there are three attempts, and
    // the status shows 3, 2, 1.
    for (int k = 0; k < rounds; k += 2) {
        report_status(job_, "Requesting product info (%)", {(rounds - k) / 2});
        if (serial_write_text(job_, kIdentCommand) != 0) {
            report_error(job_, "COM port write error", "Requesting GPS product data");
            return -1;
        }
        const int64_t round_end = steady_now_ms() + kIdentRoundMs;
        bool answered = false;
        while (!answered) {
            // The 2 s limit covers the whole round and not each byte, so a stream of unrelated
            // bytes cannot keep the round open.
            const int64_t left = round_end - steady_now_ms();
            if (left <= 0) break;
            uint8_t byte = 0;
            const ReadStatus status = reader_.read_byte(byte, static_cast<int>(left));
            if (status == ReadStatus::Timeout) break;
            if (status == ReadStatus::Aborted) {
                stop();
                return -1;
            }
            if (status == ReadStatus::Error) {
                report_error(job_, "COM port read error", "Reading product data");
                stop();
                return -1;
            }
            // Any '$' restarts collection, even in the middle of a partial sentence.
            if (byte == '$') {
                sentence.assign(1, '$');
                collecting = true;
                continue;
            }
            if (!collecting) continue;
            if (byte != '\n') {
                sentence += static_cast<char>(byte);
                // Only the identification answer is collected, matched from its '$'.
                const bool prefix_ok = sentence.size() <= kIdentPrefix.size()
                                           ? starts_with(kIdentPrefix, sentence)
                                           : starts_with(sentence, kIdentPrefix);
                // While shorter than the prefix, the text must be a prefix of "$PMLR,IDGPS,01,".
                // After that it must start with it, and it must stay within 300 characters.
                collecting = prefix_ok && sentence.size() <= kSentenceMax;
                continue;
            }
            collecting = false;
            if (!sentence.empty() && sentence.back() == '\r') sentence.pop_back();
            // A sentence that fails to parse leaves answered false, so listening goes on until the
            // round ends.
            answered = parse_identification(sentence, ident_);  // a malformed answer is dropped
        }
        // The stop command is sent after every attempt, whether or not it was answered.
        if (!answered) {
            stop();
            continue;
        }
        stop();
        job_.result_identity.instrument_description = ident_.model.substr(0, 80);
        report_status(job_, "Product data read");
        const char* name = "MLR";
        if (starts_with(ident_.model, "DGIFLY ")) name = "Digifly";
        else if (starts_with(ident_.model, "CPILOT ")) name = "CPilot";
        else if (starts_with(ident_.model, "COMO")) name = "CoMo";
        char line[160];
        std::snprintf(line, sizeof line, "%s %s SW%d.%02d", name, ident_.detail.c_str(), ident_.major, ident_.minor);
        report_detail(job_, line);
        job_.result_identity.instrument_name = name;
        // The owner tag is the instrument name, ": " and the owner field, cut to 50 characters.
        std::string tag = std::string(name) + ": " + ident_.owner;
        tag.resize(std::min<std::size_t>(tag.size(), 50));
        job_.result_identity.owner_tag = tag;
        return 0;
    }
    report_error(job_, "No valid response from GPS", "Get GPS product data");
    return -1;
}

int MlrLink::read_track_log(std::vector<TrackPoint>& points) {
    std::vector<Waypoint> unused;
    return fast_transfer(true, points, unused, false);
}

int MlrLink::read_waypoints_fast(std::vector<Waypoint>& waypoints, bool identification) {
    std::vector<TrackPoint> unused;
    return fast_transfer(false, unused, waypoints, identification);
}

int MlrLink::fast_transfer(bool track, std::vector<TrackPoint>& points, std::vector<Waypoint>& waypoints,
                           bool identification) {
    points.clear();
    waypoints.clear();
    // Any earlier contents of both lists are discarded, even on failure.
    if (track) points.reserve(100); else waypoints.reserve(20);
    report_status(job_, track ? "Requesting track log" : "Requesting waypoints");
    if (serial_write_text(job_, track ? kTrackCommand : kWaypointCommand) != 0) {
        report_error(job_, track ? "E201 COM port write error" : "E301 COM port write error",
                     track ? kTrackCaption : kWaypointCaption);
        return -1;
    }
    int result = -1;
    // sleep_ms returning false takes the aborted path, which skips the packet loop and leaves
    // result at -1.
    if (job_.sleep_ms(300)) {
        if (track_only_ || serial_set_speed(job_, kFastSpeed) == 0) {
            result = run_packets(track, points, waypoints, identification);
        }
    } else {
        report_status(job_, "Transfer aborted");
    }
    // Back to the command speed in every case, then the stop command; a line
    // that is gone gets neither (its failure is already reported).
    if (line_lost_) return -1;
    if (!track_only_) serial_set_speed(job_, kCommandSpeed);
    job_.sleep_ms(200);
    stop();
    // On failure, points read so far are discarded, so callers never see a partial list.
    if (result != 0) {
        points.clear();
        waypoints.clear();
    }
    return result;
}

int MlrLink::run_packets(bool track, std::vector<TrackPoint>& points, std::vector<Waypoint>& waypoints,
                         bool identification) {
    const std::string_view caption = track ? kTrackCaption : kWaypointCaption;
    PacketParser parser(track);
    App& app = *job_.app;
    const uint32_t now = timestamp_from_date(system_time_now());
    // Track times are shifted from the 1980 epoch to the program's time base. Firmware for which
    // reports_gps_time() is true has 14 more seconds taken off.
    const uint32_t time_offset = kGpsEpochToTimeBase + (reports_gps_time() ? 14U : 0U);
    PilotIds ids;
    bool started = false;
    uint8_t expected = 0;
    int packets = 0;
    int received = 0;
    for (;;) {
        uint8_t byte = 0;
        const ReadStatus status = reader_.read_byte(byte, kDataSilenceMs);
        // An abort returns without a report of its own.
        if (status == ReadStatus::Aborted) return -1;
        if (status == ReadStatus::Error) {
            line_lost_ = true;
            report_error(job_, track ? "E202 COM port read error" : "E302 COM port read error", caption);
            return -1;
        }
        if (status == ReadStatus::Timeout) {
            // A waypoint transfer that stops in the middle would otherwise wait forever.
            report_error(job_, track ? "E210 Track log data timeout" : "E310 Waypoint data timeout", caption);
            return -1;
        }
        const int fed = parser.feed(byte);
        if (fed < 0) {
            report_error(job_, fill_numbers(track ? "E208 Format error %" : "E303 Format error %", -fed), caption);
            return -1;
        }
        // Bytes that finish no packet, and packets the parser drops quietly, both come back as 0.
        if (fed == 0) continue;
        const Packet& packet = parser.packet();
        report_status(job_, "Sentence number % received", {++packets});
        // Packets before the first Start are skipped, so a transfer already under way is picked up
        // at its next Start.
        if (!started) {
            if (packet.type != PacketType::Start) continue;
            started = true;
            // Sequence numbers are one byte and wrap: a Start with sequence 255 expects 0 next.
            expected = static_cast<uint8_t>(packet.sequence + 1);
            continue;
        }
        if (packet.type == PacketType::Start) {
            report_error(job_, track ? "E203 Bad sentence type sequence" : "E303 Bad sentence type sequence", caption);
            return -1;
        }
        if (packet.sequence != expected) {
            const bool end = packet.type == PacketType::End;
            report_error(job_,
                         track ? (end ? "E205 Bad sentence sequence" : "E204 Bad sentence sequence")
                               : (end ? "E305 Bad sentence sequence" : "E304 Bad sentence sequence"),
                         caption);
            return -1;
        }
        expected = static_cast<uint8_t>(expected + 1);
        // An End with the right sequence ends the transfer. Its own records are not read.
        if (packet.type == PacketType::End) {
            if (track) {
                report_status(job_, "% points received", {received});
            } else if (identification) {
                // In identification mode the waypoints are only scanned for pilot IDs, and the
                // result goes to the job, with -1 meaning none was found.
                job_.detected_comp_id = ids.comp_id < 0 ? -1 : ids.comp_id;
                job_.detected_civl_id = ids.civl_id < 0 ? -1 : ids.civl_id;
                if (ids.any()) report_detail(job_, pilot_ids_status_text(ids));
            } else {
                report_status(job_, "% points received", {received});
            }
            return 0;
        }
        const std::size_t size = track ? kTrackRecordSize : kWaypointRecordSize;
        for (int i = 0; i < packet.count; ++i) {
            const std::span<const uint8_t> r(packet.records.data() + static_cast<std::size_t>(i) * size, size);
            if (track) {
                const TrackRecord t = decode_track_record(r);
                // received counts every point so far. Its low 16 bits must match each record, so
                // point 65536 must carry number 0.
                if (t.number != (received & 0xFFFF)) {  // the record number has 16 bits
                    report_error(job_, "E206 Bad track point sequence", caption);
                    return -1;
                }
                TrackPoint p;
                p.time = t.gps_time - time_offset;
                p.latitude = t.latitude;
                p.longitude = t.longitude;
                p.gps_altitude = t.altitude_dm;
                // The first point, and any record with the segment flag, starts a new segment.
                p.flags = points.empty() || t.segment ? kSegmentStart : 0;
                points.push_back(p);
                ++received;
                relay_position(app, p);
                relay_text(app, fill_numbers("Progress %/?", received));
            } else {
                const WaypointRecord w = decode_waypoint_record(r);
                ++received;
                detect_pilot_ids(w.identifier, w.latitude, w.longitude, false, ids);
                // In identification mode no Waypoint is built, and the list stays empty.
                if (identification) continue;
                Waypoint waypoint;
                waypoint.set_id(w.identifier);
                waypoint.latitude = w.latitude;
                waypoint.longitude = w.longitude;
                // The record holds decimetres; the waypoint gets whole metres rounded half away
                // from zero.
                waypoint.altitude = decimetres_to_metres_rounded(w.altitude_dm);
                waypoint.time = now;
                waypoint.type = 0;
                waypoints.push_back(waypoint);
                relay_waypoint_count(app, received);
            }
        }
    }
}

int MlrLink::listen_waypoints(std::vector<Waypoint>& waypoints) {
    waypoints.clear();
    waypoints.reserve(20);
    report_status(job_, "Searching for sentences");
    const uint32_t now = timestamp_from_date(system_time_now());
    GpwplListener listener;
    std::string first_id;
    for (;;) {
        uint8_t byte = 0;
        const ReadStatus status = reader_.read_byte(byte, 1000);
        // There is no overall time limit. The loop ends only on abort, a read error, a format
        // error or a repeated first ID.
        if (status == ReadStatus::Timeout) continue;  // no time limit: the pilot starts the list on the instrument
        if (status == ReadStatus::Aborted) return -1;
        if (status == ReadStatus::Error) {
            report_error(job_, "E307 COM port read error", kWaypointCaption);
            return -1;
        }
        const int fed = listener.feed(byte);
        if (fed == 0) continue;
        // The two ID errors are checked before the general case so they get their own messages
        // rather than "E302 Format error".
        if (fed == -kBadIdCharacter) {
            report_error(job_, "E305 Bad waypoint ID character", kWaypointCaption);
            return -1;
        }
        if (fed == -kMissingId) {
            report_error(job_, "E306 Missing waypoint ID", kWaypointCaption);
            return -1;
        }
        if (fed < 0) {
            report_error(job_, fill_numbers("E302 Format error %", -fed), kWaypointCaption);
            return -1;
        }
        Waypoint waypoint = listener.waypoint();
        // The instrument repeats its list, so the first ID seen again marks the end. Example: A,
        // B, C, A stores three waypoints. The listener never yields an empty ID, so an empty
        // first_id means none stored yet.
        if (!first_id.empty() && waypoint.id_text() == first_id) {
            report_status(job_, "Waypoints read (%)", {static_cast<long long>(waypoints.size())});
            return 0;
        }
        if (first_id.empty()) first_id = std::string(waypoint.id_text());
        waypoint.time = now;
        waypoint.type = 0;
        waypoints.push_back(waypoint);
        report_status(job_, "Waypoint % read", {static_cast<long long>(waypoints.size())});
        relay_waypoint_count(*job_.app, static_cast<int>(waypoints.size()));
    }
}

int MlrLink::send_waypoints(const std::vector<Waypoint>& waypoints) {
    const int total = static_cast<int>(waypoints.size());
    int sent = 0;
    for (const Waypoint& waypoint : waypoints) {
        // There is a 500 ms pause before every sentence except the first. An abort, whether seen
        // directly or during the pause, or a write failure stops the upload and reports how many
        // were sent.
        if (job_.aborted() || (sent > 0 && !job_.sleep_ms(500)) ||
            serial_write_text(job_, gpwpl_upload_sentence(waypoint)) != 0) {
            report_status(job_, "% waypoints sent", {sent});
            return -1;
        }
        ++sent;
        report_status(job_, "Waypoint % sent", {sent});
        relay_text(*job_.app, fill_numbers("Sent wpt %/%", sent, total));
    }
    // A final 500 ms pause follows the last sentence, and an abort during it still counts as
    // failure.
    if (!job_.sleep_ms(500)) {
        report_status(job_, "% waypoints sent", {sent});
        return -1;
    }
    return 0;
}

}  // namespace zk::mlr
