// The parsed command line: one batch job per run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zk {

// How the main window is shown; a hidden window also suppresses the
// error, information and notice boxes.
inline constexpr int32_t kWindowHidden = 0;     // WIN=0
inline constexpr int32_t kWindowNormal = 5;     // WIN=2, the default
inline constexpr int32_t kWindowMinimised = 6;  // WIN=1

// Job kinds.
enum BatchJob : int32_t {
    kJobNone = 0,
    kJobKmlLog = 1,         // download track log, save as logbook KML
    kJobOziLog = 2,         // download track log, save as OziExplorer track
    kJobIgcLog = 3,         // download track log, save as IGC
    kJobMpsLog = 4,         // download track log, save as MapSource file
    kJobReadWaypoints = 5,  // download waypoints, save
    kJobWriteWaypoints = 6,   // upload a waypoint file, names as "only name"
    kJobWriteWaypoints2 = 7,  // upload a waypoint file, names as "ID+name"
    kJobIgcToKml = 8,       // converted by the parser, then stop
    kJobDatToKml = 9,       // converted by the parser, then stop
    kJobOpenLog = 10,       // open a track log file
    kJobCompLog = 11,       // competition download
    kJobWriteCtr = 13,      // upload an OpenAir airspace file
    kJobUserName = 14,      // write the user name into a Flymaster
    kJobReadGeoWaypoints = 15,  // download waypoints, second waypoint format
    kJobCheckKml = 16,      // check a logbook KML signature, then stop
    kJobFlightList = 17,    // read the flight list and relay it
};

// GPS types, as named by the GPS keyword.
enum BatchGps : int32_t {
    kGpsGarmin = 0,
    kGpsMlr = 1,
    kGpsTopNav = 2,
    kGpsLogIt = 3,
    kGpsIqCompeo = 4,
    kGpsGraviter = 5,
    kGpsMagellan = 6,
    kGpsXcTrainer = 7,
    kGpsXctMxp = 8,
    kGpsFlymaster = 9,
    kGpsDsx = 10,
    kGpsMlrc = 11,
    kGpsIqBasic = 12,
    kGpsMtk = 13,
    kGpsLeonardo = 14,
    kGpsAscent = 15,
};

inline constexpr std::size_t kBatchKeywordMax = 16;
inline constexpr std::size_t kBatchValueMax = 260;
inline constexpr std::size_t kBatchPortNameMax = 80;
inline constexpr std::size_t kBatchFileNameMax = 260;
inline constexpr std::size_t kBatchPilotMax = 80;
inline constexpr std::size_t kBatchGliderIdMax = 20;
inline constexpr std::size_t kBatchNotifyMax = 256;
inline constexpr std::size_t kBatchTrackListMax = 20;
inline constexpr int32_t kBatchTimeoutMax = 86400;

struct BatchRecord {
    // Tokenizer work fields.
    std::string keyword;  // upper-cased, at most 16 characters
    std::string value;    // at most 260 characters
    int32_t token_length = 0;
    int32_t token_state = 0;

    int32_t job = kJobNone;
    int32_t gps = kGpsGarmin;
    std::string port_name;  // from COM: "COMn", "\\.\COMn" or a device path; empty = configured port
    int32_t usb = 0;
    std::string file_name;  // UTF-8, at most 260 characters
    int32_t overwrite = 0;
    bool exit_when_done = false;  // EXIT
    int32_t window_mode = kWindowNormal;  // WIN; 0 runs without a window and suppresses error boxes
    std::string pilot;      // PILOT or USERNAME, at most 80 characters
    std::string glider_id;  // ID, at most 20 characters

    // NOTIFY: the path of the caller's Unix datagram socket. notify_found tells
    // whether something listened there when the command line was parsed.
    std::string notify_class;
    bool notify_found = false;
    uint32_t notify_stamp = 0;  // millisecond tick when NOTIFY was parsed
    int32_t session = 0;
    int32_t has_session = 0;

    int32_t pos_x = 0;  // 0 = not given
    int32_t pos_y = 0;
    int32_t comp_file_type = 0;  // COMP_LOG: 0 KML, 1 IGC
    int32_t comp_id = -1;
    int32_t civl_id = -1;
    uint32_t filter_start = 0;  // time base seconds; 0 = not given
    uint32_t filter_stop = 0;
    std::string comp_dir;  // UTF-8, at most 260 characters
    int32_t comp_special = 0;
    int32_t no_split = 0;
    int32_t no_check = 0;
    int32_t power_off = 0;
    int32_t timeout = 0;  // seconds, 0..86400; 0 = the drivers' defaults
    int32_t no_loop_opt = 0;
    std::array<int32_t, kBatchTrackListMax> track_list{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    // Run-wide relay values: the SENDLOG interval (seconds, 0 = off), the time
    // of the last relayed position, and the waypoint-count clock of an upload.
    uint32_t send_log_interval = 0;
    uint32_t last_relayed_time = 0;
    uint32_t waypoint_clock_ms = 0;

    // The configured port that COM replaced for this run; restored when the
    // record is freed, so that a later settings save keeps the user's port.
    std::string configured_port;

    // Set by batch_start when it started a transfer whose completion will follow.
    bool transfer_started = false;

    // The command line was just a file name (as a file manager starts the
    // program): no job keyword, so the run is interactive once the file is open.
    bool bare_file_name = false;

    bool has_track_list() const { return track_list[0] >= 0; }
};

}  // namespace zk
