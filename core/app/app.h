// The one application object: everything that lives for the whole run.
// main() owns it; tests make a fresh one each.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/app/batch_record.h"
#include "core/app/run_options.h"
#include "core/debug/debug_buffer.h"
#include "core/jobs/job_state.h"
#include "core/model/ctr.h"
#include "core/model/pilot.h"
#include "core/model/track_log.h"
#include "core/model/waypoint.h"
#include "core/settings/settings.h"
#include "core/ui/ui.h"

namespace zk {

// View modes of the main list.
inline constexpr int kViewWaypoints = 0;
inline constexpr int kViewTrackLog = 1;
inline constexpr int kViewCtr = 2;
inline constexpr int kViewPilots = 3;

struct App {
    explicit App(Ui& ui_) : ui(&ui_) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Ui* ui;
    Settings settings;
    DebugBuffer debug;
    JobState jobs;
    TrackLog track;
    WaypointList waypoints;
    CtrList ctrs;
    PilotList pilots;  // competition pilot list, empty until one is read

    // Rows selected in the list on screen (sorted), filled by the shell before a command runs.
    std::vector<int> selected_rows;
    int view_mode = kViewTrackLog;
    bool utm_display = false;
    RunOptions run_options;

    std::optional<BatchRecord> batch;  // set when the command line named a job

    // Runs on the main thread when a job's completion callback posts its message:
    // code 1 = batch step finished, 2 = competition download finished; success 1/0.
    std::function<void(int code, int success)> completion_handler;
    std::vector<int32_t> rotate_track_vector;  // "Rotate Track": last start, end (lat, lon) [semicircles]
    JobStopper job_stopper{jobs};  // keep last: stops a running job before the members above go
};

}  // namespace zk
