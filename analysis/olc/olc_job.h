// The OLC computation behind its dialog: the three contest courses and two
// extra ones on a worker thread with progress, a halt flag and live updates.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/olc/olc_results.h"
#include "analysis/optimise/distance_workspace.h"
#include "core/model/track_point.h"

namespace zk {

class OlcJob {
public:
    // All called on the worker thread.
    struct Callbacks {
        std::function<void(const std::string&)> status;        // the status line
        std::function<void(const std::string&)> final_result;  // "Final result"
        std::function<void(const OlcResults&)> courses;        // a course display changed
    };

    OlcJob() = default;
    OlcJob(const OlcJob&) = delete;
    OlcJob& operator=(const OlcJob&) = delete;
    ~OlcJob();  // halts and waits for the thread

    // Takes the positions and builds the tables. Returns 0, or -1 with the
    // message in `error`: "Number of positions must be 5 or more" (caption
    // "Initialize OLC statistics") or "Could not allocate memory for distance
    // table" (caption "Initialize OLC statistics dialog box").
    int prepare(std::vector<TrackPoint> positions, std::string& error);
    void start(Callbacks callbacks);

    // "&Halt" and closing the dialog.
    void halt() { halt_.store(true); }
    bool halted() const { return halt_.load(); }
    bool finished() const { return finished_.load(); }
    bool thread_ended() const { return thread_ended_.load(); }
    // Saving is accepted only after a complete run that was not halted.
    bool save_allowed() const { return finished() && !halted(); }
    // Halts and waits for the thread to end.
    void close();

    // The 500 ms timer's text: "%d %%", or "Done:" once above 99.
    std::string progress_text() const;
    // Consistent once finished(); the courses callback gets its own copy.
    const OlcResults& results() const { return results_; }
    const std::vector<TrackPoint>& positions() const { return positions_; }

private:
    void run();
    bool halted_now(const char* text);
    void publish();

    std::vector<TrackPoint> positions_;
    DistanceWorkspace ws_;
    OlcResults results_;
    Callbacks callbacks_;
    std::mutex results_lock_;
    std::atomic<bool> halt_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> thread_ended_{false};
    std::atomic<int32_t> done_{0};
    std::atomic<int32_t> total_{0};
    std::jthread worker_;
};

}  // namespace zk
