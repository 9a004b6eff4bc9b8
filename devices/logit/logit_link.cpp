/*
 * Drives a LogIt logger or Tracklogger over the serial port for one job. identify opens the port
 * at the command speed and stores the identity fields, read_point_count asks for the number of
 * stored points, and read_track_log switches to a faster speed and collects binary packets through
 * receive. All reads go through the one SerialReader, and exchanges end with the stop command.
 * receive sets line_lost_ on a read error, which makes read_track_log skip its closing speed
 * change and stop. identify must run first, since the later steps read the identity fields it
 * fills.
 */
#include "devices/logit/logit_link.h"

#include <chrono>
#include <cstdio>

#include "core/app/app.h"
#include "core/geodesy/nmea.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/link_timing.h"
#include "core/relay/relay.h"
#include "core/serial/serial_port.h"

namespace zk::logit {

namespace {

// Time each identity round waits for an answer after sending the request.
constexpr int kIdentRoundMs = 2000;
// Limit for receiving the whole point-count answer.
constexpr int kCountWaitMs = 10000;
constexpr uint32_t kGpsEpochToTimeBase = 315100800;  // 1980-01-06 to 1989-12-31
constexpr std::string_view kTrackCaption = "Read LogIt track log";
constexpr std::string_view kCountCaption = "Read track point count";
constexpr std::string_view kIdentPrefix = "$PMLR,IDGPS,01,";
constexpr int kMaxRestarts = 20;  // a line that keeps failing does not restart for ever

// Blank runs become one blank and the ends are trimmed, so " A  B " gives "A B".
std::string collapse_blanks(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Big-endian 32-bit read of the four bytes at b.
uint32_t be32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
           b[3];
}

}  // namespace

LogitLink::LogitLink(DeviceJob& job) : job_(job), reader_(job, 400) {}

void LogitLink::stop() { serial_write_text(job_, kStopCommand); }

int LogitLink::identify() {
    report_detail(job_, "");
    if (serial_connect(job_, kCommandSpeed, false) != 0) return -1;
    if (serial_write_text(job_, kStopCommand) != 0) {
        report_error(job_, "COM port write error", "Requesting GPS product data");
        return -1;
    }
    if (!job_.sleep_ms(100)) return -1;
    // Each attempt uses two of the configured rounds, so 6 rounds give three attempts with the
    // countdown 3, 2, 1; an odd count rounds the attempts up.
    const int rounds = connection_rounds(*job_.app);
    std::string sentence;
    bool collecting = false;
    for (int k = 0; k < rounds; k += 2) {
        report_status(job_, "Requesting product info (%)", {(rounds - k) / 2});
        if (serial_write_text(job_, kIdentCommand) != 0) {
            report_error(job_, "COM port write error", "Requesting GPS product data");
            return -1;
        }
        // The round's deadline is fixed, so each byte wait shrinks as bytes arrive, and a stream
        // of other traffic cannot extend the round.
        const int64_t round_end = steady_now_ms() + kIdentRoundMs;
        bool answered = false;
        while (!answered) {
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
                return -1;
            }
            // A '$' always starts a new sentence, even in the middle of one.
            if (byte == '$') {
                sentence.assign(1, '$');
                collecting = true;
                continue;
            }
            if (!collecting) continue;
            if (byte != '\n') {
                sentence += static_cast<char>(byte);
                // Collecting stops as soon as the text departs from the identity prefix or reaches
                // 200 characters, and resumes only at the next '$', so other sentences are
                // ignored.
                const bool prefix_ok = sentence.size() <= kIdentPrefix.size()
                                           ? kIdentPrefix.substr(0, sentence.size()) == sentence
                                           : sentence.compare(0, kIdentPrefix.size(), kIdentPrefix) == 0;
                collecting = prefix_ok && sentence.size() < 200;
                continue;
            }
            collecting = false;
            if (!sentence.empty() && sentence.back() == '\r') sentence.pop_back();
            answered = parse_identity(sentence, ident_);  // a malformed answer is dropped
        }
        if (!answered) {
            stop();
            if (!job_.sleep_ms(100)) return -1;
            continue;
        }
        stop();
        // The description keeps field 0 as received; the fields are collapsed only after that, and
        // the detail, name and owner tag use the collapsed text.
        job_.result_identity.instrument_description = ident_.fields[0];
        report_status(job_, "Product data read");
        for (std::string& f : ident_.fields) f = collapse_blanks(f);
        report_detail(job_, ident_.fields[0] + " " + ident_.fields[3].substr(0, 4) + " (" + ident_.fields[1] + ")");
        if (!job_.sleep_ms(200)) return -1;
        job_.result_identity.instrument_name = ident_.fields[0].substr(0, 16);
        std::string tag = ident_.fields[0] + ": " + ident_.fields[2];
        // The owner tag is field 0, a colon and a blank, then field 2, cut to 50 characters.
        tag.resize(std::min<std::size_t>(tag.size(), 50));
        job_.result_identity.owner_tag = tag;
        return 0;
    }
    report_error(job_, "No valid response from GPS", "Get GPS product data");
    return -1;
}

