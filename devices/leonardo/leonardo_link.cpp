/*
 * Talks to a Leonardo Pro in '$' sentences over the serial port. identify is the only method here
 * that opens the port, so it runs first; read_sentence is the one reader that every exchange here
 * goes through. Track logs and waypoints are fetched page by page through read_memory.
 * read_flight_list fills flights_, which read_one_flight and download_flights index, so the list
 * must be read before any download. Waypoints are read as a two-page slot image, and sending reads
 * that image first so plan_upload can choose which record ranges to rewrite.
 */
#include "devices/leonardo/leonardo_link.h"

#include <algorithm>
#include <array>
#include <chrono>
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

namespace zk::leonardo {

namespace {

constexpr int kRoundMs = 2000;
constexpr int kMemorySilenceMs = 2000;
constexpr int kListSilenceMs = 1000;
// Longer sentences are cut to this many characters but still read up to their LF.
constexpr std::size_t kLineMax = 4000;

constexpr std::string_view kTrackLogCaption = "Read GPS track log";
constexpr std::string_view kWaypointsCaption = "Read GPS waypoints";
constexpr std::string_view kSendCaption = "Send GPS waypoints";

// Drops leading blanks, merges runs of blanks, trims the end, raises a-z on request and only then
// cuts to max; e.g. "  leo  pro " gives "LEO PRO" with upper set.
std::string cut_collapsed(std::string_view text, std::size_t max, bool upper) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out.substr(0, max);
}

}  // namespace

LeonardoLink::LeonardoLink(DeviceJob& job) : job_(job), reader_(job, 400) {}

int LeonardoLink::read_sentence(std::string& line, int silence_ms) {
    line.clear();
    for (;;) {
        uint8_t byte = 0;
        const ReadStatus status = reader_.read_byte(byte, silence_ms);
        if (status == ReadStatus::Timeout) return 0;
        if (status == ReadStatus::Aborted) return -1;
        if (status == ReadStatus::Error) return -2;
        // Bytes before a '$' are dropped, so noise or half a sentence from earlier is skipped; the
        // CR before the LF stays in line.
        if (line.empty() && byte != '$') continue;
        if (byte == '\n') return 1;
        if (line.size() < kLineMax) line += static_cast<char>(byte);
    }
}

int LeonardoLink::identify() {
    report_detail(job_, "");
    if (serial_connect(job_, kLineSpeed, false) != 0) return -1;
    const int rounds = connection_rounds(*job_.app);
    // k steps by two, so the shown count runs (rounds - k)/2; e.g. 6 rounds show 3, 2, 1 and send
    // three requests.
    for (int k = 0; k < rounds; k += 2) {
        report_status(job_, "Requesting product info (%)", {(rounds - k) / 2});
        if (serial_write_text(job_, "$PDGFVID*4E\r\n") != 0) {
            report_error(job_, "COM port write error", "Requesting GPS product data");
            return -1;
        }
        const int64_t round_end = steady_now_ms() + kRoundMs;
        for (;;) {
            // Each read gets only the time left in the round, so steady traffic cannot stretch a
            // round past kRoundMs.
            const int64_t left = round_end - steady_now_ms();
            if (left <= 0) break;
            std::string line;
            const int got = read_sentence(line, static_cast<int>(left));
            if (got == -1) {
                report_status(job_, "Transfer aborted");
                return -1;
            }
            if (got == -2) {
                report_error(job_, "COM port read error", "Reading product data");
                return -1;
            }
            if (got == 0) break;
            while (!line.empty() && line.back() == '\r') line.pop_back();
            std::array<std::string_view, 5> fields;
            if (nmea_split(line, fields) >= 5 && fields[0] == "$PDGFVID") {
                const std::string product = cut_collapsed(fields[1], 40, true);
                const std::string software(fields[2].substr(0, 20));
                const std::string serial(fields[3].substr(0, 20));
                // An empty owner field fails identification even though the other fields arrived.
                if (cut_collapsed(fields[4], 40, false).empty()) {
                    report_error(job_, "Bad/missing user name", "Reading product data");
                    return -1;
                }
                InstrumentIdentity identity;
                identity.instrument_name = "LeonardoPro";
                identity.instrument_description = (product + " SN" + serial + " SW" + software).substr(0, 80);
                // The owner tag is cut to kOwnerTagMax and the description to 80 characters.
                identity.owner_tag = ("LeonardoPro: " + serial).substr(0, kOwnerTagMax);
                job_.result_identity = identity;
                report_status(job_, "Product data read");
                report_detail(job_, product + ", SN" + serial + ", SW" + software);
                // The job waits one second after a good answer; an abort during that wait fails
                // identification.
                if (!job_.sleep_ms(1000)) {
                    report_status(job_, "Transfer aborted");
                    return -1;
                }
                return 0;
            }
            // Another line ends the round after the rest of its time.
            const int64_t rest = round_end - steady_now_ms();
            if (rest > 0 && !job_.sleep_ms(static_cast<int>(rest))) {
                report_status(job_, "Transfer aborted");
                return -1;
            }
            break;
        }
    }
    report_error(job_, "No valid response from GPS", "Get GPS product data");
    return -1;
}

