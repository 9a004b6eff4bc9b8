// A Garmin receiver on the far side of a serial line: answers the product
// request (with or without a protocol array), sends its track log and
// waypoints, takes waypoint and track uploads and records them. Every packet
// it sends waits for the program's acknowledge; a NAK repeats it. Faults can
// be armed for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/track_point.h"
#include "core/model/waypoint.h"
#include "sim/emulator.h"

namespace zk::sim {

struct GarminConfig {
    uint16_t product_id = 95;
    uint16_t software_version = 300;
    std::string description = "GPS V Software Version 3.00";
    bool protocol_array = true;
    uint16_t waypoint_type = 109;   // D100-D110, D150-D155
    uint16_t track_protocol = 301;  // A300 (D300), A301 (D310 + D301), A302 (D312 + D302)
    std::string track_name = "ACTIVE LOG";
    std::vector<TrackPoint> track;  // altitude [dm] is sent as float metres
    std::vector<Waypoint> waypoints;

    // Faults. Records count from 0 among the data packets of a transfer
    // (the record count packet is not one of them).
    int bad_checksum_record = -1;   // this record goes out once with a wrong checksum
    int nak_packet = -1;            // the program's n-th packet (from 0, acknowledges not counted) gets a NAK
    int stall_record = -1;          // a pause of stall_ms before this record
    int stall_ms = 7000;
    long hang_up_after_bytes = -1;  // the line drops after this many bytes of a transfer
};

// A packet as the emulator received it from the program.
struct GarminUpload {
    uint8_t id = 0;
    std::vector<uint8_t> data;
};

// The fields of an uploaded waypoint the emulator reads back.
struct GarminStoredWaypoint {
    std::string ident;
    std::string comment;
    int32_t latitude = 0;
    int32_t longitude = 0;
};

class GarminInstrument : public Instrument {
public:
    explicit GarminInstrument(GarminConfig config);

    void on_bytes(Emulator& link, std::span<const uint8_t> bytes) override;

    // What the program sent, for tests.
    std::vector<GarminUpload> uploads() const;            // records of the last upload, in order
    std::vector<GarminStoredWaypoint> stored_waypoints() const;  // decoded waypoint uploads
    std::vector<GarminUpload> stored_track() const;       // header and points of track uploads
    std::vector<uint16_t> commands() const;               // device commands received
    bool switched_off() const;

    // The wire forms the emulator sends (for tests that compare).
    static std::vector<uint8_t> waypoint_record(uint16_t type, const Waypoint& waypoint);
    static std::vector<uint8_t> track_record(uint16_t type, const TrackPoint& point, bool new_track);

private:
    struct Outgoing {
        uint8_t id;
        std::vector<uint8_t> data;
        bool is_record;
    };
    void on_packet(Emulator& link, uint8_t id, const std::vector<uint8_t>& data);
    // Records commands and uploads (before the acknowledge goes out).
    void note_packet(uint8_t id, const std::vector<uint8_t>& data);
    void send_next(Emulator& link);
    void transmit(Emulator& link, const Outgoing& packet, bool corrupt);
    void queue_track();
    void queue_waypoints();
    std::vector<uint8_t> protocol_array() const;

    GarminConfig config_;

    // Receive state.
    enum class Rx { WaitDle, Id, Size, Data, Checksum, EndDle, EndEtx } rx_ = Rx::WaitDle;
    bool dle_pending_ = false;
    uint8_t rx_id_ = 0;
    uint8_t rx_size_ = 0;
    uint8_t rx_sum_ = 0;
    std::vector<uint8_t> rx_data_;

    // Send state: packets wait for the acknowledge of the one before.
    std::deque<Outgoing> queue_;
    bool awaiting_ack_ = false;
    Outgoing last_{0, {}, false};
    int record_index_ = 0;
    int program_packets_ = 0;
    bool checksum_fault_used_ = false;

    mutable std::mutex mutex_;  // guards what tests read
    std::vector<GarminUpload> upload_;
    std::vector<GarminUpload> uploads_done_;
    std::vector<GarminStoredWaypoint> stored_waypoints_;
    std::vector<GarminUpload> stored_track_;
    std::vector<uint16_t> commands_;
    bool switched_off_ = false;
};

// The track points an IGC text stands for (B records, date from HFDTE): time
// in the time base, position in semicircles, GNSS altitude in decimetres.
std::vector<TrackPoint> track_from_igc(std::string_view igc);

// Waypoints from a text file, one a line: "ID,latitude,longitude,altitude,comment"
// (degrees, metres); '#' starts a comment line.
std::vector<Waypoint> waypoints_from_text(std::string_view text);

}  // namespace zk::sim