int LogitLink::read_point_count(long& expected) {
    report_status(job_, "Requesting track point count");
    if (serial_write_text(job_, kPointCountCommand) != 0) {
        report_error(job_, "E500 COM port write error", kCountCaption);
        stop();
        return -1;
    }
    // Checksum checking is turned off when the identity's version field is "1.02".
    PointCountParser parser(ident_.fields[3] != "1.02");
    int result = 0;
    // read_until feeds bytes until the parser returns nonzero, so any byte after '$' that breaks
    // the count prefix ends the read with result -1.
    const ReadStatus status = reader_.read_until(
        [&](uint8_t byte) {
            result = parser.feed(byte);
            return result != 0;
        },
        kCountWaitMs);
    // An abort is not reported here. A parser result of -3 is reported as "E503 Format error 3".
    if (status != ReadStatus::Ok || result < 0) {
        if (status == ReadStatus::Timeout) report_error(job_, "E501 Track point count request timeout", kCountCaption);
        if (status == ReadStatus::Error) report_error(job_, "E502 COM port read error", kCountCaption);
        if (status == ReadStatus::Ok) report_error(job_, fill_numbers("E503 Format error %", -result), kCountCaption);
        stop();
        return -1;
    }
    expected = parser.count();
    report_status(job_, "Track point count read");
    return job_.sleep_ms(200) ? 0 : -1;
}

// Points accumulate across restarts and are cleared unless the result is 0, so the caller gets
// either the whole log or nothing.
int LogitLink::read_track_log(int speed, long expected, std::vector<TrackPoint>& points) {
    points.clear();
    points.reserve(200);
    report_status(job_, "Requesting track log");
    if (serial_write_text(job_, track_command(speed)) != 0) {
        report_error(job_, "E201 COM port write error", kTrackCaption);
        return -1;
    }
    int result = -1;
    if (job_.sleep_ms(300) && serial_set_speed(job_, speed) == 0) {
        bool started = false;
        bool after_restart = false;
        // result changes only when receive itself returns 0 or -1; every other break leaves it at
        // -1.
        for (int restarts = 0;; ++restarts) {
            const int got = receive(speed, expected, after_restart, points, started);
            if (got <= 0) {
                result = got;
                break;
            }
            // A packet error: a Tracklogger is asked to go on from the next point.
            if (!started || !tracklogger() || restarts == kMaxRestarts) {
                report_error(job_, fill_numbers("E204 Format error %", got), kTrackCaption);
                break;
            }
            if (serial_set_speed(job_, kCommandSpeed) != 0) break;
            // The logger resumes after the last stored point: with 250 points, the restart command
            // carries 251.
            const int next = static_cast<int>(points.size()) + 1;
            char text[40];
            std::snprintf(text, sizeof text, "RESTART at point %d", next);
            report_status(job_, text);
            if (serial_write_text(job_, restart_command(next)) != 0 || !job_.sleep_ms(200) ||
                serial_write_text(job_, track_command(speed)) != 0) {
                if (!job_.aborted()) report_error(job_, "E205 COM port write error", kTrackCaption);
                break;
            }
            // The speed change purges the line: the command must be out first,
            // as with the first track command.
            if (!job_.sleep_ms(300) || serial_set_speed(job_, speed) != 0) break;
            // after_restart makes the next receive demand a Restart packet before any data.
            after_restart = true;
        }
    }
    // Back to the command speed in every case, then the stop command; a line
    // that is gone gets neither (its failure is already reported).
    if (!line_lost_) {
        serial_set_speed(job_, kCommandSpeed);
        job_.sleep_ms(300);
        stop();
    }
    if (result != 0) points.clear();
    return result;
}