int LeonardoLink::read_memory(int kind, int page, int offset, int length, std::vector<uint8_t>& bytes) {
    // Codes 10 to 13 stand for write failure, abort, silence and read error; any other value comes
    // from parse_memory_answer, and callers treat 11 as a user abort.
    if (serial_write_text(job_, memory_read_request(kind, page, offset, length)) != 0) return 10;
    std::string line;
    const int got = read_sentence(line, kMemorySilenceMs);
    if (got == -1) return 11;
    if (got == 0) return 12;
    if (got == -2) return 13;
    return parse_memory_answer(line, static_cast<std::size_t>(length), bytes);
}

int LeonardoLink::read_flight_list() {
    constexpr std::string_view kCaption = "Read GPS track list";
    report_status(job_, "Requesting track list");
    // The four list arrays and flights_ are cleared first, so a failed read leaves no entries from
    // an earlier list.
    job_.track_list_start.fill(0);
    job_.track_list_duration.fill(0);
    job_.track_list_driver.fill(0);
    job_.track_list_driver2.fill(0);
    flights_.clear();
    if (serial_write_text(job_, "$PDGFFLL*53\r\n") != 0) {
        report_error(job_, "COM port write error", kCaption);
        return -1;
    }
    std::string line;
    const int got = read_sentence(line, kListSilenceMs);
    if (got == -1) {
        report_status(job_, "Transfer aborted");
        return -1;
    }
    if (got == -2) {
        report_error(job_, "COM port read error", kCaption);
        return -1;
    }
    if (got == 0) {
        report_error(job_, "Timeout reading flight list data", kCaption);
        return -1;
    }
    // parse_flight_list gives an error text or null; on error flights_ is emptied so no later step
    // indexes a half-parsed list.
    if (const char* error = parse_flight_list(line, flights_)) {
        report_error(job_, error, kCaption);
        flights_.clear();
        return -1;
    }
    report_status(job_, "% tracks found", {static_cast<long long>(flights_.size())});
    // The count is reported before this check, so an empty list shows 0 tracks and then fails.
    if (flights_.empty()) return -1;
    // Newest start first, and stable so equal starts keep device order; the job arrays share this
    // index with flights_, with the two driver arrays holding the flight's start and end memory
    // addresses.
    std::stable_sort(flights_.begin(), flights_.end(),
                     [](const FlightEntry& a, const FlightEntry& b) { return a.start > b.start; });
    for (std::size_t i = 0; i < flights_.size(); ++i) {
        job_.track_list_start[i] = flights_[i].start;
        job_.track_list_duration[i] = flights_[i].end - flights_[i].start;
        job_.track_list_driver[i] = flights_[i].start_address;
        job_.track_list_driver2[i] = flights_[i].end_address;
    }
    return 0;
}

