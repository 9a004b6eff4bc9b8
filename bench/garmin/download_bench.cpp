// Download of a 10000-point D301 track log from the emulated receiver, both
// directions paced at 9600 baud, against the physical minimum: every byte on
// the line in either direction at 10 bits per byte ("ratio"; the receiver
// waits for each acknowledge before its next packet). "receiver_bytes_s" is
// the receiver's share alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/ui/scripted_ui.h"
#include "sim/emulator.h"
#include "sim/garmin/garmin_instrument.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kPoints = 10000;

// kPoints fixes one second apart, with latitude and longitude drifting linearly and altitude
// cycling through 900 steps of 10; only the first point is flagged kSegmentStart.
std::vector<zk::TrackPoint> synthetic_track() {
    std::vector<zk::TrackPoint> track(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        track[i].time = 700000000U + static_cast<uint32_t>(i);
        track[i].latitude = 550000000 + i * 37;
        track[i].longitude = 83000000 - i * 53;
        track[i].gps_altitude = 15000 + (i % 900) * 10;
    }
    track[0].flags = zk::kSegmentStart;
    return track;
}

void BM_GarminD301Download(benchmark::State& state) {
    namespace fs = std::filesystem;
    char templ[] = "/tmp/zk-garmin-bench-XXXXXX";
    if (::mkdtemp(templ) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = templ;
    std::size_t points = 0;
    double seconds = 0.0;
    double minimum = 0.0;
    double minimum_both = 0.0;
    for (auto _ : state) {
        zk::sim::GarminConfig config;
        // Selects D301 for the emulated receiver's track log; config is moved into the instrument,
        // so each iteration builds it anew.
        config.track_protocol = 301;
        config.track = synthetic_track();
        zk::sim::EmulatorOptions options;
        options.baud = kBaud;
        options.pace_input = true;
        zk::sim::Emulator emulator(std::make_unique<zk::sim::GarminInstrument>(std::move(config)),
                                   (dir / "link").string(), options);
        if (emulator.start() != 0) {
            state.SkipWithError(emulator.error().c_str());
            break;
        }
        zk::ScriptedUi ui;
        zk::App app(ui);
        app.jobs.table = &zk::standard_dispatch_table();
        app.settings.set_text("PortName", emulator.link_path());

        const auto start = std::chrono::steady_clock::now();
        app.jobs.transfer_busy = 1;
        if (zk::dispatch_job(app, zk::kAccessReadTrackLog, zk::kProtocolGarminSerial, 0,
                             &zk::complete_track_download) != 0 ||
            !zk::wait_for_job_end(app, 1800000)) {
            state.SkipWithError("download did not run");
            break;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        points = app.track.points.size();
        // At 10 bits per byte, 9600 baud moves 960 bytes a second. For example, 250,000 receiver
        // bytes take about 260.4 s, and minimum_both adds the program's bytes to that count.
        minimum = static_cast<double>(emulator.bytes_sent()) * 10.0 / kBaud;
        minimum_both = static_cast<double>(emulator.bytes_sent() + emulator.received().size()) * 10.0 / kBaud;
        emulator.stop();
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["download_s"] = seconds;
    // minimum_s reports the figure for both directions, and ratio divides by it; receiver_bytes_s
    // keeps the receiver-only figure beside it. Both stay 0 if no iteration finished.
    state.counters["minimum_s"] = minimum_both;
    state.counters["receiver_bytes_s"] = minimum;
    state.counters["ratio"] = minimum_both > 0 ? seconds / minimum_both : 0.0;
    fs::remove_all(dir);
}

// With one manual-timed iteration, the reported time is the download alone, set through
// SetIterationTime.
BENCHMARK(BM_GarminD301Download)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
