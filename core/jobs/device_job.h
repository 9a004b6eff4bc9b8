// The device job: one conversation with an instrument, run on a worker thread
// of its own. The dispatcher (core/jobs/dispatch.h) creates the job, the
// worker fills it, the completion callback hands the result to the lists.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/track_log.h"
#include "core/model/track_point.h"
#include "core/model/waypoint.h"
#include "core/serial/serial_port.h"

namespace zk {

struct App;
struct DeviceJob;

// Access functions: the rows of the dispatch table.
inline constexpr int kAccessReadWaypoints = 0;
inline constexpr int kAccessReadTrackLog = 1;
inline constexpr int kAccessReadInstrumentData = 2;
inline constexpr int kAccessSendWaypoints = 3;
inline constexpr int kAccessEraseTrackMemory = 4;
inline constexpr int kAccessWritePilotData = 5;
inline constexpr int kAccessUploadTrackLog = 6;
inline constexpr int kAccessUploadCtrs = 7;
inline constexpr int kAccessReadCtrList = 8;
inline constexpr int kAccessReadFlightList = 9;
inline constexpr int kAccessCount = 10;

// Protocols: the columns of the dispatch table (also stored with the track).
inline constexpr int kProtocolGarminSerial = 0;
inline constexpr int kProtocolMlr = 1;
inline constexpr int kProtocolTopNavigator = 2;
inline constexpr int kProtocolLogIt = 3;
inline constexpr int kProtocolFlytec = 4;
inline constexpr int kProtocolGraviter = 5;
inline constexpr int kProtocolMagellan = 6;
inline constexpr int kProtocolXcTrainer = 7;
inline constexpr int kProtocolGarminUsb = 8;
inline constexpr int kProtocolTopNavigatorMxp = 9;
inline constexpr int kProtocolXcTrainerMxp = 10;
inline constexpr int kProtocolFlytecAllTracks = 11;
inline constexpr int kProtocolFlymaster = 12;
inline constexpr int kProtocolDsx = 13;
inline constexpr int kProtocolMlrFastWaypoints = 14;
inline constexpr int kProtocolMtk = 15;
inline constexpr int kProtocolIqBasic = 16;
inline constexpr int kProtocolLeonardoPro = 17;
inline constexpr int kProtocolMlrTrack = 18;
inline constexpr int kProtocolAscent = 19;
inline constexpr int kProtocolCount = 20;

inline constexpr int kTrackListSize = 100;      // entries of an instrument's track list
inline constexpr std::size_t kPortNameMax = 80;  // characters of port_name

// Where a job started by the command server sends its reports instead of the
// main window. The server implements it; report_* and the end of the job use it.
class RemoteSink {
public:
    virtual ~RemoteSink() = default;
    virtual void status(std::string_view text) = 0;
    virtual void detail(std::string_view text) = 0;
    virtual void error(std::string_view text, std::string_view caption) = 0;
    // The job has ended; called on the worker thread just before the job is freed.
    virtual void job_ended(DeviceJob& job) = 0;
    // The track list for the client to choose from ("%u,%u" entries joined by '\n').
    virtual void track_list(std::string_view /*entries*/) {}
    // The track the client chose (1-based), 0 while none was chosen.
    virtual int chosen_track() const { return 0; }
};

using CompletionFn = std::function<void(DeviceJob&)>;

// Input or output array of a job. A download leaves its result here; an upload
// finds its input here. Whatever is still here when the job ends is dropped.
struct JobData {
    std::vector<TrackPoint> points;
    std::vector<Waypoint> waypoints;
    std::string text;  // e.g. an instrument's raw IGC text or a flight-list text
    std::any other;    // arrays of types owned elsewhere (e.g. a CTR list)
};

struct DeviceJob {
    DeviceJob() = default;
    DeviceJob(const DeviceJob&) = delete;
    DeviceJob& operator=(const DeviceJob&) = delete;

    App* app = nullptr;
    RemoteSink* remote = nullptr;  // non-null for a command-server job

    // The instrument's track list: start time of each flight (0 = empty entry),
    // the duration in seconds, and one value per flight for the driver's use.
    std::array<uint32_t, kTrackListSize> track_list_start{};
    std::array<uint32_t, kTrackListSize> track_list_driver{};
    std::array<uint32_t, kTrackListSize> track_list_duration{};
    std::array<uint32_t, kTrackListSize> track_list_driver2{};
    std::array<uint32_t, 4> track_selection{};  // bit n = entry n
    bool selected(int entry) const {
        return entry >= 0 && entry < 128 && ((track_selection[entry / 32] >> (entry % 32)) & 1U) != 0;
    }
    void select(int entry, bool on = true) {
        if (entry < 0 || entry >= 128) return;
        const uint32_t bit = 1U << (entry % 32);
        track_selection[entry / 32] = on ? (track_selection[entry / 32] | bit) : (track_selection[entry / 32] & ~bit);
    }

    // Track facts, set by a track-download worker before it returns.
    int32_t result_utc_times = 0;
    int32_t result_trusted_download = 0;
    int32_t result_has_pressure_altitude = 0;
    SourceKind result_source_kind = SourceKind::File;
    InstrumentIdentity result_identity;

    // 0 success, negative failure, positive success with a driver meaning.
    int32_t result = 0;
    CompletionFn on_complete;  // may be empty

    JobData data;
    int32_t count = 0;  // entries in the data array that the caller passed or the worker filled

    int32_t detected_comp_id = -1;
    int32_t detected_civl_id = -1;

    std::atomic<int> abort_requested{0};  // 1 after an abort request; workers poll it

    SerialPort port;        // closed when the job ends
    std::string port_name;  // the configured name ("COM3", "\\.\COM12" or a device path)
    int32_t parameter = 0;  // a line speed, or the Leonardo Pro waypoint choice
    int32_t protocol = 0;
    int32_t access = 0;

    // Device names found by a USB enumeration.
    std::vector<std::string> usb_device_names;

    bool aborted() const { return abort_requested.load() != 0; }

    // The worker's sleep: waits ms milliseconds, or less when an abort is
    // requested meanwhile. Returns true when the full time passed, false on abort.
    bool sleep_ms(int ms);
    // Wakes a sleeping worker (used by the abort request).
    void wake();

private:
    std::mutex sleep_mutex_;
    std::condition_variable sleep_cv_;
};

}  // namespace zk
