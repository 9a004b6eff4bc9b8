// Download of a 5-hour flight logged at 1 Hz from each emulated instrument of
// the IQ Basic, DSX, Graviter, Ascent and Leonardo families, its output paced
// at the family's line speed, against the physical minimum: the bytes on the
// line at 10 bits per byte (both directions for the request-and-answer
// protocols, whose requests wait for the previous answer) plus the protocol's
// fixed pauses and closing silences.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/ui/scripted_ui.h"
#include "sim/ascent/ascent_instrument.h"
#include "sim/dsx/dsx_instrument.h"
#include "sim/emulator.h"
#include "sim/graviter/graviter_instrument.h"
#include "sim/iqbasic/iqbasic_instrument.h"
#include "sim/leonardo/leonardo_instrument.h"

namespace {

constexpr int kFlightSeconds = 5 * 3600;

// A flight of the given length at 1 Hz: A record, date, B records, G record.
std::string synthetic_flight(int seconds) {
    std::string igc = "AXFLA01 IQBASIC SN01234\r\nHFDTE140822\r\nHFPLTPILOTINCHARGE:Test Pilot\r\n";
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

struct Family {
    int protocol;
    int baud;
    bool both_directions;  // requests wait for the previous answer
    double fixed_pauses;   // seconds
    std::function<std::unique_ptr<zk::sim::Instrument>(const std::string& igc)> make;
};

void run_family(benchmark::State& state, const Family& family) {
    namespace fs = std::filesystem;
    char templ[] = "/tmp/zk-instrument-bench-XXXXXX";
    if (::mkdtemp(templ) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = templ;
    const std::string flight = synthetic_flight(kFlightSeconds);
    std::size_t points = 0;
    double seconds = 0.0;
    double minimum = 0.0;
    for (auto _ : state) {
        zk::sim::EmulatorOptions options;
        options.baud = family.baud;
        options.pace_input = true;  // the program's requests take their turn on the line too
        zk::sim::Emulator emulator(family.make(flight), (dir / "link").string(), options);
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
        if (zk::dispatch_job(app, zk::kAccessReadTrackLog, family.protocol, 0, &zk::complete_track_download) != 0 ||
            !zk::wait_for_job_end(app, 900000)) {
            state.SkipWithError("download did not run");
            break;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        points = app.track.points.size();
        double bytes = static_cast<double>(emulator.bytes_sent());
        if (family.both_directions) bytes += static_cast<double>(emulator.received().size());
        minimum = bytes * 10.0 / family.baud + family.fixed_pauses;
        emulator.stop();
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["download_s"] = seconds;
    state.counters["minimum_s"] = minimum;
    state.counters["ratio"] = minimum > 0 ? seconds / minimum : 0.0;
    fs::remove_all(dir);
}

void BM_IqBasicFiveHours(benchmark::State& state) {
    // 3 x 200 ms after the parameter answers, 1000 ms closing the list, 500 ms
    // before the flight request, 2000 ms closing the flight.
    run_family(state, {zk::kProtocolIqBasic, 57600, false, 0.6 + 1.0 + 0.5 + 2.0, [](const std::string& igc) {
                           zk::sim::IqBasicConfig config;
                           config.flights.push_back(zk::sim::make_iqbasic_flight(igc, 1));
                           return std::make_unique<zk::sim::IqBasicInstrument>(std::move(config));
                       }});
}

void BM_DsxFiveHours(benchmark::State& state) {
    // 200 ms after "V4", 200 ms settling the new speed, 2000 ms closing the
    // list, 200 ms after "V0". Paced at the speed the program sets.
    run_family(state, {zk::kProtocolDsx, 38400, false, 0.2 + 0.2 + 2.0 + 0.2, [](const std::string& igc) {
                           zk::sim::DsxConfig config;
                           config.flights.push_back(zk::sim::make_dsx_flight(igc, 1));
                           return std::make_unique<zk::sim::DsxInstrument>(std::move(config));
                       }});
}

void BM_GraviterFiveHours(benchmark::State& state) {
    // 300 ms before "y", 2000 ms of silence closing the dump.
    run_family(state, {zk::kProtocolGraviter, 38400, false, 0.3 + 2.0, [](const std::string& igc) {
                           zk::sim::GraviterConfig config;
                           config.flights.push_back(zk::sim::igc_degree_fixes(igc));
                           config.no_position_every = 0;
                           return std::make_unique<zk::sim::GraviterInstrument>(std::move(config));
                       }});
}

void BM_AscentFiveHours(benchmark::State& state) {
    // 200 ms of silence closing the identification, 500 ms after it.
    run_family(state, {zk::kProtocolAscent, 128000, true, 0.2 + 0.5, [](const std::string& igc) {
                           zk::sim::AscentConfig config;
                           config.tracks.push_back({1, zk::sim::igc_degree_fixes(igc)});
                           return std::make_unique<zk::sim::AscentInstrument>(std::move(config));
                       }});
}

void BM_LeonardoFiveHours(benchmark::State& state) {
    // 1000 ms after the identification, 500 ms before the flight.
    run_family(state, {zk::kProtocolLeonardoPro, 38400, true, 1.0 + 0.5, [](const std::string& igc) {
                           zk::sim::LeonardoConfig config;
                           config.flights.push_back(zk::sim::igc_degree_fixes(igc));
                           return std::make_unique<zk::sim::LeonardoInstrument>(std::move(config));
                       }});
}

BENCHMARK(BM_IqBasicFiveHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_DsxFiveHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GraviterFiveHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_AscentFiveHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LeonardoFiveHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
