// Writing and reading the track placemark of the longest shared flight:
// folder text with the keyed hash, and the reader with the hash check.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "core/app/app.h"
#include "core/settings/settings.h"
#include "core/ui/scripted_ui.h"
#include "formats/common/text_buffer.h"
#include "formats/igc/igc_parse.h"
#include "formats/kml/kml_folder.h"
#include "formats/kml/kml_hash.h"
#include "formats/kml/kml_read.h"

namespace {

// Reads the shared dup-fixes.igc flight and keeps only its parsed points.
std::vector<zk::TrackPoint> long_flight() {
    std::ifstream in(std::string(ZK_SHARED_DIR) + "/flights/dup-fixes.igc", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    zk::IgcParseResult parsed;
    zk::igc_parse(text, parsed);
    return parsed.points;
}

// Puts the signed track folder between the logbook header and trailer, so the result is a whole
// document that read_kml_track can read back.
std::string logbook_text(std::vector<zk::TrackPoint>& points, const std::string& key) {
    zk::KmlFolderInput in;
    in.points = points;
    in.sign = true;
    in.pressure_altitude = true;
    zk::TextBuffer out;
    out.append(zk::kLogbookHeader);
    zk::kml_track_folder(out, in, "Benchmark flight", std::string_view("Instrument"), key);
    out.append(zk::kLogbookTrailer);
    return std::string(out.view());
}

void BM_WriteFolder(benchmark::State& state) {
    std::vector<zk::TrackPoint> points = long_flight();
    const std::string key = zk::kml_key_constant(zk::Settings{});
    for (auto _ : state) {
        // Each iteration builds the whole text anew (header, folder with its keyed hash, and
        // trailer), and DoNotOptimize keeps the returned string.
        benchmark::DoNotOptimize(logbook_text(points, key));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_WriteFolder)->Unit(benchmark::kMillisecond);

void BM_ReadTrack(benchmark::State& state) {
    std::vector<zk::TrackPoint> points = long_flight();
    // The text is built once outside the loop, so only reading and the hash check are timed.
    const std::string text = logbook_text(points, zk::kml_key_constant(zk::Settings{}));
    zk::ScriptedUi ui;
    zk::App app(ui);
    for (auto _ : state) {
        zk::KmlTrackRead read;
        // A zero result or any signature state other than verified stops the benchmark with an
        // error, so a time is reported only for a track that reads back verified.
        if (zk::read_kml_track(app, text, true, read) == 0 || read.signature != zk::kKmlSignatureVerified) {
            state.SkipWithError("track not read back verified");
            break;
        }
        benchmark::DoNotOptimize(read.points.data());
    }
    // Reporting both points and text bytes gives positions per second and bytes per second of KML
    // read.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(points.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadTrack)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
