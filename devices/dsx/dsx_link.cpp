/*
 * Drives a DSX instrument over the job's serial port. open_connection wakes it at kWakeSpeed,
 * waits for the wake answer and moves both ends to kFastSpeed, and it must succeed before the
 * flight list, flight download or pilot-data calls are used. Every read goes through reader_ with
 * a per-call silence limit, and each loop handles the timeout, abort and error statuses in its own
 * way. read_flight_list keeps the parsed flights in flights_ for the workers to choose from. The
 * destructor puts the line back to kWakeSpeed, so a worker's early return still leaves the port at
 * the wake speed.
 */
#include "devices/dsx/dsx_link.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "core/app/app.h"
#include "core/geodesy/nmea.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/link_timing.h"
#include "core/relay/relay.h"
#include "core/serial/serial_port.h"
#include "core/serial/serial_speed.h"
#include "formats/igc/igc_download_decoder.h"

namespace zk::dsx {

namespace {

// Each wake round waits this long for the answer to "V1". The flight list has no end marker, so a
// silence of kListSilenceMs is taken as its end.
constexpr int kWakeListenMs = 2000;
constexpr int kListSilenceMs = 2000;
// The flight ends at its "ZZZZ" line; a line silent for this long before it is a broken transfer.
constexpr int kFlightSilenceMs = 5000;

constexpr std::string_view kOpenCaption = "Opening connection to DSX";
constexpr std::string_view kTrackListCaption = "Read GPS track list";
constexpr std::string_view kTrackLogCaption = "Read GPS track log";

}  // namespace

DsxLink::DsxLink(DeviceJob& job) : job_(job), reader_(job, 400) {}

// The 200 ms pause gives the instrument time to take "V0" before the line speed changes. The
// recorded port speed is updated only when set_line_speed reports success, so it keeps matching
// the real line.
DsxLink::~DsxLink() {
    if (!job_.port.is_open()) return;
    serial_write_text(job_, "V0\r");
    job_.sleep_ms(200);
    // The instrument is back in its slow mode; so is the line.
    if (job_.port.speed() != kWakeSpeed && set_line_speed(job_.port.fd(), kWakeSpeed) == 0) {
        job_.port.set_speed(kWakeSpeed);
    }
}

// Runs rounds/2 wake rounds, rounded up, and counts them down in the status. rounds = 6 gives k =
// 0, 2, 4 and shows 3, 2, 1; rounds = 5 shows 2, 1, 0.
int DsxLink::open_connection() {
    report_detail(job_, "");
    if (serial_connect(job_, kWakeSpeed, false) != 0) return -1;
    const int rounds = connection_rounds(*job_.app);
    for (int k = 0; k < rounds; k += 2) {
        report_status(job_, "Opening connection (%)", {(rounds - k) / 2});
        if (serial_write_text(job_, "V1\r") != 0) {
            report_error(job_, "E101 COM port write error", kOpenCaption);
            return -1;
        }
        // A fresh matcher for each round, so a partial answer from an earlier round cannot
        // complete here.
        WakeMatcher matcher;
        const int64_t round_end = steady_now_ms() + kWakeListenMs;
        for (;;) {
            // The time left is recomputed before every byte, so a stream of unrelated bytes cannot
            // stretch the round past kWakeListenMs.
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
                report_error(job_, "E102 COM port read error", kOpenCaption);
                return -1;
            }
            if (!matcher.feed(byte)) continue;
            // "V4" is written and given 200 ms while the port is still at kWakeSpeed. Changing the
            // local speed first would send the request at the wrong rate.
            if (serial_write_text(job_, "V4\r") != 0) {
                report_error(job_, "E103 COM port write error", kOpenCaption);
                return -1;
            }
            if (!job_.sleep_ms(200)) {
                report_status(job_, "Transfer aborted");
                return -1;
            }
            if (serial_set_speed(job_, kFastSpeed) != 0) {
                report_error(job_, "E104 COM port speed set error", kOpenCaption);
                return -1;
            }
            // Bytes still held by the reader arrived at the old speed, so they are dropped before
            // any fast-speed exchange.
            reader_.discard();
            // The wake answer carries no identity, so the fixed text "DSX" fills every field.
            InstrumentIdentity identity;
            identity.instrument_name = "DSX";
            identity.instrument_description = "DSX";
            identity.owner_tag = "DSX";
            job_.result_identity = identity;
            report_detail(job_, "DSX");
            return 0;
        }
    }
    report_error(job_, "No valid response from GPS", kOpenCaption);
    return -1;
}

// Replaces flights_ with whatever parsed before the silence. An empty list is reported as 0 tracks
// and still fails with -1. Any parser error ends the read; for example, a wrong letter in "recs
// n." gives "E505 Format error 3".
int DsxLink::read_flight_list() {
    report_status(job_, "Requesting track list");
    if (serial_write_text(job_, "FL\r") != 0) {
        report_error(job_, "E500 COM port write error", kTrackListCaption);
        return -1;
    }
    FlightListParser parser;
    for (;;) {
        uint8_t byte = 0;
        const ReadStatus status = reader_.read_byte(byte, kListSilenceMs);
        if (status == ReadStatus::Timeout) break;
        if (status == ReadStatus::Aborted) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        if (status == ReadStatus::Error) {
            report_error(job_, "E503 COM port read error", kTrackListCaption);
            return -1;
        }
        if (const int error = parser.feed(byte); error != 0) {
            report_error(job_, fill_numbers("E505 Format error %", error), kTrackListCaption);
            return -1;
        }
    }
    flights_ = parser.flights();
    report_status(job_, "% tracks in track list found", {static_cast<long long>(flights_.size())});
    return flights_.empty() ? -1 : 0;
}

