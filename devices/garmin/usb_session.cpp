/*
 * Runs a USB conversation with the receiver. Outgoing packets get a 12-byte header of three
 * little-endian 32-bit words and go out on the bulk OUT pipe. Replies come from the interrupt
 * pipe, which switches to bulk IN once it announces data is available. Raw reads build up in raw_;
 * take_packet parses them into packet_, and read_packet picks the pipe and checks what arrived.
 * read_product_data must succeed first: it starts the session and fills protocols_, which every
 * transfer checks before sending. usb_connect opens the device with retries before a session is
 * built.
 */
#include "devices/garmin/usb_session.h"

#include <chrono>
#include <cstring>
#include <string>

#include "core/app/app.h"
#include "core/geodesy/nmea.h"
#include "core/jobs/dispatch.h"
#include "core/relay/relay.h"
#include "devices/garmin/records.h"
#include "devices/garmin/session_common.h"

namespace zk::garmin {

namespace {

// Per-call wait limits in milliseconds for bulk OUT, interrupt IN and bulk IN transfers.
constexpr int kWriteWaitMs = 500;
constexpr int kInterruptWaitMs = 100;
constexpr int kBulkWaitMs = 3000;
// Consecutive zero-byte reads allowed, while nothing of a packet has arrived yet, before a read
// gives up.
constexpr int kEmptyReadsMax = 50;
// Overall limit for start_session's wait for the session-started reply, measured with a Stopwatch.
constexpr int kSessionStartMs = 9999;
// Read piece sizes: a read returning fewer bytes than its piece ends a packet, while a full piece
// means more may follow.
constexpr std::size_t kInterruptPiece = 64;
constexpr std::size_t kBulkPiece = 4096;

// Captions passed to report_error so each failure is shown under the operation that raised it.
constexpr std::string_view kProductCaption = "Read GPS product data";
constexpr std::string_view kTrackCaption = "Read track log";
constexpr std::string_view kWaypointsCaption = "Read waypoints";
constexpr std::string_view kUploadWaypointsCaption = "Upload waypoints";

// Appends v as four bytes, least significant first; e.g. 0x0102 gives 02 01 00 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// type and id are widened to 32 bits so each header field takes four bytes; e.g. type 20, id 10
// and two data bytes give 14 00 00 00 0A 00 00 00 02 00 00 00, then the two data bytes.
std::vector<uint8_t> usb_packet(uint8_t type, uint16_t id, std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    out.reserve(kUsbHeaderSize + data.size());
    put32(out, type);
    put32(out, id);
    put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

UsbSession::UsbSession(DeviceJob& job, UsbDevice& device) : job_(job), device_(device) {}

// Logs the bytes before sending. A negative result is logged as error 2 for a time-out or 1
// otherwise, with the negated code. A short write is logged as error 4. Returns 0 only when every
// byte was written.
int UsbSession::write_packet(uint8_t type, uint16_t id, std::span<const uint8_t> data) {
    const std::vector<uint8_t> bytes = usb_packet(type, id, data);
    DebugBuffer& debug = job_.app->debug;
    debug.append_text("Bulk OUT pipe:\r\n");
    debug.append_hex(bytes);
    const int written = device_.bulk_out(bytes, kWriteWaitMs);
    if (written < 0) {
        char text[48];
        std::snprintf(text, sizeof text, "Bulk OUT error %d (0x%08x)\r\n", written == kUsbTimeout ? 2 : 1,
                      static_cast<unsigned>(-written));
        debug.append_text(text);
        return -1;
    }
    if (static_cast<std::size_t>(written) != bytes.size()) {
        char text[48];
        std::snprintf(text, sizeof text, "Bulk OUT error 4 (0x%08x)\r\n", static_cast<unsigned>(written));
        debug.append_text(text);
        return -1;
    }
    return 0;
}

// word_bytes turns the command into its two-byte data, sent as an application-layer packet with
// the command-data id.
int UsbSession::write_command(uint16_t command) {
    const auto data = word_bytes(command);
    return write_app(kPidCommandData, data);
}

// Reads one packet from the interrupt pipe into raw_ in 64-byte pieces, stopping at the first
// short piece. Returns -1 on abort, on a device error, or after kEmptyReadsMax empty reads with
// nothing received.
int UsbSession::read_interrupt() {
    raw_length_ = 0;
    int empty = 0;
    std::array<uint8_t, kInterruptPiece> piece{};
    for (;;) {
        if (job_.aborted()) {
            job_.app->debug.append_text("INT pipe error 5\r\n");
            return -1;
        }
        const int got = device_.interrupt_in(piece, kInterruptWaitMs);
        if (got < 0) {
            job_.app->debug.append_text("INT pipe error 1\r\n");
            return -1;
        }
        if (got == 0) {
            if (raw_length_ > 0) return 0;  // a continuation that brought nothing more
            if (++empty >= kEmptyReadsMax) {
                job_.app->debug.append_text("INT pipe error 4\r\n");
                return -1;
            }
            continue;
        }
        job_.app->debug.append_text("Interrupt IN pipe:\r\n");
        job_.app->debug.append_hex({piece.data(), static_cast<std::size_t>(got)});
        // Bytes beyond raw_'s capacity are dropped, so raw_length_ never exceeds kUsbPacketMax,
        // yet reading continues until a short piece ends the packet.
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(got), raw_.size() - raw_length_);
        std::memcpy(raw_.data() + raw_length_, piece.data(), take);
        raw_length_ += take;
        // A full 64-byte piece may be followed by more, so another read follows; e.g. a 100-byte
        // packet arrives as 64 then 36 bytes.
        if (static_cast<std::size_t>(got) < kInterruptPiece) return 0;
    }
}

// Same accumulation as read_interrupt, on bulk IN with 4096-byte pieces, but a time-out returns
// its own -2, which start_session uses to fall back to the interrupt pipe; an abort or device
// error gives -1 and too many empty reads -7.
int UsbSession::read_bulk() {
    raw_length_ = 0;
    int empty = 0;
    std::vector<uint8_t> piece(kBulkPiece);
    for (;;) {
        if (job_.aborted()) {
            job_.app->debug.append_text("Bulk IN error 5\r\n");
            return -1;
        }
        const int got = device_.bulk_in(piece, kBulkWaitMs);
        if (got == kUsbTimeout) {
            job_.app->debug.append_text("Bulk IN error 2\r\n");
            return -2;
        }
        if (got < 0) {
            job_.app->debug.append_text("Bulk IN error 1\r\n");
            return -1;
        }
        if (got == 0) {
            if (raw_length_ > 0) return 0;
            if (++empty >= kEmptyReadsMax) {
                job_.app->debug.append_text("Bulk IN error 4\r\n");
                return -7;
            }
            continue;
        }
        job_.app->debug.append_text("Bulk IN pipe:\r\n");
        job_.app->debug.append_hex({piece.data(), static_cast<std::size_t>(got)});
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(got), raw_.size() - raw_length_);
        std::memcpy(raw_.data() + raw_length_, piece.data(), take);
        raw_length_ += take;
        if (static_cast<std::size_t>(got) < kBulkPiece) return 0;
    }
}

// raw_type_ is the first byte, or 0 if nothing was read. id comes from bytes 4 and 5, and the
// 32-bit little-endian size from bytes 8 to 11. A read under 12 bytes leaves packet_ cleared, so
// callers also check raw_length_.
void UsbSession::take_packet() {
    packet_.clear();
    raw_type_ = raw_length_ > 0 ? raw_[0] : 0;
    if (raw_length_ < kUsbHeaderSize) return;
    packet_.id = static_cast<uint16_t>(raw_[4] | (raw_[5] << 8));
    const uint32_t size = static_cast<uint32_t>(raw_[8]) | (static_cast<uint32_t>(raw_[9]) << 8) |
                          (static_cast<uint32_t>(raw_[10]) << 16) | (static_cast<uint32_t>(raw_[11]) << 24);
    const std::size_t present = raw_length_ - kUsbHeaderSize;
    // The kept length is the smallest of the declared size, the bytes received after the header
    // and packet_.data's capacity; e.g. a size of 300 with 40 bytes present keeps 40, so the copy
    // stays within both buffers.
    const std::size_t kept = std::min<std::size_t>({size, present, packet_.data.size()});
    packet_.size = static_cast<uint16_t>(kept);
    std::memcpy(packet_.data.data(), raw_.data() + kUsbHeaderSize, kept);
}

// Once bulk_pipe_ is set every read goes to bulk IN, and a packet that is not application-layer or
// lacks a full header fails with -8 or -9. Otherwise an application packet from the interrupt pipe
// is returned as is. A header-only data-available notice switches to bulk and reads the real
// packet there. Each failing step has its own code.
int UsbSession::read_packet() {
    if (bulk_pipe_) {
        if (read_bulk() != 0) return -7;
        take_packet();
        if (raw_type_ != kUsbApplicationLayer) return -8;
        if (raw_length_ < kUsbHeaderSize) return -9;
        return 0;
    }
    if (read_interrupt() != 0) return -1;
    take_packet();
    if (raw_type_ == kUsbApplicationLayer) return 0;
    if (raw_type_ != kUsbProtocolLayer) return -6;
    if (packet_.id != kUsbDataAvailable || packet_.size != 0) return -2;
    // bulk_pipe_ stays true for later reads until the next start_session resets it.
    bulk_pipe_ = true;
    job_.app->debug.append_text("Bulk pipe TRUE\r\n");
    if (read_bulk() != 0) return -3;
    take_packet();
    if (raw_type_ != kUsbApplicationLayer) return -4;
    if (raw_length_ < kUsbHeaderSize) return -5;
    return 0;
}

// Reports text under caption and returns -1, so callers can write return fail(...).
int UsbSession::fail(std::string_view text, std::string_view caption) {
    report_error(job_, text, caption);
    return -1;
}

// Builds the error number by subtracting the negative read result from base; e.g. base 104 and
// result -3 give "E107 Packet read error".
int UsbSession::read_error(int base, int result, std::string_view caption) {
    return fail(fill_numbers("E% Packet read error", base - result), caption);
}

// Sends a protocol-layer start-session packet, then reads until the session-started reply or the
// time limit. Packets that are not protocol-layer are skipped; a data-available notice moves
// reading to the bulk pipe; any other protocol packet fails.
int UsbSession::start_session(std::string_view caption) {
    // Each session begins on the interrupt pipe so no bulk state from an earlier session carries
    // over.
    bulk_pipe_ = false;
    job_.app->debug.append_text("Bulk pipe FALSE\r\n");
    if (write_packet(kUsbProtocolLayer, kUsbStartSession, {}) != 0) return fail("E001 Bulk OUT error", caption);
    const Stopwatch clock;
    while (clock.elapsed_ms() < kSessionStartMs) {
        if (job_.aborted()) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        if (bulk_pipe_) {
            const int r = read_bulk();
            // A bulk time-out falls back to the interrupt pipe and reads one packet there, which
            // is then examined below like any other.
            if (r == -2) {
                bulk_pipe_ = false;
                if (read_interrupt() != 0) return fail("E008 Start session error", caption);
            } else if (r != 0) {
                return fail(fill_numbers("E003 Start session error (%)", -r), caption);
            }
        } else if (read_interrupt() != 0) {
            return fail("E002 Start session error", caption);
        }
        take_packet();
        if (raw_type_ != kUsbProtocolLayer) continue;
        if (packet_.id == kUsbSessionStarted) {
            // The started reply must carry exactly four data bytes, the unit ID, taken as
            // little-endian.
            if (raw_length_ != kUsbHeaderSize + 4) return fail("E004 Start session error", caption);
            unit_id_ = static_cast<uint32_t>(packet_.data[0]) | (static_cast<uint32_t>(packet_.data[1]) << 8) |
                       (static_cast<uint32_t>(packet_.data[2]) << 16) | (static_cast<uint32_t>(packet_.data[3]) << 24);
            job_.app->debug.append_text("Session started\r\n");
            return 0;
        }
        if (packet_.id == kUsbDataAvailable) {
            // A data-available notice must be header-only; any data with it fails with E005.
            if (raw_length_ != kUsbHeaderSize) return fail("E005 Start session error", caption);
            bulk_pipe_ = true;
            continue;
        }
        return fail("E006 Start session error", caption);
    }
    // Reached only when the time limit passes without a started reply.
    return fail("E007 Start session error", caption);
}

// Reads the API version, starts the session, requests product data and reads the protocol array,
// filling product_, protocols_ and job_.result_identity. The transfer methods rely on protocols_
// set here.
int UsbSession::read_product_data() {
    const std::string_view caption = kProductCaption;
    if (device_.api_version(api_version_) != 0) {
        job_.app->debug.append_text("API read error 1\r\n");
        return fail("E100 Error reading API version", caption);
    }
    job_.app->debug.append_text("API version = " + std::to_string(api_version_) + "\r\n");
    if (start_session(caption) != 0) return -1;
    job_.app->debug.append_text("Unit ID = " + std::to_string(unit_id_) + "\r\n");

    report_status(job_, "Requesting product information");
    if (write_app(kPidProductRqst, {}) != 0) return fail("E104 Bulk OUT error", caption);
    int r = read_packet();
    if (r != 0) return read_error(104, r, caption);
    // The product packet must hold more than four bytes; its parsed product id, software version
    // and description are used below.
    if (packet_.id != kPidProductData || packet_.size <= 4) return fail("E114 Bad product data packet", caption);
    product_ = parse_product_data(packet_);
    report_status(job_, "Product data read");
    report_detail(job_, product_.description);
    job_.result_identity = usb_identity(product_, unit_id_);

    // protocols_ is reset and seeded with the product id, and with the software version as both
    // ends of the version range, before parse_protocol_array fills it in.
    protocols_ = ProtocolSet{};
    protocols_.product_id = product_.product_id;
    protocols_.version_min = product_.software_version;
    protocols_.version_max = product_.software_version;
    // Extended product data packets are skipped until the protocol array arrives; any other id
    // fails with E124, and read failures here are numbered from 114.
    for (;;) {
        r = read_packet();
        if (r != 0) return read_error(114, r, caption);
        if (packet_.id == kPidExtProductData) continue;
        if (packet_.id != kPidProtocolArray) return fail("E124 Bad protocol array data packet", caption);
        break;
    }
    // parse_protocol_array returns null on success or an error text, which is mapped to E125 or
    // E126; check_capabilities' text is reported as is.
    if (const char* error = parse_protocol_array({packet_.data.data(), packet_.size}, protocols_)) {
        return fail(std::string_view(error) == "Bad protocol data packet" ? "E125 Bad protocol data packet"
                                                                         : "E126 Bad protocol tag character",
                    caption);
    }
    if (const char* error = check_capabilities(protocols_)) return fail(error, caption);
    return 0;
}

// Sends the track transfer command and reads a record-count packet. Then exactly that many record
// packets follow, and a transfer-complete packet ends the transfer. points is emptied on every
// failure or abort, so callers get either a full log or nothing.
int UsbSession::download_track_log(std::vector<TrackPoint>& points) {
    points.clear();
    const std::string_view caption = kTrackCaption;
    if (protocols_.track == 0) return fail("E237 No track log protocol defined", caption);
    job_.app->debug.append_text("Requesting track log\r\n");
    report_status(job_, "Requesting track log download");
    if (write_command(kCmndTransferTrk) != 0) return fail("E203 Bulk OUT error", caption);
    int r = read_packet();
    if (r != 0) return read_error(203, r, caption);
    if (packet_.id != kPidRecords || packet_.size < 2) return fail("E213 Bad record count packet", caption);
    // The count includes header packets as well as points, so points may end up shorter than
    // count.
    const int count = packet_.word(0);
    points.reserve(static_cast<std::size_t>(count));
    App& app = *job_.app;
    bool pending_segment = false;
    for (int i = 1; i <= count; ++i) {
        if (job_.aborted()) {
            // On abort a protocol-layer start-session packet is written, its result ignored, and
            // the partial log is discarded.
            write_packet(kUsbProtocolLayer, kUsbStartSession, {});
            report_status(job_, "Transfer aborted");
            points.clear();
            return -1;
        }
        r = read_packet();
        if (r != 0) return points.clear(), read_error(214, r, caption);
        if (packet_.id == kPidTrkData) {
            TrackPoint point;
            if (!decode_track_point(protocols_.track_point, {packet_.data.data(), packet_.size}, point)) {
                points.clear();
                return fail("E224 Packet type/length mismatch", caption);
            }
            // keep_track_point decides whether the decoded point is added, with pending_segment
            // carrying state between calls; only a kept point is relayed.
            if (keep_track_point(points, point, pending_segment)) relay_position(app, points.back());
        } else if (packet_.id == kPidTrkHdr) {
            // Protocol 300 sends no track headers, so a header there is a mismatch; under other
            // protocols headers are accepted and skipped.
            if (protocols_.track == 300) return points.clear(), fail("E225 Packet type/protocol mismatch", caption);
        } else {
            points.clear();
            return fail("E226 Bad data packet", caption);
        }
        // Relays progress every 100 records, e.g. "Progress 200/850"; the status line changes
        // once, at the second record.
        if (i % 100 == 0) relay_text(app, fill_numbers("Progress %/%", i, count));
        if (i == 2) report_status(job_, "Receiving track positions");
    }
    // The transfer must end with a transfer-complete packet carrying at least a two-byte word.
    r = read_packet();
    if (r != 0) return points.clear(), read_error(226, r, caption);
    if (packet_.id != kPidXferCmplt || packet_.size < 2) {
        points.clear();
        return fail("E236 Bad transfer complete packet type or format", caption);
    }
    report_status(job_, "% track positions read", {static_cast<long long>(points.size())});
    // Power-off is requested only after a fully successful download, and its result is ignored.
    if (power_off_wanted(job_)) switch_off();
    return 0;
}

// With identification true, the waypoints are only scanned for pilot ids and the output stays
// empty; otherwise every decoded waypoint is returned. Error codes follow download_track_log's
// scheme in the 300 range.
int UsbSession::download_waypoints(std::vector<Waypoint>& waypoints, bool identification) {
    waypoints.clear();
    const std::string_view caption = kWaypointsCaption;
    if (protocols_.waypoint == 0) return fail("E336 No waypoint protocol defined", caption);
    job_.app->debug.append_text("Requesting waypoints\r\n");
    report_status(job_, "Requesting waypoint download");
    if (write_command(kCmndTransferWpt) != 0) return fail("E303 Bulk OUT error", caption);
    int r = read_packet();
    if (r != 0) return read_error(303, r, caption);
    if (packet_.id != kPidRecords || packet_.size < 2) return fail("E313 Bad record count packet", caption);
    const int count = packet_.word(0);
    if (!identification) waypoints.reserve(static_cast<std::size_t>(count));
    // One timestamp, taken before the loop, is passed to every decode_waypoint call.
    const uint32_t now = now_timestamp();
    PilotIds ids;
    for (int i = 1; i <= count; ++i) {
        r = read_packet();
        if (r != 0) return waypoints.clear(), read_error(314, r, caption);
        Waypoint waypoint;
        const int decoded =
            decode_waypoint(protocols_.waypoint_type, packet_.id, {packet_.data.data(), packet_.size}, now, waypoint);
        if (decoded == -1) return waypoints.clear(), fail("E324 Bad waypoint data packet", caption);
        if (decoded == -2) return waypoints.clear(), fail("E325 Bad waypoint data packet", caption);
        relay_waypoint_count(*job_.app, i);
        if (identification) {
            detect_pilot_ids(waypoint.comment_text(), waypoint.latitude, waypoint.longitude, false, ids);
        } else {
            waypoints.push_back(waypoint);
            if (waypoints.size() == 1) report_status(job_, "Receiving waypoints");
        }
    }
    r = read_packet();
    if (r != 0) return waypoints.clear(), read_error(325, r, caption);
    if (packet_.id != kPidXferCmplt || packet_.size < 2) {
        waypoints.clear();
        return fail("E335 Bad transfer complete packet type or format", caption);
    }
    if (identification) {
        finish_identification(job_, ids);
    } else {
        report_status(job_, "% waypoints read", {static_cast<long long>(waypoints.size())});
    }
    return 0;
}

// Sends a record count, one waypoint packet per entry in the session's waypoint type, and a
// transfer-complete packet carrying the waypoint command. No reply is read between packets, so
// success means every write completed. An empty span returns 0 without sending.
int UsbSession::upload_waypoints(std::span<const Waypoint> waypoints) {
    if (waypoints.empty()) return 0;
    const std::string_view caption = kUploadWaypointsCaption;
    if (protocols_.waypoint == 0) return fail("E406 No waypoint protocol defined", caption);
    const int count = static_cast<int>(waypoints.size());
    relay_start_waypoint_clock(*job_.app);
    if (write_app(kPidRecords, word_bytes(static_cast<uint16_t>(count))) != 0) return fail("E403 Bulk OUT error", caption);
    int sent = 0;
    for (const Waypoint& w : waypoints) {
        // An abort stops between packets without sending a transfer-complete packet.
        if (job_.aborted()) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        if (write_app(kPidWptData, encode_waypoint(protocols_.waypoint_type, w)) != 0) {
            return fail("E404 Bulk OUT error", caption);
        }
        ++sent;
        relay_text(*job_.app, fill_numbers("Sent wpt %/%", sent, count));
    }
    if (write_app(kPidXferCmplt, word_bytes(kCmndTransferWpt)) != 0) return fail("E405 Bulk OUT error", caption);
    report_status(job_, "Transfer completed");
    if (power_off_wanted(job_)) switch_off();
    return 0;
}

// Uploads waypoint positions as a track log. Protocol 300 sends no header; others send one named
// after track_name for a CTR (ctr_number > 0), or else after the first point's id.
int UsbSession::upload_points_as_track(std::span<const Waypoint> points, int ctr_number,
                                       std::string_view track_name) {
    if (points.empty()) return 0;
    const std::string_view caption = ctr_number > 0 ? "Upload CTR" : "Upload track log";
    if (protocols_.track == 0) return fail("E509 No track log protocol defined", caption);
    const bool with_header = protocols_.track != 300;
    // Point encoding follows the track protocol; e.g. protocols 302 and 303 both encode as 302,
    // and the point type alone selects E505 to E507.
    const uint16_t point_type = protocols_.track == 300 ? 300 : protocols_.track == 301 ? 301 : 302;
    const std::string_view point_error = point_type == 300   ? "E505 Bulk OUT error"
                                         : point_type == 301 ? "E506 Bulk OUT error"
                                                             : "E507 Bulk OUT error";
    // The record count includes the header packet when one is sent; e.g. 40 points under protocol
    // 301 give 41.
    const auto count = static_cast<uint16_t>(points.size() + (with_header ? 1 : 0));
    if (write_app(kPidRecords, word_bytes(count)) != 0) return fail("E503 Bulk OUT error", caption);
    if (with_header) {
        const std::string name = ctr_number > 0 ? std::string(track_name) : std::string(points.front().id_text());
        if (write_app(kPidTrkHdr, encode_track_header(name)) != 0) return fail("E504 Bulk OUT error", caption);
    }
    for (const Waypoint& p : points) {
        if (job_.aborted()) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        if (write_app(kPidTrkData, encode_upload_point(point_type, p.latitude, p.longitude)) != 0) {
            return fail(point_error, caption);
        }
    }
    if (write_app(kPidXferCmplt, word_bytes(kCmndTransferTrk)) != 0) return fail("E508 Bulk OUT error", caption);
    report_status(job_, "Transfer completed");
    // Checks batch_power_off_wanted, where upload_waypoints checks power_off_wanted.
    if (batch_power_off_wanted(job_)) switch_off();
    return 0;
}

// Sends the power-off command; no reply is read.
int UsbSession::switch_off() { return write_command(kCmndTurnOffPwr); }

// Tries to open the receiver up to connection_rounds(job) times, showing the rounds left.
// NoAccess, NotFound and Denied end at once with their own messages. Other failures wait one
// second, ending on abort, and retry. After the last round, Busy gets its own message and any
// other error the generic one.
std::unique_ptr<UsbDevice> usb_connect(DeviceJob& job, UsbOpener open) {
    const int rounds = connection_rounds(job);
    UsbOpenError error = UsbOpenError::None;
    std::string detail;
    for (int pass = 0; pass < rounds; ++pass) {
        report_status(job, "Connecting to GPS (%)", {rounds - pass});
        if (job.aborted()) {
            report_status(job, "Transfer aborted");
            return nullptr;
        }
        std::string name;
        std::unique_ptr<UsbDevice> device = open(error, detail, name);
        // The name reported by the opener is logged even when opening fails.
        if (!name.empty()) job.app->debug.append_text("USB device name:\r\n" + name + "\r\n");
        if (device) {
            // Pauses 100 ms after a successful open before handing the device over.
            job.sleep_ms(100);
            return device;
        }
        if (error == UsbOpenError::NoAccess) {
            report_error(job, "No USB access on this system (" + detail + ")", "Searching for USB device names");
            return nullptr;
        }
        if (error == UsbOpenError::NotFound) {
            report_error(job, "No Garmin USB receiver connected", "Searching for USB device names");
            return nullptr;
        }
        if (error == UsbOpenError::Denied) {
            report_error(job, "No permission for the Garmin USB receiver: install packaging/51-zentrak-garmin.rules",
                         "Connecting to GPS");
            return nullptr;
        }
        if (!job.sleep_ms(1000)) {
            report_status(job, "Transfer aborted");
            return nullptr;
        }
    }
    report_error(job, error == UsbOpenError::Busy ? "Garmin USB receiver is busy (used by another program)"
                                                  : "Could not open USB port",
                 "Connecting to GPS");
    return nullptr;
}

}  // namespace zk::garmin
