// Reading a generated OpenAir file of 10000 CTRs (about 5 MB) and writing it
// back, in bytes per second of OpenAir text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "airspace/ctr_writers.h"
#include "airspace/openair_reader.h"

namespace {

// Outlines of every kind: points, arcs by end points and by angles, circles.
const std::string& sample_file() {
    // The text is built once, on the first call, and both benchmarks share it, so building it is
    // never part of the timed loops.
    static const std::string text = [] {
        std::string out;
        char line[128];
        for (int i = 0; i < 10000; ++i) {
            // Latitude steps through 900 values 0.01° apart, and longitude moves on by 0.01° after
            // each 900 zones; for example, i = 1801 gives 40.01 N and 5.02 E.
            const double lat = 40.0 + (i % 900) * 0.01;
            const double lon = 5.0 + (i / 900) * 0.01;
            // Every third zone is a CTR and the rest are class D, with lines ending in CRLF; each
            // formatted piece fits the 128-byte buffer.
            std::snprintf(line, sizeof line, "AC %s\r\nAN Zone number %d\r\nAL %d ft AMSL\r\nAH FL %d\r\n",
                          i % 3 == 0 ? "CTR" : "D", i, 1000 + i % 5000, 65 + i % 50);
            out += line;
            // One zone in four is a circle (centre and radius), which skips the 20-point polygon
            // and the arc below.
            if (i % 4 == 0) {
                std::snprintf(line, sizeof line, "V X=%.5f N %.5f E\r\nDC %d.5\r\n\r\n", lat, lon, 1 + i % 9);
                out += line;
                continue;
            }
            for (int k = 0; k < 20; ++k) {
                std::snprintf(line, sizeof line, "DP %02d:%02d:%02d N %03d:%02d:%02d E\r\n", static_cast<int>(lat),
                              k * 2, (i + k) % 60, static_cast<int>(lon), k * 3, (i * 7 + k) % 60);
                out += line;
            }
            // "V D=-" sets counter-clockwise arcs, then comes an arc by centre, radius and start
            // and end angles, followed by a closing point 0.1° further north.
            std::snprintf(line, sizeof line, "V D=-\r\nV X=%.4f N %.4f E\r\nDA 2.5, 270, 90\r\nDP %.4f N %.4f E\r\n\r\n",
                          lat, lon, lat + 0.1, lon);
            out += line;
        }
        return out;
    }();
    return text;
}

void ReadOpenAir(benchmark::State& state) {
    const std::string& text = sample_file();
    std::vector<zk::Ctr> ctrs;
    std::string message;
    for (auto _ : state) {
        // A negative count from the parser ends the benchmark with its message.
        const int n = zk::airspace::parse_openair(text, ctrs, message);
        if (n < 0) state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(ctrs.data());
    }
    // Both counters come from the last iteration's result and the input size.
    state.counters["ctrs"] = static_cast<double>(ctrs.size());
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ReadOpenAir)->Unit(benchmark::kMillisecond);

void WriteOpenAir(benchmark::State& state) {
    std::vector<zk::Ctr> ctrs;
    std::string message;
    // The zones are parsed once, outside the timed loop, so only formatting is measured.
    zk::airspace::parse_openair(sample_file(), ctrs, message);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string out = zk::airspace::format_openair(ctrs);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts the bytes written in the last iteration, not the size of the input file.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(WriteOpenAir)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs both registered benchmarks.
BENCHMARK_MAIN();
