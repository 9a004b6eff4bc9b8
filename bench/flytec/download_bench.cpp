// Download of a 5-hour flight logged at 1 Hz from the emulated instrument, its
// output paced at 57600 baud, against the physical minimum: every byte the
// instrument sends at 10 bits per byte, plus the protocol's fixed pauses
// (1000 ms after the product data, 1000 ms of silence closing the track list,
// 500 ms before the flight request, 2000 ms of silence closing the flight).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app/app.h"
#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/ui/scripted_ui.h"
#include "sim/emulator.h"
#include "sim/flytec/flytec_instrument.h"

namespace {

constexpr int kBaud = 57600;
constexpr double kFixedPauses = 1.0 + 1.0 + 0.5 + 2.0;

// A flight of the given length at 1 Hz: A record, date, B records, G record.
std::string synthetic_flight(int seconds) {
    std::string igc = "AXFLA01 COMPEO+ SN01234\r\nHFDTE140822\r\nHFPLTPILOTINCHARGE:Test Pilot\r\n";
    igc.reserve(static_cast<std::size_t>(seconds) * 37 + 200);
    for (int i = 0; i < seconds; ++i) {
        const int t = 9 * 3600 + i;
        const int lat = 46 * 60000 + 12000 + i % 5000;
        const int lon = 7 * 60000 + 30000 + i % 7000;
        char line[64];
        std::snprintf(line, sizeof line, "B%02d%02d%02d%02d%05dN%03d%05dEA%05d%05d\r\n", t / 3600, (t / 60) % 60,
                      t % 60, lat / 60000, lat % 60000, lon / 60000, lon % 60000, 1500 + i % 900, 1520 + i % 900);
        igc += line;
    }
    igc += "G0123456789ABCDEF\r\n";
    return igc;
}

void BM_FlytecDownloadFiveHours(benchmark::State& state) {
    namespace fs = std::filesystem;
    char templ[] = "/tmp/zk-flytec-bench-XXXXXX";
    if (::mkdtemp(templ) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = templ;
    const std::string flight = synthetic_flight(5 * 3600);
    std::size_t points = 0;
    double seconds = 0.0;
    double minimum = 0.0;

    for (auto _ : state) {
        zk::sim::FlytecConfig config;
        config.flights.push_back(zk::sim::make_flytec_flight(flight));
        zk::sim::EmulatorOptions options;
        options.baud = kBaud;
        zk::sim::Emulator emulator(std::make_unique<zk::sim::FlytecInstrument>(std::move(config)),
                                   (dir / "link").string(), options);
        if (emulator.start() != 0) {
            state.SkipWithError(emulator.error().c_str());
            break;
        }
        zk::ScriptedUi ui;
        zk::App app(ui);
        app.jobs.table = &zk::standard_dispatch_table();
        app.settings.set_text("PortName", emulator.link_path());
        zk::TrackListAnswer answer;
        answer.button = zk::TrackListButton::All;
        ui.track_list_answers.push_back(answer);

        const auto start = std::chrono::steady_clock::now();
        app.jobs.transfer_busy = 1;
        if (zk::dispatch_job(app, zk::kAccessReadTrackLog, zk::kProtocolFlytec, 0, &zk::complete_track_download) != 0 ||
            !zk::wait_for_job_end(app, 600000)) {
            state.SkipWithError("download did not run");
            break;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        points = app.track.points.size();
        minimum = static_cast<double>(emulator.bytes_sent()) * 10.0 / kBaud + kFixedPauses;
        emulator.stop();
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["flight_bytes"] = static_cast<double>(flight.size());
    state.counters["download_s"] = seconds;
    state.counters["minimum_s"] = minimum;
    state.counters["ratio"] = minimum > 0 ? seconds / minimum : 0.0;
    fs::remove_all(dir);
}

BENCHMARK(BM_FlytecDownloadFiveHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
