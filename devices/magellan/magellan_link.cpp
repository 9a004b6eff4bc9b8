/*
 * Drives a Magellan receiver over the serial line for one job: identify opens the port and asks
 * for the version, after which the track log or the waypoint list can be read, or waypoints sent.
 * Incoming bytes go through the SerialReader into the SentenceFramer; next_sentence turns each
 * complete sentence into sentence_ and fields_, which every read loop then inspects. fields_ holds
 * views into sentence_, so they stay valid only until the next sentence is read. version_ from
 * identify decides whether a track read is allowed, so identify must run first. Each read loop
 * ends on a PMGNCMD,END sentence or on silence, and sends STOP when it gives up early.
 */
#include "devices/magellan/magellan_link.h"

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

namespace zk::magellan {

namespace {

constexpr int kVersionRoundMs = 2000;
constexpr int kSilenceMs = 1000;
constexpr std::size_t kChunk = 400;
constexpr std::string_view kTrackCaption = "Read GPS track log";
constexpr int kFramingError = -100;

}  // namespace

// The reader takes data in chunks of kChunk bytes.
MagellanLink::MagellanLink(DeviceJob& job) : job_(job), reader_(job, kChunk) {}

// The result of the write is ignored: stop is only sent on paths that are already ending.
void MagellanLink::stop() { serial_write_text(job_, kStopCommand); }

int MagellanLink::next_sentence(int silence_ms, std::string_view read_error, std::string_view caption) {
    int framed = 0;
    const ReadStatus status = reader_.read_until(
        [this, &framed](uint8_t byte) {
            framed = framer_.feed(byte);
            return framed != 0;
        },
        silence_ms);
    if (status == ReadStatus::Timeout) return 0;
    if (status == ReadStatus::Aborted) return -1;
    if (status == ReadStatus::Error) {
        report_error(job_, read_error, caption);
        return -1;
    }
    // Framing errors come back as -100 minus the code, which keeps them apart from -1: a checksum
    // mismatch (5) gives -105, and callers recover 5 as kFramingError - got.
    if (framed != 1) return kFramingError - framed;
    sentence_ = framer_.text();
    // split_fields always yields at least one field, so fields_[0] can be read without a size
    // check.
    fields_ = split_fields(sentence_);
    return 1;
}

int MagellanLink::identify() {
    report_detail(job_, "");
    if (serial_connect(job_, kLineSpeed, false) != 0) return -1;
    const int rounds = connection_rounds(*job_.app);
    // k goes up by 2, so about half of the connection rounds are sent as version requests; with 5
    // rounds, k is 0, 2 and 4 and the countdown shows 2, 1 and 0.
    for (int k = 0; k < rounds; k += 2) {
        report_status(job_, "Requesting product info (%)", {(rounds - k) / 2});
        if (serial_write_text(job_, kVersionCommand) != 0) {
            report_error(job_, "COM port write error", "Requesting GPS product data");
            return -1;
        }
        framer_.reset();
        // Each request gets a fixed 2000 ms window; the time left in it is the silence limit for
        // the next sentence, so a chatty receiver cannot hold a round open past its end.
        const int64_t round_end = steady_now_ms() + kVersionRoundMs;
        for (;;) {
            const int64_t left = round_end - steady_now_ms();
            if (left <= 0) break;
            const int got = next_sentence(static_cast<int>(left), "COM port read error", "Reading product data");
            if (got == -1) return -1;
            if (got == 0) break;
            // Framing errors, other sentences and version answers with too few fields are passed
            // over, and the loop waits for another sentence in the same round.
            if (got < 0 || fields_[0] != "PMGNVER" || !decode_version(fields_, version_)) continue;

            report_status(job_, "Product data read");
            std::string line = version_.description + ", SW " + version_.version_text;
            // The detail line and the instrument description are cut to 80 characters.
            line.resize(std::min<std::size_t>(line.size(), 80));
            report_detail(job_, line);
            job_.result_identity.instrument_description = line;
            if (!job_.sleep_ms(500)) {
                report_status(job_, "Transfer aborted");
                return -1;
            }
            job_.result_identity.instrument_name = "Magellan";
            char tag[64];
            std::snprintf(tag, sizeof tag, "%s: %d", "Magellan", version_.product);
            job_.result_identity.owner_tag = tag;
            return 0;
        }
    }
    report_error(job_, "No valid response from GPS", "Get GPS product data");
    return -1;
}

int MagellanLink::read_track_log(std::vector<TrackPoint>& points) {
    // version holds the version times 100, so 314 is version 3.14; older firmware of these two
    // products is refused before any request is sent.
    if (version_.product == 24 && version_.version < 314) {
        report_error(job_, "E200 Model does not support time in track log", kTrackCaption);
        return -1;
    }
    if (version_.product == 30 && version_.version < 201) {
        report_error(job_, "E200 Model does not support date in track log", kTrackCaption);
        return -1;
    }
    points.clear();
    points.reserve(200);
    report_status(job_, "Requesting track log");
    if (serial_write_text(job_, kTrackCommand) != 0) {
        report_error(job_, "E203 COM port write error", kTrackCaption);
        return -1;
    }
    framer_.reset();
    App& app = *job_.app;
    for (;;) {
        const int got = next_sentence(kSilenceMs, "E204 COM port read error", kTrackCaption);
        // Silence ends the list either way, and STOP is sent before deciding how to report it.
        if (got == 0) {
            stop();
            // The receiver closes every list with END: silence in the middle
            // of one means the track was cut short, not that it is complete.
            if (!points.empty()) {
                report_error(job_, "E207 Track log data timeout", kTrackCaption);
                return -1;
            }
            // Silence before any point has arrived leaves points empty, so the function still
            // returns -1 below.
            break;
        }
        // Read errors were already reported by next_sentence; on an abort the receiver is also
        // told to stop sending.
        if (got == -1) {
            if (job_.aborted()) stop();
            return -1;
        }
        if (got < 0) {
            report_error(job_, fill_numbers("E206 Format error %", kFramingError - got), kTrackCaption);
            stop();
            return -1;
        }
        if (fields_[0] == "PMGNCMD" && fields_.size() > 1 && fields_[1] == "END") break;
        if (fields_[0] != "PMGNTRK") continue;
        TrackPoint point;
        const int decoded = decode_track_point(fields_, point);
        if (decoded < 0) {
            report_error(job_, fill_numbers("E205 Format error %", -decoded), kTrackCaption);
            stop();
            return -1;
        }
        // A fix marked not valid is skipped without counting as an error.
        if (decoded > 0) continue;
        // Only the first point of a download opens a segment.
        point.flags = points.empty() ? kSegmentStart : 0;
        points.push_back(point);
        relay_position(app, point);
        // Progress is reported on every tenth point, e.g. at 10, 20, 30; the total is unknown,
        // hence the "?".
        if (points.size() % 10 == 0) {
            report_status(job_, "% points received", {static_cast<long long>(points.size())});
            relay_text(app, fill_numbers("Progress %/?", points.size()));
        }
    }
    report_status(job_, "% points received", {static_cast<long long>(points.size())});
    return points.empty() ? -1 : 0;
}

int MagellanLink::read_waypoints(std::vector<Waypoint>& waypoints, bool identification) {
    waypoints.clear();
    waypoints.reserve(20);
    report_status(job_, "Requesting waypoints");
    if (serial_write_text(job_, kWaypointCommand) != 0) {
        report_error(job_, "E302 COM port write error", kTrackCaption);
        return -1;
    }
    // Every waypoint of this download gets the same time, taken once before the list arrives.
    const uint32_t now = timestamp_from_date(system_time_now());
    PilotIds ids;
    int received = 0;
    framer_.reset();
    for (;;) {
        const int got = next_sentence(kSilenceMs, "E303 COM port read error", kTrackCaption);
        // Unlike the track log, silence before any waypoint is not an error here: the loop breaks
        // and the count check below decides.
        if (got == 0) {
            stop();
            if (received > 0) {
                report_error(job_, "E306 Waypoint data timeout", kTrackCaption);
                return -1;
            }
            break;
        }
        if (got == -1) {
            if (job_.aborted()) stop();
            return -1;
        }
        if (got < 0) {
            report_error(job_, fill_numbers("E304 Format error %", kFramingError - got), kTrackCaption);
            stop();
            return -1;
        }
        if (fields_[0] == "PMGNCMD" && fields_.size() > 1 && fields_[1] == "END") break;
        if (fields_[0] != "PMGNWPL") continue;
        Waypoint waypoint;
        const int decoded = decode_waypoint(fields_, waypoint);
        if (decoded < 0) {
            report_error(job_, fill_numbers("E305 Format error %", -decoded), kTrackCaption);
            stop();
            return -1;
        }
        ++received;
        // In identification mode each waypoint only feeds the pilot-ID detection and is neither
        // kept nor relayed.
        if (identification) {
            detect_pilot_ids(waypoint.id_text(), waypoint.latitude, waypoint.longitude, false, ids);
            continue;
        }
        waypoint.time = now;
        waypoint.type = 0;
        waypoints.push_back(waypoint);
        relay_waypoint_count(*job_.app, received);
    }
    if (identification) {
        // Any negative ID is stored as -1.
        job_.detected_comp_id = ids.comp_id < 0 ? -1 : ids.comp_id;
        job_.detected_civl_id = ids.civl_id < 0 ? -1 : ids.civl_id;
        if (ids.any()) report_detail(job_, pilot_ids_status_text(ids));
        // Identification succeeds even when no waypoint arrived.
        return 0;
    }
    report_status(job_, "% waypoints received", {received});
    return received > 0 ? 0 : -1;
}

int MagellanLink::send_waypoints(const std::vector<Waypoint>& waypoints) {
    const int total = static_cast<int>(waypoints.size());
    int sent = 0;
    for (const Waypoint& waypoint : waypoints) {
        // On an abort the receiver still gets END, so it closes the upload with the waypoints
        // already sent.
        if (job_.aborted()) {
            report_status(job_, "% waypoints sent", {sent});
            serial_write_text(job_, kEndCommand);
            return -1;
        }
        // A failed write returns without sending END.
        if (serial_write_text(job_, waypoint_upload_sentence(waypoint)) != 0) {
            report_status(job_, "% waypoints sent", {sent});
            return -1;
        }
        ++sent;
        report_status(job_, "Waypoint % sent", {sent});
        relay_text(*job_.app, fill_numbers("Sent wpt %/%", sent, total));
        // 300 ms pause after each waypoint; an abort during it ends the upload like an abort
        // before a write.
        if (!job_.sleep_ms(300)) {
            report_status(job_, "% waypoints sent", {sent});
            serial_write_text(job_, kEndCommand);
            return -1;
        }
    }
    report_status(job_, "% waypoints sent", {sent});
    // The upload succeeds only if the closing END could be written as well.
    return serial_write_text(job_, kEndCommand) == 0 ? 0 : -1;
}

}  // namespace zk::magellan
