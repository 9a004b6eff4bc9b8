/*
 * Times the two ways a track gets installed, on a synthetic 100000-point track. The copy of the
 * source and the scripted UI answers are prepared with timing paused, so only the install call is
 * measured. Each benchmark keeps one App across all its iterations. The file cases clear the
 * scripted UI's recorded statuses, details, requests and refreshed views and queue one answer for
 * each iteration. The append case also reloads the first track into app.track before each install.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "core/app/app.h"
#include "core/model/track_install.h"
#include "core/ui/scripted_ui.h"

namespace {

// Builds n points one second apart starting at first_time, with latitude, longitude and altitude
// stepping by fixed amounts. Only the first point is flagged as a segment start. n must be at
// least 1, since front() on an empty vector is undefined.
std::vector<zk::TrackPoint> track_of(int n, uint32_t first_time) {
    std::vector<zk::TrackPoint> points(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto& p = points[static_cast<std::size_t>(i)];
        p.time = first_time + static_cast<uint32_t>(i);
        p.latitude = 560000000 + i * 37;
        p.longitude = 95000000 - i * 21;
        p.gps_altitude = 12000 + i % 500;
    }
    points.front().flags = zk::kSegmentStart;
    return points;
}

void BM_InstallDownloaded(benchmark::State& state) {
    zk::ScriptedUi ui;
    zk::App app{ui};
    const auto source = track_of(static_cast<int>(state.range(0)), 100000);
    for (auto _ : state) {
        // The install takes the track by move, so the 100000-point copy has to be redone on each
        // iteration; pausing keeps that copy out of the measured time.
        state.PauseTiming();
        zk::DownloadedTrack d;
        d.points = source;
        d.source_kind = zk::SourceKind::Garmin;
        d.identity.instrument_name = "GPS 60";
        state.ResumeTiming();
        zk::track_install_downloaded(app, std::move(d));
        benchmark::DoNotOptimize(app.track.points.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_InstallDownloaded)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A file read over a loaded track: order check, the Overwrite answer, install.
void BM_InstallFromFileOverwrite(benchmark::State& state) {
    zk::ScriptedUi ui;
    zk::App app{ui};
    const auto source = track_of(static_cast<int>(state.range(0)), 100000);
    for (auto _ : state) {
        state.PauseTiming();
        auto points = source;
        // One Overwrite answer is queued for each iteration. The recorded UI lists are cleared so
        // they do not grow with the iteration count.
        ui.new_track_log_answers = {zk::NewTrackLogChoice::Overwrite};
        ui.statuses.clear();
        ui.details.clear();
        ui.new_track_log_requests.clear();
        ui.refreshed_views.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(zk::track_install_from_file(app, std::move(points), true, true, false, "f.igc"));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_InstallFromFileOverwrite)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Appending a second 100000-point track (the join copies both).
void BM_InstallFromFileAppend(benchmark::State& state) {
    zk::ScriptedUi ui;
    zk::App app{ui};
    const int n = static_cast<int>(state.range(0));
    const auto first = track_of(n, 100000);
    // The second track starts 10 seconds after the first ends, so the two never overlap in time:
    // the first runs from 100000 to 199999 and the second starts at 200010.
    const auto second = track_of(n, 100000 + static_cast<uint32_t>(n) + 10);
    for (auto _ : state) {
        state.PauseTiming();
        // app.track is reset on each iteration so that every join starts from the same 100000
        // points, not from the previous iteration's result.
        app.track.points = first;
        auto points = second;
        ui.new_track_log_answers = {zk::NewTrackLogChoice::Append};
        ui.statuses.clear();
        ui.details.clear();
        ui.new_track_log_requests.clear();
        ui.refreshed_views.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(zk::track_install_from_file(app, std::move(points), true, true, false, "f.igc"));
    }
    // Both tracks are counted because the join copies both: 2 x 100000 points per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2 * state.range(0));
}
BENCHMARK(BM_InstallFromFileAppend)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
