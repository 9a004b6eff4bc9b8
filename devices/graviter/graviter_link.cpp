/*
 * Drives a Graviter instrument over the serial port. read_identity opens the port at kLineSpeed
 * and polls with "V" until an IdentityParser sees a full answer. read_track_memory then sends "y",
 * stores the raw dump so that each buffer index equals a memory address, checks it and decodes it
 * into track points. Both methods share the job and one SerialReader, report their own errors and
 * status, and return 0 or -1. read_track_memory does not open the port itself, so read_identity
 * has to run first.
 */
#include "devices/graviter/graviter_link.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "core/app/app.h"
#include "core/geodesy/nmea.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/link_timing.h"
#include "core/relay/relay.h"
#include "core/serial/serial_port.h"
#include "devices/graviter/identity_parser.h"
#include "devices/graviter/memory_dump.h"

namespace zk::graviter {

namespace {

// Each identity round has this total budget for a complete answer, however the bytes trickle in.
constexpr int kRoundMs = 2000;
// The dump carries no length, so the transfer counts as finished after this much silence.
constexpr int kDumpSilenceMs = 2000;
constexpr std::string_view kTrackLogCaption = "Read GPS track log";

}  // namespace

GraviterLink::GraviterLink(DeviceJob& job) : job_(job), reader_(job, 100) {}

int GraviterLink::read_identity() {
    report_detail(job_, "");
    if (serial_connect(job_, kLineSpeed, false) != 0) return -1;
    const int rounds = connection_rounds(*job_.app);
    IdentityParser parser;
    // k steps by 2, so rounds = 6 gives three requests, and the status counts down 3, 2, 1 through
    // (rounds - k) / 2.
    for (int k = 0; k < rounds; k += 2) {
        report_status(job_, "Requesting product info (%)", {(rounds - k) / 2});
        if (serial_write_text(job_, "V") != 0) {
            report_error(job_, "E100 COM port write error", "Requesting GPS product data");
            return -1;
        }
        // Reset for each round, so a partial answer from an earlier round never mixes with the new
        // one.
        parser.reset();
        // A fixed deadline per round. Each read waits only for the time left, so a byte stream
        // that never completes an answer still ends the round after 2000 ms.
        const int64_t round_end = steady_now_ms() + kRoundMs;
        for (;;) {
            const int64_t left = round_end - steady_now_ms();
            if (left <= 0) break;
            uint8_t byte = 0;
            const ReadStatus status = reader_.read_byte(byte, static_cast<int>(left));
            // A timeout ends only this round and leads to the next request, not to failure.
            if (status == ReadStatus::Timeout) break;
            if (status == ReadStatus::Aborted) {
                report_status(job_, "Transfer aborted");
                return -1;
            }
            if (status == ReadStatus::Error) {
                report_error(job_, "COM port read error", "Reading product data");
                return -1;
            }
            // feed is true only on the LF that ends the fifth word; every other byte keeps the
            // loop reading.
            if (!parser.feed(byte)) continue;
            InstrumentIdentity identity;
            identity.instrument_name = "Graviter";
            // Word 2 becomes the description and word 4, behind a fixed prefix, the owner tag;
            // both are cut to the identity field limits.
            identity.instrument_description = parser.word(2).substr(0, kInstrumentDescriptionMax);
            identity.owner_tag = ("Graviter: " + parser.word(4)).substr(0, kOwnerTagMax);
            job_.result_identity = identity;
            report_status(job_, "Product data read");
            report_detail(job_, parser.word(2));
            return 0;
        }
    }
    // Reached when every round ran out of time without a complete answer.
    report_error(job_, "No valid response from GPS", "Get GPS product data");
    return -1;
}

int GraviterLink::read_track_memory(std::vector<TrackPoint>& points) {
    points.clear();
    points.reserve(100);
    report_status(job_, "Requesting track log");
    // A 300 ms pause comes before the dump request; sleep_ms returning false means the job was
    // aborted.
    if (!job_.sleep_ms(300)) {
        report_status(job_, "Transfer aborted");
        return -1;
    }
    if (serial_write_text(job_, "y") != 0) {
        report_error(job_, "E201 COM port write error", kTrackLogCaption);
        return -1;
    }
    // Zero-filled, so addresses the dump never reached read as 0 during decoding.
    std::vector<uint8_t> buffer(kDumpBufferSize, 0);
    std::size_t received = 0;
    for (;;) {
        uint8_t byte = 0;
        const ReadStatus status = reader_.read_byte(byte, kDumpSilenceMs);
        if (status == ReadStatus::Timeout) break;
        if (status == ReadStatus::Aborted) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        if (status == ReadStatus::Error) {
            report_error(job_, "E203 COM port read error", kTrackLogCaption);
            return -1;
        }
        // Byte n of the transfer goes to index 1696 + n. The echoed "y" lands at 1696 and the
        // second byte at 1697, kFirstPointerAddress, so each image byte sits at its own memory
        // address.
        const std::size_t index = kDumpFirstIndex + received;
        // A dump longer than the buffer fails rather than being cut.
        if (index >= buffer.size()) {
            report_error(job_, "E206 Serial data buffer overflow", kTrackLogCaption);
            return -1;
        }
        buffer[index] = byte;
        // Progress goes out every 2000 bytes; the line after the loop reports the final total.
        if (++received % 2000 == 0) {
            report_status(job_, "% bytes received", {static_cast<long long>(received)});
            relay_byte_count(*job_.app, static_cast<int>(received));
        }
    }
    report_status(job_, "% bytes received", {static_cast<long long>(received)});

    // Decoding runs only on a dump that passed length, framing and checksum. Otherwise
    // check_dump's code 1, 2 or 3 reaches the format error below.
    int code = check_dump(buffer, received);
    if (code == 0) {
        bool skip_notices = false;
        Ui& ui = *job_.app->ui;
        code = decode_memory(buffer, points, [&](const BlockStart& s) {
            // Once skippable_notice returns true, the callback stays silent for the rest of the
            // dump.
            if (skip_notices) return;
            char text[160];
            std::snprintf(text, sizeof text,
                          "The track log starting at %d-%02d-%02d  %02d:%02d does not contain any valid GPS positions",
                          s.year, s.month, s.day, s.hour, s.minute);
            skip_notices = ui.skippable_notice(text, "No log positions");
        });
    }
    // Both failure paths clear points, so the caller never receives a partial log.
    if (code == kOutOfMemoryCode) {
        report_error(job_, "E204 Track log memory allocation", kTrackLogCaption);
        points.clear();
        return -1;
    }
    if (code != 0) {
        // Any other nonzero code, for example 3 for a checksum mismatch, is placed into the E205
        // message.
        report_error(job_, fill_numbers("E205 Format error %", code), kTrackLogCaption);
        points.clear();
        return -1;
    }
    report_status(job_, "% points received", {static_cast<long long>(points.size())});
    return 0;
}

}  // namespace zk::graviter
