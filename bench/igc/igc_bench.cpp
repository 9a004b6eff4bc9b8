// IGC reader, writer and security check throughput on the largest shared flight.
// Reports bytes per second of IGC text (read text for the reader, written text
// for the writer).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/settings/settings.h"
#include "formats/igc/igc_encode.h"
#include "formats/igc/igc_parse.h"
#include "formats/igc/igc_verify.h"

namespace {

// Scans the shared flights folder for the .igc file with the most bytes; if there is none, largest
// stays an empty path and the returned text comes out empty.
std::string largest_flight() {
    std::filesystem::path largest;
    std::uintmax_t size = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(ZK_SHARED_DIR) + "/flights")) {
        if (e.path().extension() == ".igc" && e.file_size() > size) {
            size = e.file_size();
            largest = e.path();
        }
    }
    std::ifstream in(largest, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string& flight_text() {
    // The function-local static reads the file once, on first use, and every benchmark then shares
    // the same text.
    static const std::string text = largest_flight();
    return text;
}

void BM_IgcParse(benchmark::State& state) {
    const std::string& text = flight_text();
    zk::IgcParseResult result;
    for (auto _ : state) {
        // result is reused across iterations, and its point count after the last parse feeds the
        // positions counter.
        benchmark::DoNotOptimize(zk::igc_parse(text, result));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["positions"] = static_cast<double>(result.points.size());
}
BENCHMARK(BM_IgcParse)->Unit(benchmark::kMillisecond);

void BM_IgcEncodeSigned(benchmark::State& state) {
    zk::IgcParseResult parsed;
    zk::igc_parse(flight_text(), parsed);
    // Relies on igc_key_from_settings yielding a key for default Settings, since the result is
    // dereferenced directly.
    const zk::IgcKey key = *zk::igc_key_from_settings(zk::Settings{});
    zk::IgcEncodeRequest request;
    request.points = parsed.points;
    request.trusted = true;
    request.sign = true;
    request.key = &key;
    // The range argument, 0 or 1 from the registration below, turns ENL output off or on, so both
    // costs are reported side by side.
    request.add_enl = state.range(0) != 0;
    request.fr_serial = "000";
    zk::IgcEncoded out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zk::igc_encode(request, out));
    }
    // Bytes are the written text of the last encode, so a longer output with ENL raises the rate
    // even at equal time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.text.size()));
    state.counters["positions"] = static_cast<double>(parsed.points.size());
}
BENCHMARK(BM_IgcEncodeSigned)->Arg(0)->Arg(1)->ArgName("enl")->Unit(benchmark::kMillisecond);

void BM_IgcCheckSecurity(benchmark::State& state) {
    zk::IgcParseResult parsed;
    zk::igc_parse(flight_text(), parsed);
    const zk::IgcKey key = *zk::igc_key_from_settings(zk::Settings{});
    zk::IgcEncodeRequest request;
    request.points = parsed.points;
    request.trusted = true;
    request.sign = true;
    request.key = &key;
    zk::IgcEncoded out;
    // Encoding once outside the loop leaves only the check in the timed part, and the same key
    // both signs and checks.
    zk::igc_encode(request, out);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zk::igc_check_security(out.text, key));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.text.size()));
}
BENCHMARK(BM_IgcCheckSecurity)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
