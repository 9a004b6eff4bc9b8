// The program's side of a conversation with a Magellan receiver. Each
// operation runs on the job's worker thread, reports its own failures and
// returns 0 on success, -1 on failure.
#pragma once

#include <vector>

#include "core/jobs/device_job.h"
#include "core/serial/serial_reader.h"
#include "devices/magellan/pmgn_sentences.h"

namespace zk::magellan {

inline constexpr int kLineSpeed = 9600;

class MagellanLink {
public:
    explicit MagellanLink(DeviceJob& job);

    // Opens the port and asks for the version (rounds of 2000 ms); fills
    // version() and the job's identity.
    int identify();
    const VersionAnswer& version() const { return version_; }

    int read_track_log(std::vector<TrackPoint>& points);
    // In identification mode nothing is kept: the IDs go to the job instead.
    int read_waypoints(std::vector<Waypoint>& waypoints, bool identification);
    int send_waypoints(const std::vector<Waypoint>& waypoints);

private:
    // The next complete sentence into fields: 1 a sentence, 0 the line was
    // silent for silence_ms, -1 aborted or failed (read errors reported with
    // read_error), or minus 100 minus the framing error code.
    int next_sentence(int silence_ms, std::string_view read_error, std::string_view caption);
    void stop();

    DeviceJob& job_;
    SerialReader reader_;
    SentenceFramer framer_;
    std::string sentence_;
    std::vector<std::string_view> fields_;
    VersionAnswer version_;
};

}  // namespace zk::magellan
