/*
 * Lets a command-server client pick one flight from the job's track list, which is also sent to it
 * as text.
 */
#include "core/jobs/remote_track_choice.h"

#include "core/jobs/device_job.h"

namespace zk {

namespace {
constexpr int kWaitStepMs = 500;
constexpr int kHighestChoice = 32;
}  // namespace

std::string remote_track_list_entries(const DeviceJob& job) {
    int last = -1;
    for (int i = 0; i < kTrackListSize; ++i) {
        if (job.track_list_start[static_cast<std::size_t>(i)] != 0) last = i;
    }
    std::string text;
    // Lines run up to the last non-empty entry, so an empty entry between flights still appears,
    // as "0,<duration>".
    for (int i = 0; i <= last; ++i) {
        if (i > 0) text += '\n';
        text += std::to_string(job.track_list_start[static_cast<std::size_t>(i)]) + "," +
                std::to_string(job.track_list_duration[static_cast<std::size_t>(i)]);
    }
    return text;
}

int remote_choose_track(DeviceJob& job) {
    int tracks = 0;
    for (const uint32_t start : job.track_list_start) {
        if (start != 0) ++tracks;
    }
    if (tracks == 0) return -1;
    job.track_selection.fill(0);
    // A single flight is selected without asking the client.
    if (tracks == 1) {
        for (int i = 0; i < kTrackListSize; ++i) {
            if (job.track_list_start[static_cast<std::size_t>(i)] != 0) job.select(i);
        }
        return 0;
    }
    job.remote->track_list(remote_track_list_entries(job));
    // Polls every 500 ms until the client names 1..32 (3 selects entry 2) or the job is aborted.
    while (!job.aborted()) {
        const int chosen = job.remote->chosen_track();
        if (chosen >= 1 && chosen <= kHighestChoice) {
            job.select(chosen - 1);
            return 0;
        }
        job.sleep_ms(kWaitStepMs);
    }
    return -1;
}

}  // namespace zk