int DsxLink::download_flight(const DsxFlight& flight, std::vector<TrackPoint>& points, RawIgcBuffer& raw) {
    report_status(job_, "Requesting track log");
    char request[16];
    // The number is sent as three digits modulo 1000: flight 7 gives "F007\r" and flight 1234
    // gives "F234\r".
    std::snprintf(request, sizeof request, "F%03d\r", flight.number % 1000);
    if (serial_write_text(job_, request) != 0) {
        report_error(job_, "E202 COM port write error", kTrackLogCaption);
        return -1;
    }
    IgcDownloadDecoder decoder;
    decoder.positions().reserve(2000);
    App& app = *job_.app;
    // text keeps every received byte as the raw IGC copy. line_start is the index where the
    // current line begins, used to spot the "ZZZZ" line.
    std::string text;
    std::size_t line_start = 0;
    for (;;) {
        uint8_t byte = 0;
        const ReadStatus status = reader_.read_byte(byte, kFlightSilenceMs);
        if (status == ReadStatus::Aborted) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        // Unlike the list read, a timeout here is an error, because the flight must end with its
        // "ZZZZ" line.
        if (status != ReadStatus::Ok) {
            report_error(job_, "E203 COM port read error", kTrackLogCaption);
            return -1;
        }
        // The check runs on the CR before it is stored. The four Z bytes were already appended and
        // fed to the decoder, and resize cuts them from text, so the raw copy ends with the LF of
        // the last real line.
        if (byte == '\r' && std::string_view(text).substr(line_start) == "ZZZZ") {
            text.resize(line_start);
            break;
        }
        text += static_cast<char>(byte);
        if (byte == '\n') line_start = text.size();
        const IgcDownloadDecoder::Step step = decoder.feed(byte);
        const std::string error = decoder.error_text(step, IgcDownloadDecoder::ErrorWording::Numbered);
        if (!error.empty()) {
            report_error(job_, error, kTrackLogCaption);
            return -1;
        }
        if (step != IgcDownloadDecoder::Step::Position) continue;
        const std::size_t n = decoder.positions().size();
        // The status is updated at the first position and then at 101, 201, 301 and so on, while
        // every position is relayed.
        if (n == 1) {
            report_status(job_, "Receiving track log");
        } else if (n % 100 == 1) {
            report_status(job_, "Track position %", {static_cast<long long>(n)});
            relay_text(app, fill_numbers("Progress %/?", n));
        }
        relay_position(app, decoder.positions().back());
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
    // raw and points are touched only after every check has passed, so a failed download leaves
    // the caller's buffers as they were.
    raw.clear();
    raw.bytes = std::move(text);
    raw.start_time = decoder.start_time();
    raw.manufacturer = decoder.manufacturer();
    raw.logger_id = decoder.logger_id();
    points = std::move(decoder.positions());
    return decoder.g_record_count() > 0 ? 1 : 0;
}

// Sends "E1" to "E5" one at a time and collects each answer up to its CR. A one-second silence is
// an error here because every request expects an answer. Characters past 80 are read but dropped,
// and a 200 ms pause follows each answer.
int DsxLink::read_pilot_lines(std::array<std::string, 5>& lines) {
    constexpr std::string_view kCaption = "Request user data";
    for (int n = 0; n < 5; ++n) {
        const std::string request = "E" + std::to_string(n + 1) + "\r";
        if (serial_write_text(job_, request) != 0) {
            report_error(job_, "COM port write error", kCaption);
            return -1;
        }
        std::string& line = lines[static_cast<std::size_t>(n)];
        line.clear();
        for (;;) {
            uint8_t byte = 0;
            const ReadStatus status = reader_.read_byte(byte, 1000);
            if (status == ReadStatus::Timeout) {
                report_error(job_, "Response timeout", kCaption);
                return -1;
            }
            if (status == ReadStatus::Aborted) {
                report_status(job_, "Transfer aborted");
                return -1;
            }
            if (status == ReadStatus::Error) {
                report_error(job_, "COM port read error", kCaption);
                return -1;
            }
            if (byte == '\r') break;
            if (byte == '\n' || byte == '#') continue;  // left over from earlier answers
            if (line.size() < 80) line += static_cast<char>(byte);
        }
        if (!job_.sleep_ms(200)) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
    }
    return 0;
}

// Lines are sent as "H1" to "H5" followed by the text cut to 80 characters, then the telephone as
// "C1". send waits one second before every write except the first. An abort in any wait returns -1
// without a message.
int DsxLink::write_pilot_lines(const std::array<std::string, 5>& old_lines, const std::array<std::string, 5>& lines,
                               const std::string& telephone) {
    bool first = true;
    auto send = [&](const std::string& label, const std::string& text) {
        if (!first && !job_.sleep_ms(1000)) return false;
        first = false;
        report_status(job_, "Sending " + label);
        if (serial_write_text(job_, label + text.substr(0, 80) + "\r") != 0) {
            report_error(job_, "COM port write error", "Set DSX pilot data");
            return false;
        }
        return true;
    };
    for (int n = 0; n < 5; ++n) {
        const std::string& text = lines[static_cast<std::size_t>(n)];
        if (text.empty() || text == old_lines[static_cast<std::size_t>(n)]) continue;
        if (!send("H" + std::to_string(n + 1), text)) return -1;
    }
    if (!telephone.empty() && !send("C1", telephone)) return -1;
    if (!job_.sleep_ms(500)) return -1;
    report_status(job_, "Data sent");
    return 0;
}

}  // namespace zk::dsx
