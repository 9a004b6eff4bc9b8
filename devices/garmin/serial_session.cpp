/*
 * Drives a Garmin receiver over a serial port: packets are framed and written, and incoming bytes
 * are fed to a receiver that assembles one packet at a time into packet_, which each
 * receive_packet overwrites. read_product_data must run first, because it connects, gets the
 * product record and then the protocol capabilities, either from the receiver's protocol array or
 * from a built-in set, and every transfer picks its record types from protocols_. Each transfer
 * follows the same exchange: a command or record count, an acknowledge, one data packet per record
 * with an acknowledge for each, then a transfer-complete packet. Most failures after the transfer
 * has started also send the abort-transfer command.
 */
#include "devices/garmin/serial_session.h"

#include <string>

#include "core/app/app.h"
#include "core/geodesy/nmea.h"
#include "core/jobs/dispatch.h"
#include "core/relay/relay.h"
#include "core/serial/serial_port.h"
#include "devices/garmin/records.h"
#include "devices/garmin/session_common.h"

namespace zk::garmin {

namespace {

// The wait for each reply to a product request; one request round waits at most twice this.
constexpr int kProductWaitMs = 2000;
// The wait for every other packet: acknowledges, record counts, data records and transfer-complete
// packets.
constexpr int kPacketWaitMs = 5000;
constexpr std::size_t kReadPiece = 100;

// Caption for failures while getting the product data and the protocol capabilities; a failed
// capability check uses the next caption instead.
constexpr std::string_view kProductCaption = "Requesting GPS product data";
constexpr std::string_view kCapabilityCaption = "Read GPS product data";
constexpr std::string_view kWaypointsCaption = "Read GPS waypoints";
constexpr std::string_view kTrackCaption = "Read GPS track log";
constexpr std::string_view kUploadWaypointsCaption = "Upload waypoints";

}  // namespace

SerialSession::SerialSession(DeviceJob& job) : job_(job), reader_(job, kReadPiece) {}

// frame_packet turns the id and data into wire bytes; the result of serial_write is returned, but
// callers only check it on the commands that start a download.
int SerialSession::send_packet(uint8_t id, std::span<const uint8_t> data) {
    const std::vector<uint8_t> bytes = frame_packet(id, data);
    return serial_write(job_, bytes);
}

// The acknowledged id goes as a 16-bit value, id then 0, which is exactly the pair await_ack
// checks on the far side's acknowledges.
int SerialSession::send_ack(uint8_t id) {
    const uint8_t data[2] = {id, 0};
    return send_packet(kPidAckByte, data);
}

// A command is a Command_Data packet whose data is the command number as the 16-bit value from
// word_bytes.
int SerialSession::send_command(uint16_t command) {
    const auto data = word_bytes(command);
    return send_packet(kPidCommandData, data);
}

// Feeds each byte read to receiver_ until it reports a complete packet in packet_, or until the
// time limit, a port error or an abort request ends the read. The last return covers a status
// outside the enum.
int SerialSession::receive_packet(int limit_ms) {
    // The received packet buffer reads as zero past the size of a short packet.
    packet_.clear();
    const ReadStatus status =
        reader_.read_until([this](uint8_t byte) { return receiver_.feed(byte, packet_); }, limit_ms);
    switch (status) {
    case ReadStatus::Ok: return 0;
    case ReadStatus::Timeout: return -1;
    case ReadStatus::Error: return -2;
    case ReadStatus::Aborted: return -3;
    }
    return -2;
}

// Always returns -1, whatever the abort write did, so callers can write return fail_transfer(...)
// in one step.
int SerialSession::fail_transfer(std::string_view text, std::string_view caption) {
    report_error(job_, text, caption);
    send_command(kCmndAbortTransfer);
    return -1;
}

// A timeout and a port error both give -1, while a wrong packet gives -2. The uploads use -2 to
// tell that the receiver did answer. An abort request returns -3 without a report.
int SerialSession::await_ack(uint8_t id, std::string_view timeout_text, std::string_view error_text,
                             std::string_view bad_text, std::string_view caption) {
    const int got = receive_packet(kPacketWaitMs);
    if (got == -3) return -3;
    if (got == -1) {
        report_error(job_, timeout_text, caption);
        return -1;
    }
    if (got == -2) {
        report_error(job_, error_text, caption);
        return -1;
    }
    // The size check comes first, so the two data bytes are read only when the packet carries
    // them.
    if (packet_.id != kPidAckByte || packet_.size < 2 || packet_.data[0] != id || packet_.data[1] != 0) {
        report_error(job_, bad_text, caption);
        return -2;
    }
    return 0;
}

int SerialSession::read_product_data() {
    report_detail(job_, "");
    if (serial_connect(job_, kSerialLineSpeed, false) != 0) return -1;

    // The loop steps k by 2, so count 30 gives 15 requests and the status counts down 15, 14, and
    // so on to 1.
    const int count = connection_rounds(job_);
    bool have_product = false;
    for (int k = 0; k < count && !have_product; k += 2) {
        if (job_.aborted()) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        report_status(job_, "Requesting product info (%)", {(count - k) / 2});
        send_packet(kPidProductRqst, {});
        // Up to two reads per request: a timeout or a stray packet moves on to a new request, and
        // a port error or an abort request ends the whole search.
        for (int extra = 0; extra < 2; ++extra) {
            const int got = receive_packet(kProductWaitMs);
            if (got == -3) return -1;
            if (got == -2) {
                report_error(job_, "COM port read error", kProductCaption);
                return -1;
            }
            if (got != 0) break;
            // A product packet with 4 bytes or fewer is not accepted; it is not an acknowledge
            // either, so the next check sends the loop to a new request.
            if (packet_.id == kPidProductData && packet_.size > 4) {
                have_product = true;
                break;
            }
            // Only the acknowledge of the request earns one more wait.
            if (!(packet_.id == kPidAckByte && packet_.data[0] == kPidProductRqst)) break;
        }
    }
    if (!have_product) {
        report_error(job_, "No valid response from GPS", "Get GPS product data");
        return -1;
    }
    // packet_ still holds the product packet here, because the loop stopped right after receiving
    // it.
    product_ = parse_product_data(packet_);
    report_status(job_, "Product data read");
    report_detail(job_, product_.description);
    job_.result_identity = serial_identity(product_);
    // This must follow directly: read_capabilities starts by acknowledging the packet still in
    // packet_, the product data.
    return read_capabilities();
}

// The first pass acknowledges the product packet, and each later pass acknowledges whatever
// non-array packet arrived, then waits again. A timeout means no protocol array will come, and the
// set is looked up by product id and software version instead.
int SerialSession::read_capabilities() {
    // Resetting the set keeps no protocol from an earlier reading.
    protocols_ = ProtocolSet{};
    for (;;) {
        send_ack(static_cast<uint8_t>(packet_.id));
        const int got = receive_packet(kPacketWaitMs);
        if (got == -3) return -1;
        if (got == -2) {
            report_error(job_, "COM port error while waiting for protocol capability packet", kProductCaption);
            return -1;
        }
        if (got == -1) {
            if (!builtin_protocol_set(product_.product_id, product_.software_version, protocols_)) {
                report_error(job_, "GPS product ID not supported", kProductCaption);
                return -1;
            }
            break;
        }
        if (packet_.id != kPidProtocolArray) continue;
        // The parsed set is pinned to the single product and software version just read.
        protocols_.product_id = product_.product_id;
        protocols_.version_min = product_.software_version;
        protocols_.version_max = product_.software_version;
        if (const char* error = parse_protocol_array({packet_.data.data(), packet_.size}, protocols_)) {
            report_error(job_, error, kProductCaption);
            return -1;
        }
        send_ack(kPidProtocolArray);
        break;
    }
    // This runs on both paths, the parsed array and the built-in set.
    if (const char* error = check_capabilities(protocols_)) {
        report_error(job_, error, kCapabilityCaption);
        return -1;
    }
    return 0;
}

int SerialSession::download_waypoints(std::vector<Waypoint>& waypoints, bool identification) {
    waypoints.clear();
    const std::string_view caption = kWaypointsCaption;
    // A waypoint protocol of 0 means none was found, so the receiver is never contacted.
    if (protocols_.waypoint == 0) {
        report_error(job_, "E310 No waypoint log protocol defined", caption);
        return -1;
    }
    report_status(job_, "Requesting waypoint download");
    if (send_command(kCmndTransferWpt) != 0) {
        report_error(job_, "COM port write error", caption);
        return -1;
    }
    // An abort request during this wait also ends here, and the abort-transfer command is sent
    // either way.
    const int ack = await_ack(kPidCommandData, "E300 Timeout while waiting for ack. packet",
                              "E300 COM port error while waiting for ack. packet",
                              "E301 Bad acknowledge packet type or format", caption);
    if (ack != 0) {
        send_command(kCmndAbortTransfer);
        return -1;
    }
    int got = receive_packet(kPacketWaitMs);
    // The comma operator sends the abort command and then returns -1; an abort request gets no
    // error report.
    if (got == -3) return send_command(kCmndAbortTransfer), -1;
    if (got == -1) return fail_transfer("E302 Timeout while waiting for record count packet", caption);
    if (got == -2) return fail_transfer("E302 COM port error while waiting for count packet", caption);
    if (packet_.id != kPidRecords || packet_.size < 2) return fail_transfer("E303 Bad record count packet", caption);
    // The count is the first 16-bit word, so it runs from 0 to 65535. With 0 the loop is skipped
    // and the transfer-complete packet comes next.
    const int count = packet_.word(0);
    send_ack(kPidRecords);
    // The clock starts after the count is acknowledged, so the reported seconds cover the records
    // only.
    const Stopwatch clock;

    if (!identification) waypoints.reserve(static_cast<std::size_t>(count));
    // Taken once, so every waypoint type without a time field gets the same timestamp.
    const uint32_t now = now_timestamp();
    PilotIds ids;
    // i counts from 1, so with count 12 the status shows at 5 and 10 only, and the final line
    // reports 12 of 12.
    for (int i = 1; i <= count; ++i) {
        got = receive_packet(kPacketWaitMs);
        if (got == -3) return send_command(kCmndAbortTransfer), -1;
        if (got == -1) return fail_transfer("E305 Timeout while waiting for wpt. data packet", caption);
        if (got == -2) return fail_transfer("E305 COM port error while waiting for wpt. data packet", caption);
        Waypoint waypoint;
        const int decoded =
            decode_waypoint(protocols_.waypoint_type, packet_.id, {packet_.data.data(), packet_.size}, now, waypoint);
        // A wrong id or short packet and a bad D109/D110 byte get different error codes; no
        // acknowledge is sent for a record that fails to decode.
        if (decoded == -1) return fail_transfer("E306 Bad waypoint data packet", caption);
        if (decoded == -2) return fail_transfer("E309 Bad waypoint data packet", caption);
        send_ack(kPidWptData);
        relay_waypoint_count(*job_.app, i);
        if (i % 5 == 0) report_status(job_, "Waypoint % of % received", {i, count});
        if (identification) {
            // Nothing is kept in this mode: only the comment and the position reach the scan,
            // which gathers its finds in ids.
            detect_pilot_ids(waypoint.comment_text(), waypoint.latitude, waypoint.longitude, false, ids);
        } else {
            waypoints.push_back(waypoint);
        }
    }
    got = receive_packet(kPacketWaitMs);
    if (got == -3) return send_command(kCmndAbortTransfer), -1;
    if (got == -1) return fail_transfer("E308 Timeout while waiting for transfer complete packet", caption);
    if (got == -2) return fail_transfer("E308 COM port error while waiting for transfer complete packet", caption);
    // Only the id and a size of at least 2 are checked; the contents of the complete packet are
    // not.
    if (packet_.id != kPidXferCmplt || packet_.size < 2) {
        return fail_transfer("E307 Bad transfer complete packet type or format", caption);
    }
    send_ack(kPidXferCmplt);
    report_status(job_, fill_numbers("% of % waypoints read (", count, count) + seconds_text(clock.elapsed_ms()) +
                            " secs)");
    // The detected IDs go into the job only after the whole transfer has completed.
    if (identification) finish_identification(job_, ids);
    return 0;
}

int SerialSession::download_track_log(std::vector<TrackPoint>& points) {
    points.clear();
    const std::string_view caption = kTrackCaption;
    if (protocols_.track == 0) {
        report_error(job_, "E212 No track log protocol defined", caption);
        return -1;
    }
    report_status(job_, "Requesting track log download");
    if (send_command(kCmndTransferTrk) != 0) {
        report_error(job_, "COM port write error", caption);
        return -1;
    }
    if (await_ack(kPidCommandData, "E200 Timeout while waiting for data packet",
                  "E200 COM port error while waiting for data packet", "E201 Bad acknowledge packet type or format",
                  caption) != 0) {
        send_command(kCmndAbortTransfer);
        return -1;
    }
    int got = receive_packet(kPacketWaitMs);
    if (got == -3) return send_command(kCmndAbortTransfer), -1;
    if (got == -1) return fail_transfer("E202 Timeout while waiting for record count packet", caption);
    if (got == -2) return fail_transfer("E202 COM port error while waiting for count packet", caption);
    if (packet_.id != kPidRecords || packet_.size < 2) return fail_transfer("E203 Bad record count packet", caption);
    const int count = packet_.word(0);
    send_ack(kPidRecords);
    const Stopwatch clock;
    // This is only an upper bound: header records and points left out by keep_track_point also
    // count toward count.
    points.reserve(static_cast<std::size_t>(count));

    App& app = *job_.app;
    // Carries a new-track mark from a point that was left out to the next point kept, across loop
    // passes.
    bool pending_segment = false;
    // Each record is one packet, either a point or a D310 track header, so headers use up part of
    // count.
    for (int i = 1; i <= count; ++i) {
        got = receive_packet(kPacketWaitMs);
        // Every failure from here on empties points, so the caller never gets a partial log.
        if (got == -3) {
            points.clear();
            return send_command(kCmndAbortTransfer), -1;
        }
        if (got == -1) return points.clear(), fail_transfer("E205 Timeout while waiting for log data packet", caption);
        if (got == -2) {
            points.clear();
            return fail_transfer("E205 COM port error while waiting for log data packet", caption);
        }
        if (packet_.id == kPidTrkData) {
            TrackPoint point;
            if (!decode_track_point(protocols_.track_point, {packet_.data.data(), packet_.size}, point)) {
                points.clear();
                return fail_transfer("E206 Packet type/length mismatch", caption);
            }
            // points.back() is the point just added; a point that was left out is still
            // acknowledged, but it is not relayed.
            if (keep_track_point(points, point, pending_segment)) relay_position(app, points.back());
            send_ack(kPidTrkData);
        } else if (packet_.id == kPidTrkHdr) {
            // Protocol 300 has no track headers, so a header packet means the receiver and the set
            // disagree.
            if (protocols_.track == 300) {
                points.clear();
                return fail_transfer("E208 Packet type/protocol mismatch", caption);
            }
            send_ack(kPidTrkHdr);
        } else {
            points.clear();
            return fail_transfer("E209 Bad data packet", caption);
        }
        if (i % 5 == 0) {
            // The remaining time is elapsed time times records left over records done: 4000 ms
            // after 10 of 100 gives 4000 * 90 / 10 = 36000 ms, shown as 0m 36s.
            const int64_t left_ms = clock.elapsed_ms() * (count - i) / i;
            const long long left_s = left_ms / 1000;
            report_status(job_, "Track position % of % (%m %s)", {i, count, left_s / 60, left_s % 60});
            relay_text(app, fill_numbers("Progress %/%", i, count));
        }
    }
    got = receive_packet(kPacketWaitMs);
    // One test covers every way the complete packet can fail; the points are cleared before the
    // cases are told apart.
    if (got != 0 || packet_.id != kPidXferCmplt || packet_.size < 2) {
        points.clear();
        if (got == -3) return send_command(kCmndAbortTransfer), -1;
        if (got == -1) return fail_transfer("E211 Timeout while waiting for transfer complete packet", caption);
        if (got == -2) return fail_transfer("E211 COM port error while waiting for transfer complete packet", caption);
        return fail_transfer("E210 Bad transfer complete packet type or format", caption);
    }
    send_ack(kPidXferCmplt);
    // Reports the points kept, which can be fewer than count.
    report_status(job_, fill_numbers("% track positions read (", points.size()) + seconds_text(clock.elapsed_ms()) +
                            " secs)");
    if (power_off_wanted(job_)) switch_off();
    return 0;
}

int SerialSession::upload_waypoints(std::span<const Waypoint> waypoints) {
    // An empty list succeeds without contacting the receiver.
    if (waypoints.empty()) return 0;
    const std::string_view caption = kUploadWaypointsCaption;
    if (protocols_.waypoint == 0) {
        report_error(job_, "E406 No waypoint log protocol defined", caption);
        return -1;
    }
    const int count = static_cast<int>(waypoints.size());
    relay_start_waypoint_clock(*job_.app);
    // Sends the abort command and maps any negative result to -1.
    const auto abort_after = [this](int result) {
        send_command(kCmndAbortTransfer);
        return result < 0 ? -1 : result;
    };
    // A waypoint upload opens with the record count itself, with no transfer command first.
    send_packet(kPidRecords, word_bytes(static_cast<uint16_t>(count)));
    if (await_ack(kPidRecords, "E400 Timeout while waiting for ack. packet",
                  "E400 COM port error while waiting for ack. packet", "E401 Bad acknowledge packet type or format",
                  caption) != 0) {
        return abort_after(-1);
    }
    // The abort request is checked before each record is sent, so a transfer stops between
    // records.
    for (int i = 1; i <= count; ++i) {
        if (job_.aborted()) {
            report_status(job_, "Transfer aborted");
            return abort_after(-1);
        }
        if (i % 5 == 0) report_status(job_, "Sending waypoint % of %", {i, count});
        const std::vector<uint8_t> data = encode_waypoint(protocols_.waypoint_type, waypoints[i - 1]);
        send_packet(kPidWptData, data);
        relay_text(*job_.app, fill_numbers("Sent wpt %/%", i, count));
        if (await_ack(kPidWptData, "E402 Timeout while waiting for ack. packet",
                      "E402 COM port error while waiting for ack. packet",
                      "E403 Bad acknowledge packet type or format", caption) != 0) {
            return abort_after(-1);
        }
    }
    report_status(job_, "Waypoint % of % sent", {count, count});
    // The complete packet carries the waypoint transfer command number.
    send_packet(kPidXferCmplt, word_bytes(kCmndTransferWpt));
    const int ack = await_ack(kPidXferCmplt, "E404 Timeout while waiting for ack. packet",
                              "E404 COM port error while waiting for ack. packet",
                              "E405 Bad acknowledge packet type or format", caption);
    // A receiver that answered the complete packet at all has left its transfer state.
    if (ack == -2) return -1;
    // A timeout or port error leaves the receiver in its transfer state, so the abort command is
    // sent.
    if (ack != 0) return abort_after(-1);
    if (power_off_wanted(job_)) switch_off();
    return 0;
}

int SerialSession::upload_points_as_track(std::span<const Waypoint> points, int ctr_number,
                                          std::string_view track_name) {
    if (points.empty()) return 0;
    const std::string_view caption = ctr_number > 0 ? "Upload CTR" : "Upload track log";
    if (protocols_.track == 0) {
        report_error(job_, "E508 No track log protocol defined", caption);
        return -1;
    }
    const int count = static_cast<int>(points.size());
    // Only D300 has no header; every other track protocol sends one D310 header ahead of the
    // points.
    const bool with_header = protocols_.track != 300;
    // Protocols 300 and 301 use their own point types, and any other track protocol sends D302
    // points.
    const uint16_t point_type = protocols_.track == 300 ? 300 : protocols_.track == 301 ? 301 : 302;
    const auto abort_after = [this] {
        send_command(kCmndAbortTransfer);
        return -1;
    };
    // The header counts as a record: 50 points under protocol 301 are announced as 51 records.
    send_packet(kPidRecords, word_bytes(static_cast<uint16_t>(count + (with_header ? 1 : 0))));
    if (await_ack(kPidRecords, "E500 Timeout while waiting for ack. packet",
                  "E500 COM port error while waiting for ack. packet", "E501 Bad acknowledge packet type or format",
                  caption) != 0) {
        return abort_after();
    }
    if (with_header) {
        // A plain upload names the track after the first point's id; encode_track_header cuts the
        // name to 50 characters.
        const std::string name = ctr_number > 0 ? std::string(track_name) : std::string(points.front().id_text());
        send_packet(kPidTrkHdr, encode_track_header(name));
        if (await_ack(kPidTrkHdr, "E502 Timeout while waiting for ack. packet",
                      "E502 COM port error while waiting for ack. packet",
                      "E503 Bad acknowledge packet type or format", caption) != 0) {
            return abort_after();
        }
    }
    for (int i = 1; i <= count; ++i) {
        if (job_.aborted()) {
            report_status(job_, "Transfer aborted");
            return abort_after();
        }
        if (i % 5 == 0) {
            if (ctr_number > 0) {
                report_status(job_, "CTR %: Sending point % of %", {ctr_number, i, count});
            } else {
                report_status(job_, "Sending point % of %", {i, count});
            }
        }
        // Only the position is sent; encode_upload_point writes 0 in every other byte.
        const Waypoint& p = points[static_cast<std::size_t>(i - 1)];
        send_packet(kPidTrkData, encode_upload_point(point_type, p.latitude, p.longitude));
        if (await_ack(kPidTrkData, "E504 Timeout while waiting for ack. packet",
                      "E504 COM port error while waiting for ack. packet",
                      "E505 Bad acknowledge packet type or format", caption) != 0) {
            return abort_after();
        }
    }
    if (ctr_number > 0) {
        report_status(job_, "CTR %: Point % of % sent", {ctr_number, count, count});
    } else {
        report_status(job_, "Point % of % sent", {count, count});
    }
    // The complete packet carries the track transfer command number.
    send_packet(kPidXferCmplt, word_bytes(kCmndTransferTrk));
    const int ack = await_ack(kPidXferCmplt, "E506 Timeout while waiting for ack. packet",
                              "E506 COM port error while waiting for ack. packet",
                              "E507 Bad acknowledge packet type or format", caption);
    // -2 means the receiver answered the complete packet, so no abort is sent.
    if (ack == -2) return -1;
    if (ack != 0) return abort_after();
    // Unlike the waypoint upload, the menu option is not consulted here.
    if (batch_power_off_wanted(job_)) switch_off();
    return 0;
}

// Sends the turn-off command and returns the write result; no reply is awaited.
int SerialSession::switch_off() { return send_command(kCmndTurnOffPwr); }

}  // namespace zk::garmin