// A fresh PacketParser for each attempt drops any partial packet from before a restart. started is
// shared with the caller, so after a restart no second Start packet is expected.
int LogitLink::receive(int /*speed*/, long expected, bool after_restart, std::vector<TrackPoint>& points,
                       bool& started) {
    PacketParser parser;
    App& app = *job_.app;
    uint8_t next_sequence = 0;
    bool want_restart = after_restart;
    for (;;) {
        uint8_t byte = 0;
        // No time limit: the logger may pause; an abort ends the wait.
        const ReadStatus status = reader_.read_byte(byte, 1000);
        if (status == ReadStatus::Timeout) continue;
        if (status == ReadStatus::Aborted) return -1;
        if (status == ReadStatus::Error) {
            line_lost_ = true;
            report_error(job_, "E202 COM port read error", kTrackCaption);
            return -1;
        }
        const int fed = parser.feed(byte);
        // A negative parser result becomes the positive packet error code handed back to
        // read_track_log.
        if (fed < 0) return -fed;
        if (fed == 0) continue;
        const Packet& packet = parser.packet();
        // Packet codes: 50 for a first packet other than Start, 51 for a non-Restart packet after
        // a restart, 52 for a point number out of order, 53 for a data sequence gap, 54 for an End
        // with the wrong sequence, and 55 for any other packet type. Sequence numbers follow on
        // from the Start or Restart packet and wrap at 256.
        if (!started) {
            if (packet.type != PacketType::Start) return 50;
            started = true;
            next_sequence = static_cast<uint8_t>(packet.sequence + 1);
            continue;
        }
        if (want_restart) {
            if (packet.type != PacketType::Restart) return 51;
            want_restart = false;
            next_sequence = static_cast<uint8_t>(packet.sequence + 1);
            continue;
        }
        if (packet.type == PacketType::End) {
            if (packet.sequence != next_sequence) return 54;
            report_status(job_, "% points received", {static_cast<long long>(points.size())});
            return 0;
        }
        if (packet.type != PacketType::Data) return 55;
        if (packet.sequence != next_sequence) return 53;
        next_sequence = static_cast<uint8_t>(next_sequence + 1);
        for (int i = 0; i < packet.count; ++i) {
            // Each 18-byte record holds a big-endian point number, time, latitude and longitude,
            // then a 24-bit big-endian altitude and a flag byte.
            const uint8_t* r = packet.records.data() + static_cast<std::size_t>(i) * 18;
            const int number = r[0] << 8 | r[1];
            // Point numbers run from 1 and must continue the stored list modulo 65536, also after
            // a restart.
            if (number != static_cast<int>((points.size() + 1) & 0xFFFF)) return 52;
            TrackPoint p;
            p.time = be32(r + 2) - kGpsEpochToTimeBase;
            p.latitude = static_cast<int32_t>(be32(r + 6));
            p.longitude = static_cast<int32_t>(be32(r + 10));
            const uint32_t alt = static_cast<uint32_t>(r[14]) << 16 | static_cast<uint32_t>(r[15]) << 8 | r[16];
            // Sign extension from 24 bits: 0xFFFFFE gives -2 and 0x800000 gives -8388608.
            p.gps_altitude = (alt & 0x800000U) != 0 ? static_cast<int32_t>(alt) - 0x1000000 : static_cast<int32_t>(alt);
            // The first point, and any point whose flag byte has 1 in its low nibble, starts a
            // segment.
            p.flags = points.empty() || (r[17] & 0x0F) == 1 ? kSegmentStart : 0;
            points.push_back(p);
            relay_position(app, p);
            const std::size_t n = points.size();
            // Progress is shown at the first point and at every 250th, against expected when the
            // count is known.
            if (n == 1 || n % 250 == 0) {
                if (expected > 0) {
                    report_status(job_, "% points of % received", {static_cast<long long>(n), expected});
                    relay_text(app, fill_numbers("Progress %/%", n, expected));
                } else {
                    report_status(job_, "% points received", {static_cast<long long>(n)});
                    relay_text(app, fill_numbers("Progress %/?", n));
                }
            }
        }
    }
}

}  // namespace zk::logit
