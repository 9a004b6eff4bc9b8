// Download of a 5-hour flight logged at 1 Hz from each emulated GPS logger of
// the MLR, Magellan, LogIt / Tracklogger and MTK families, its output paced at
// the speed the download runs at, against the physical minimum: the bytes on
// the line at 10 bits per byte (both directions: every request waits for the
// previous answer) plus the protocol's fixed pauses and closing silences.
// The emulator paces the program's requests as well as its own output, so
// that a request takes its turn on the line as it would on a real one.
// Where the identification runs at a slower command speed than the transfer,
// the bytes of each part count at their own speed.
//
// Magellan receivers talk at 9600 baud: five hours would take over twenty
// minutes, so that benchmark downloads a 3-hour flight.
//
// As in the instrument benchmarks, the 2 x 100 ms that opening the port takes
// count against the download.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/ui/scripted_ui.h"
#include "sim/emulator.h"
#include "sim/logit/logit_instrument.h"
#include "sim/magellan/magellan_instrument.h"
#include "sim/mlr/mlr_instrument.h"
#include "sim/mtk/mtk_image.h"
#include "sim/mtk/mtk_instrument.h"
#include "sim/served_flight.h"

namespace {

constexpr int kHour = 3600;
constexpr int kCommandSpeed = 4800;  // MLR and LogIt identification and commands

// A flight of the given length at 1 Hz: A record, date, B records, G record.
std::string synthetic_flight(int seconds) {
    std::string igc = "AXFLA01 LOGGER SN01234\r\nHFDTE140822\r\nHFPLTPILOTINCHARGE:Test Pilot\r\n";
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

double line_seconds(double bytes, int baud) { return bytes * 10.0 / baud; }

struct Family {
    int protocol;
    int parameter;      // the job's parameter (the LogIt and MTK line speed)
    int pacing;         // EmulatorOptions::baud; -1 follows the speed the program sets
    int flight_seconds;
    // Seconds the line needs at least, from what went each way.
    std::function<double(const zk::sim::Emulator&)> minimum;
    std::function<std::unique_ptr<zk::sim::Instrument>(const std::vector<zk::sim::ServedFix>&)> make;
};

void run_family(benchmark::State& state, const Family& family) {
    namespace fs = std::filesystem;
    char templ[] = "/tmp/zk-logger-bench-XXXXXX";
    if (::mkdtemp(templ) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = templ;
    const std::vector<zk::sim::ServedFix> fixes = zk::sim::fixes_from_igc(synthetic_flight(family.flight_seconds));
    std::size_t points = 0;
    double seconds = 0.0;
    double minimum = 0.0;
    for (auto _ : state) {
        zk::sim::EmulatorOptions options;
        options.baud = family.pacing;
        options.pace_input = true;  // the requests take their turn on the line too
        zk::sim::Emulator emulator(family.make(fixes), (dir / "link").string(), options);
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
        if (zk::dispatch_job(app, zk::kAccessReadTrackLog, family.protocol, family.parameter,
                             &zk::complete_track_download) != 0 ||
            !zk::wait_for_job_end(app, 1800000)) {
            state.SkipWithError("download did not run");
            break;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        points = app.track.points.size();
        minimum = family.minimum(emulator);
        emulator.stop();
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["download_s"] = seconds;
    state.counters["minimum_s"] = minimum;
    state.counters["ratio"] = minimum > 0 ? seconds / minimum : 0.0;
    fs::remove_all(dir);
}

// The MLR and LogIt loggers answer the identification (and the Tracklogger the
// point count) at the command speed; everything the program sends goes at the
// command speed too. The rest of the instrument's bytes go at the transfer speed.
double two_speed_minimum(const zk::sim::Emulator& emulator, std::size_t slow_answers, int fast_speed) {
    const double program = static_cast<double>(emulator.received().size());
    const double fast = static_cast<double>(emulator.bytes_sent() - slow_answers);
    return line_seconds(program + static_cast<double>(slow_answers), kCommandSpeed) + line_seconds(fast, fast_speed);
}

void BM_MlrFiveHours(benchmark::State& state) {
    // 300 ms after the track command, 200 ms settling 38400, 200 ms settling
    // 4800 again, 200 ms before the stop command (mlr_link.cpp fast_transfer).
    // The packets end with their FIN packet: no closing silence.
    const zk::sim::MlrConfig config;
    const std::size_t ident = zk::sim::nmea_sentence("PMLR,IDGPS,01," + config.model + ",0," + config.owner + "," +
                                                     config.version + "," + config.detail)
                                  .size();
    run_family(state, {zk::kProtocolMlr, 0, -1, 5 * kHour,
                       [ident](const zk::sim::Emulator& e) {
                           return two_speed_minimum(e, ident, 38400) + 0.3 + 0.2 + 0.2 + 0.2;
                       },
                       [config](const std::vector<zk::sim::ServedFix>& fixes) {
                           zk::sim::MlrConfig c = config;
                           c.track = fixes;
                           return std::make_unique<zk::sim::MlrInstrument>(std::move(c));
                       }});
}

void BM_MagellanThreeHours(benchmark::State& state) {
    // 500 ms after the version answer (magellan_link.cpp identify). The track
    // ends with $PMGNCMD,END: no closing silence.
    run_family(state, {zk::kProtocolMagellan, 0, 9600, 3 * kHour,
                       [](const zk::sim::Emulator& e) {
                           const double bytes = static_cast<double>(e.bytes_sent() + e.received().size());
                           return line_seconds(bytes, 9600) + 0.5;
                       },
                       [](const std::vector<zk::sim::ServedFix>& fixes) {
                           zk::sim::MagellanConfig config;
                           config.track = fixes;
                           return std::make_unique<zk::sim::MagellanInstrument>(std::move(config));
                       }});
}

// LogIt and Tracklogger: 100 ms after the first stop command, 200 ms after the
// identification (logit_link.cpp identify), 300 ms after the track command,
// 200 ms settling the transfer speed, 200 ms settling 4800 again, 300 ms before
// the stop command (read_track_log); the Tracklogger also 200 ms after the
// point count (read_point_count). The packets end with their FIN packet.
void run_logit(benchmark::State& state, const char* model, int speed) {
    zk::sim::LogitConfig config;
    config.model = model;
    const bool tracklogger = config.model == "TRACKLOGGER";
    const double pauses = 0.1 + 0.2 + 0.3 + 0.2 + 0.2 + 0.3 + (tracklogger ? 0.2 : 0.0);
    const std::size_t ident = zk::sim::nmea_sentence("PMLR,IDGPS,01," + config.model + "," + config.version + "," +
                                                     config.owner + "," + config.further)
                                  .size();
    const int seconds = 5 * kHour;
    const std::size_t count =
        tracklogger ? zk::sim::nmea_sentence("PMLR,NUMTRACKPOINTS," + std::to_string(seconds)).size() : 0;
    run_family(state, {zk::kProtocolLogIt, speed, -1, seconds,
                       [ident, count, speed, pauses](const zk::sim::Emulator& e) {
                           return two_speed_minimum(e, ident + count, speed) + pauses;
                       },
                       [config](const std::vector<zk::sim::ServedFix>& fixes) {
                           zk::sim::LogitConfig c = config;
                           c.track = fixes;
                           return std::make_unique<zk::sim::LogitInstrument>(std::move(c));
                       }});
}

void BM_LogitFiveHours(benchmark::State& state) { run_logit(state, "LOGIT", 57600); }

void BM_TrackloggerFiveHours(benchmark::State& state) { run_logit(state, "TRACKLOGGER", 115200); }

// 500 ms after the firmware answer, 300 ms after the logging status, 300 ms
// after logging is turned off (mtk_link.cpp prepare), 200 ms closing the line
// (finish). Each chunk request waits for the previous chunk.
void run_mtk(benchmark::State& state, int speed) {
    run_family(state, {zk::kProtocolMtk, speed, speed, 5 * kHour,
                       [speed](const zk::sim::Emulator& e) {
                           const double bytes = static_cast<double>(e.bytes_sent() + e.received().size());
                           return line_seconds(bytes, speed) + 0.5 + 0.3 + 0.3 + 0.2;
                       },
                       [](const std::vector<zk::sim::ServedFix>& fixes) {
                           zk::sim::MtkConfig config;
                           config.image = zk::sim::make_mtk_image(fixes);
                           return std::make_unique<zk::sim::MtkInstrument>(std::move(config));
                       }});
}

void BM_Mtk115200FiveHours(benchmark::State& state) { run_mtk(state, 115200); }

void BM_Mtk38400FiveHours(benchmark::State& state) { run_mtk(state, 38400); }

BENCHMARK(BM_MlrFiveHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MagellanThreeHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LogitFiveHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TrackloggerFiveHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Mtk115200FiveHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Mtk38400FiveHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