int LeonardoLink::read_one_flight(int entry, std::vector<TrackPoint>& points) {
    points.clear();
    points.reserve(2000);
    report_status(job_, "Requesting track log %", {entry + 1});
    if (!job_.sleep_ms(500)) {
        report_status(job_, "Transfer aborted");
        return -1;
    }
    const FlightEntry& flight = flights_[static_cast<std::size_t>(entry)];
    RemainingTime remaining;
    App& app = *job_.app;
    // flight_walk splits the address range into page reads; each answer is cut into whole position
    // records and a tail shorter than kPositionRecord is dropped.
    for (const WalkStep& step : flight_walk(flight.start_address, flight.end_address)) {
        std::vector<uint8_t> bytes;
        const int code = read_memory(2, step.page, step.offset, step.length, bytes);
        if (code == 11) {
            report_status(job_, "Transfer aborted");
            return -1;
        }
        if (code != 0) {
            report_error(job_, fill_numbers("Error % reading track log", code), kTrackLogCaption);
            return -1;
        }
        for (std::size_t at = 0; at + kPositionRecord <= bytes.size(); at += kPositionRecord) {
            points.push_back(decode_position(std::span(bytes).subspan(at, kPositionRecord)));
            const std::size_t n = points.size();
            // The remaining-time estimate starts at the first point with the listed duration;
            // after that, status and progress text go out every 30 points, while every point is
            // relayed.
            if (n == 1) {
                report_status(job_, "Receiving track log");
                remaining.start(flight.end - flight.start, points.front().time);
            } else if (n % 30 == 0) {
                const int left = remaining.seconds_left(points.back().time);
                report_status(job_, "Track position % (%m %s)", {static_cast<long long>(n), left / 60, left % 60});
                relay_text(app, fill_numbers("Progress %/?", n));
            }
            relay_position(app, points.back());
        }
    }
    if (points.empty()) {
        report_error(job_, "No points detected", kTrackLogCaption);
        return -1;
    }
    report_status(job_, "% points received", {static_cast<long long>(points.size())});
    return 0;
}

int LeonardoLink::download_flights(std::vector<TrackPoint>& points) {
    points.clear();
    int flights = 0;
    for (int entry = 0; entry < static_cast<int>(flights_.size()); ++entry) {
        // Selection indexes follow flights_, newest first.
        if (!job_.selected(entry)) continue;
        std::vector<TrackPoint> flight;
        if (read_one_flight(entry, flight) != 0 ) {
            points.clear();
            return -1;
        }
        // merge_flight fails when flights overlap in time; any failure drops every point gathered
        // so far, so no partial merge is returned.
        if (!merge_flight(points, std::move(flight), true)) {
            report_error(job_, "Overlapping track start/stop times", kTrackLogCaption);
            points.clear();
            return -1;
        }
        ++flights;
    }
    if (flights > 1) report_status(job_, "% points received", {static_cast<long long>(points.size())});
    // Fails when no flight was selected.
    return flights > 0 ? 0 : -1;
}

int LeonardoLink::read_waypoint_image(int first_page, std::string_view status, std::vector<WaypointSlot>& image) {
    image.clear();
    // The status counts down from 10, shown once every 19 slots read, starting with the first.
    int countdown = 10;
    for (int page = first_page; page < first_page + 2; ++page) {
        for (int r = 0; r < kWaypointsPerPage; ++r) {
            if (static_cast<int>(image.size()) % 19 == 0) report_status(job_, status, {countdown--});
            std::vector<uint8_t> bytes;
            // One memory read per slot, each kWaypointRecord bytes long at its place within the
            // page.
            const int code = read_memory(1, page, r * kWaypointRecord, kWaypointRecord, bytes);
            if (code == 11) {
                report_status(job_, "Transfer aborted");
                return -1;
            }
            if (code != 0) {
                report_error(job_, fill_numbers("Error % reading waypoint data", code),
                             status == "Reading waypoints (%)" ? kWaypointsCaption : kSendCaption);
                return -1;
            }
            WaypointSlot slot;
            std::copy(bytes.begin(), bytes.end(), slot.bytes.begin());
            image.push_back(slot);
        }
    }
    return 0;
}

