// Download of a 5-hour flight logged at 1 Hz from the emulated Flymaster, both
// directions paced at 57600 baud, against the physical minimum: every byte on
// the line at 10 bits per byte (the instrument waits for each block's
// acknowledge, so the program's bytes count too), plus the protocol's fixed
// pauses (200 ms after the product data, 2000 ms of silence closing the
// flight list).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/app/app.h"
#include "core/ui/scripted_ui.h"
#include "sim/emulator.h"
#include "sim/flymaster/flymaster_instrument.h"

namespace {

constexpr int kBaud = 57600;
constexpr double kFixedPauses = 0.2 + 2.0;

// One fix per second. Latitude steps once every 3 fixes and wraps after 5000 steps, and longitude
// steps every 2 fixes and wraps after 7000. Both altitudes step every 4 fixes and wrap after 900,
// with GPS altitude staying 20 above pressure altitude.
std::vector<zk::sim::IgcFix> synthetic_flight(int seconds) {
    std::vector<zk::sim::IgcFix> fixes;
    const uint32_t start = 1029315600;  // 2022-08-14 09:00:00
    for (int i = 0; i < seconds; ++i) {
        zk::sim::IgcFix f;
        f.time = start + static_cast<uint32_t>(i);
        f.latitude = 46 * 60000 + 12000 + (i / 3) % 5000;
        f.longitude = 7 * 60000 + 30000 + (i / 2) % 7000;
        f.pressure_altitude = 1500 + (i / 4) % 900;
        f.gps_altitude = 1520 + (i / 4) % 900;
        fixes.push_back(f);
    }
    return fixes;
}

void BM_FlymasterDownloadFiveHours(benchmark::State& state) {
    namespace fs = std::filesystem;
    char templ[] = "/tmp/zk-flymaster-bench-XXXXXX";
    if (::mkdtemp(templ) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = templ;
    std::size_t points = 0;
    double seconds = 0.0;
    double minimum = 0.0;
    for (auto _ : state) {
        zk::sim::FlymasterConfig config;
        config.flights.push_back(synthetic_flight(5 * 3600));
        zk::sim::EmulatorOptions options;
        options.baud = kBaud;
        options.pace_input = true;
        // A fresh emulator is built each iteration from the moved config. With pace_input, the
        // program's own bytes are also held to 57600 baud, which is why the minimum below counts
        // both directions.
        zk::sim::Emulator emulator(std::make_unique<zk::sim::FlymasterInstrument>(std::move(config)),
                                   (dir / "link").string(), options);
        if (emulator.start() != 0) {
            state.SkipWithError(emulator.error().c_str());
            break;
        }
        zk::ScriptedUi ui;
        zk::App app(ui);
        app.jobs.table = &zk::standard_dispatch_table();
        app.settings.set_text("PortName", emulator.link_path());
        // The scripted UI answers the track list prompt with the All button, so the download needs
        // no one at the prompt.
        zk::TrackListAnswer answer;
        answer.button = zk::TrackListButton::All;
        ui.track_list_answers.push_back(answer);

        const auto start = std::chrono::steady_clock::now();
        app.jobs.transfer_busy = 1;
        // A non-zero dispatch result or a false wait both mark the run as skipped; break still
        // falls through to the counters and the folder removal below.
        if (zk::dispatch_job(app, zk::kAccessReadTrackLog, zk::kProtocolFlymaster, 0, &zk::complete_track_download) !=
                0 ||
            !zk::wait_for_job_end(app, 600000)) {
            state.SkipWithError("download did not run");
            break;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        points = app.track.points.size();
        // At 10 bits per byte, 57600 baud moves 5760 bytes a second. For example, 1,000,000 bytes
        // on the line take about 173.6 s, which the 2.2 s of fixed pauses bring to 175.8 s.
        minimum = static_cast<double>(emulator.bytes_sent() + emulator.received().size()) * 10.0 / kBaud + kFixedPauses;
        emulator.stop();
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["download_s"] = seconds;
    state.counters["minimum_s"] = minimum;
    // A ratio of 1.0 would mean the download ran as fast as the line allows; the ratio stays 0
    // when no iteration reached the minimum.
    state.counters["ratio"] = minimum > 0 ? seconds / minimum : 0.0;
    fs::remove_all(dir);
}

// With one manual-timed iteration, the reported time is only the span given to SetIterationTime,
// without emulator start or app setup.
BENCHMARK(BM_FlymasterDownloadFiveHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
