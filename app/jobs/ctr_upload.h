// CTR uploads to receivers that take each outline as a track log.
#pragma once

#include "core/jobs/device_job.h"

namespace zk {

struct App;

// For a Garmin protocol, turns the CTRs in data.other into the tracks the
// Garmin worker sends: each outline approximated by points, numbered among the
// selected CTRs from 1. Runs on the main thread before the job starts, because
// each approximation also replaces the track log. Other protocols take the
// CTRs as they are.
void prepare_ctr_upload(App& app, int protocol, JobData& data);

}  // namespace zk