int LeonardoLink::read_waypoints(bool competition, bool identification, std::vector<Waypoint>& waypoints) {
    waypoints.clear();
    waypoints.reserve(20);
    std::vector<WaypointSlot> image;
    const int first_page = competition ? kCompWaypointPage : kUserWaypointPage;
    if (read_waypoint_image(first_page, "Reading waypoints (%)", image) != 0) return -1;
    // Every received waypoint gets the same time stamp, taken from the current system date and
    // time.
    const uint32_t now = timestamp_from_date(system_time_now());
    PilotIds ids;
    int received = 0;
    for (const WaypointSlot& slot : image) {
        Waypoint w;
        // Slots that do not decode are skipped and not counted.
        if (!decode_waypoint(slot.bytes, w)) continue;
        w.time = now;
        ++received;
        // In identification mode waypoints are only scanned for pilot ids and not returned, and
        // the call succeeds even when nothing is found.
        if (identification) {
            detect_pilot_ids(w.id_text(), w.latitude, w.longitude, false, ids);
        } else {
            waypoints.push_back(w);
            relay_waypoint_count(*job_.app, received);
        }
    }
    if (identification) {
        // Any negative id is stored as -1.
        job_.detected_comp_id = ids.comp_id < 0 ? -1 : ids.comp_id;
        job_.detected_civl_id = ids.civl_id < 0 ? -1 : ids.civl_id;
        if (ids.any()) report_detail(job_, pilot_ids_status_text(ids));
        return 0;
    }
    report_status(job_, "% waypoints received", {received});
    // Reading succeeds only when at least one waypoint decoded.
    return received > 0 ? 0 : -1;
}

int LeonardoLink::send_waypoints(bool competition, const std::vector<Waypoint>& waypoints) {
    const int first_page = competition ? kCompWaypointPage : kUserWaypointPage;
    std::vector<WaypointSlot> memory;
    // Current memory is read first so plan_upload can fit the new waypoints around the slots
    // already in use.
    if (read_waypoint_image(first_page, "Reading current waypoints (%)", memory) != 0) return -1;
    UploadPlan plan;
    if (!plan_upload(memory, waypoints, plan)) {
        report_error(job_, "Waypoint buffer in GPS full", kSendCaption);
        return -1;
    }
    // total is the end of the last planned range; e.g. a last write of 5 records from slot 20
    // gives 25.
    const int total = plan.writes.empty() ? 0 : plan.writes.back().first + plan.writes.back().second;
    int written = 0;
    int errors = 0;
    int64_t last_status = 0;
    for (const auto& [first, count] : plan.writes) {
        std::vector<uint8_t> data;
        for (int r = first; r < first + count; ++r) {
            const auto& bytes = plan.image[static_cast<std::size_t>(r)].bytes;
            data.insert(data.end(), bytes.begin(), bytes.end());
        }
        // first is a slot index across both pages: the quotient picks the page and the remainder
        // the record offset within it.
        const int page = first_page + first / kWaypointsPerPage;
        const int offset = (first % kWaypointsPerPage) * kWaypointRecord;
        // An abort is checked before each write; on any failure the status tells how many records
        // had been sent.
        if (job_.aborted() || serial_write_text(job_, memory_write_request(page, offset, data)) != 0) {
            report_status(job_, "% waypoints sent", {written});
            return -1;
        }
        written += count;
        std::string line;
        const int got = read_sentence(line, kMemorySilenceMs);
        if (got == -1) {
            report_status(job_, "% waypoints sent", {written});
            return -1;
        }
        // A missing or different answer counts as an error but the loop goes on; read_sentence
        // keeps the CR, hence the "\r" in the compared text.
        if (got != 1 || line != "$PDGFWMM*42\r") ++errors;
        // last_status starts at 0 so the first range reports at once, then at most once per
        // second.
        if (steady_now_ms() - last_status >= 1000) {
            last_status = steady_now_ms();
            report_status(job_, "Waypoint % of % sent", {written, total});
            relay_text(*job_.app, fill_numbers("Sent wpt %/%", written, total));
        }
    }
    report_status(job_, "% wpts sent (% new, % errors)", {written, plan.new_count, errors});
    relay_text(*job_.app, fill_numbers("Sent wpt %/%", written, total));
    // Any unconfirmed write fails the whole send, but only after every range has been written.
    return errors == 0 ? 0 : -1;
}

}  // namespace zk::leonardo
