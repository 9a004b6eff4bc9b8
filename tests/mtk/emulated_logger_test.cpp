// MTK downloads and erases end to end: the real workers, their reader thread
// and serial code against the emulated logger on a pseudo-terminal, the built
// program in batch mode, and gpsbabel as an independent client.
#include <gtest/gtest.h>

#include "devices/mtk/mtk_log.h"
#include "tests/common/emulated_job.h"
#include "sim/mtk/mtk_instrument.h"

namespace zk {
namespace {

using test::EmulatedJob;

// Serves the fixes of a shared IGC flight from an emulated logger image, and can hand the served
// fixes back for comparison.
sim::MtkConfig config_with(const char* flight, std::vector<sim::ServedFix>* fixes = nullptr) {
    sim::MtkConfig config;
    const std::vector<sim::ServedFix> served = sim::fixes_from_igc_file(test::shared_flight(flight));
    config.image = sim::make_mtk_image(served);
    if (fixes != nullptr) *fixes = served;
    return config;
}

// Keeps only the fixes marked valid, which is what a download is compared with.
std::vector<sim::ServedFix> valid_only(const std::vector<sim::ServedFix>& fixes) {
    std::vector<sim::ServedFix> out;
    for (const sim::ServedFix& f : fixes) {
        if (f.valid) out.push_back(f);
    }
    return out;
}

// Each case downloads a whole log, compares it with the served fixes within 0.005, and checks the
// command sequence the logger recorded.
TEST(MtkEmulated, DownloadedTrackEqualsTheServedFlight) {
    struct Case {
        const char* flight;
        int speed;
        bool paced;
    };
    const Case cases[] = {
        {"marcourt.igc", 38400, true},            // at the line's own pace
        {"d3p.igc", 115200, false},               // two sectors, the second open
        {"AshleyS-2022-07-16.igc", 115200, false}, // no-fix records are skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flight);
        EmulatedJob job;
        std::vector<sim::ServedFix> served;
        auto* logger = job.start(std::make_unique<sim::MtkInstrument>(config_with(c.flight, &served)), c.paced ? -1 : 0);
        // complete_track_download is the install step handed to the job; 0 means the whole
        // transfer succeeded.
        ASSERT_EQ(job.run(kAccessReadTrackLog, kProtocolMtk, c.speed, &complete_track_download), 0) << job.last_error();
        test::expect_same_track(job.app.track.points, valid_only(served), 0.005, 0);
        EXPECT_EQ(job.app.track.source_kind, SourceKind::Mtk);
        EXPECT_EQ(job.app.track.instrument_name, "Pentagram");
        EXPECT_EQ(job.emulator->line_speed(), c.speed);
        EXPECT_TRUE(logger->logging()) << "logging is back on";
        const std::vector<std::string> commands = logger->commands();
        ASSERT_GE(commands.size(), 6U);
        // The final command turns logging back on, and the one before it reads the chunk that
        // holds the last used byte: start (used - 1) / 256 * 256, length 0x100; with 300 bytes
        // used that start is 00000100.
        EXPECT_EQ(commands[commands.size() - 1], "PMTK182,4");
        EXPECT_EQ(commands[commands.size() - 2],
                  "PMTK182,7," + [&] {
                      char text[40];
                      std::snprintf(text, sizeof text, "%08zX,00000100", (logger->used() - 1) / 256 * 256);
                      return std::string(text);
                  }());
    }
}

TEST(MtkEmulated, AShortLogReadsWholeChunksIntoOneSector) {
    EmulatedJob job;
    sim::MtkConfig config = config_with("marcourt.igc");
    config.image.used = 300;  // a logger that has written 300 bytes so far: the header and a few records
    auto* logger = job.start(std::make_unique<sim::MtkInstrument>(config));
    // Only the header lies in the used part: no positions.
    EXPECT_EQ(job.run(kAccessReadTrackLog, kProtocolMtk, 115200, &complete_track_download), -1);
    EXPECT_EQ(job.last_error(), "Parse log data: No points detected");
    std::vector<std::string> reads;
    for (const std::string& c : logger->commands()) {
        if (c.rfind("PMTK182,7,", 0) == 0) reads.push_back(c);
    }
    EXPECT_EQ(reads, (std::vector<std::string>{"PMTK182,7,00000000,00000100", "PMTK182,7,00000100,00000100"}));
}

TEST(MtkEmulated, EraseEmptiesTheLogAndRestartsLogging) {
    EmulatedJob job;
    auto* logger = job.start(std::make_unique<sim::MtkInstrument>(config_with("marcourt.igc")));
    // Erase runs with no install step.
    ASSERT_EQ(job.run(kAccessEraseTrackMemory, kProtocolMtk, 38400, nullptr), 0) << job.last_error();
    EXPECT_EQ(logger->used(), 0U);
    EXPECT_TRUE(logger->logging());
    EXPECT_EQ(job.ui.last_status(), "Erase completed");
}

TEST(MtkEmulated, FaultsEndTheDownloadAndInstallNothing) {
    struct Case {
        const char* name;
        void (*arm)(sim::MtkConfig&);
        const char* error;
    };
    // Each fault is armed on a fresh config before the logger starts, and each must fail the job,
    // leave the track empty and set the failed-transfer flag.
    const Case cases[] = {
        {"corrupt sector", [](sim::MtkConfig& c) { sim::corrupt_mtk_record(c.image, 1, 7); },
         "Parse log data: Bad data block (3)"},
        {"corrupt header", [](sim::MtkConfig& c) { sim::corrupt_mtk_header(c.image, 1); },
         "Parse log data: Bad header block"},
        {"hang-up", [](sim::MtkConfig& c) { c.hang_up_after_bytes = 30000; }, "Read log data: COM port read error"},
        {"stall", [](sim::MtkConfig& c) { c.stall_chunk_at = 0x1000; }, "Read log data: No response for data chunk"},
        {"silent", [](sim::MtkConfig& c) { c.silent = true; }, "Get product information: No product data received"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedJob job;
        sim::MtkConfig config = config_with("d3p.igc");
        c.arm(config);
        job.start(std::make_unique<sim::MtkInstrument>(config));
        job.app.batch.emplace();
        job.app.batch->timeout = 3;  // three firmware queries for the silent logger
        EXPECT_EQ(job.run(kAccessReadTrackLog, kProtocolMtk, 115200, &complete_track_download), -1);
        EXPECT_EQ(job.last_error(), c.error);
        EXPECT_TRUE(job.app.track.points.empty());
        EXPECT_EQ(job.app.jobs.last_transfer_failed, 1);
    }
}

TEST(MtkEmulated, ABadChecksumIsAskedAgain) {
    EmulatedJob job;
    std::vector<sim::ServedFix> served;
    sim::MtkConfig config = config_with("d3p.igc", &served);
    // One chunk at 0x2000 is sent with a bad checksum; the program asks for it again, writes "Bad
    // checksum" to its debug text, and still gets the whole served flight.
    config.corrupt_chunk_at = 0x2000;
    job.start(std::make_unique<sim::MtkInstrument>(config));
    ASSERT_EQ(job.run(kAccessReadTrackLog, kProtocolMtk, 115200, &complete_track_download), 0) << job.last_error();
    test::expect_same_track(job.app.track.points, served, 0.005, 0);
    EXPECT_NE(job.app.debug.contents().find("Bad checksum\r\n"), std::string::npos);
}

// A logger whose answer to "logging on" is lost: the acknowledge of the last
// memory read comes late, then the line drops. That acknowledge is not the one
// the program waits for.
class LateAcknowledgeLogger : public sim::LineInstrument {
public:
    // Wraps a normal MtkInstrument and intercepts only the logging-on command.
    explicit LateAcknowledgeLogger(sim::MtkConfig config) : logger_(std::move(config)) {}
    void on_line(sim::Emulator& link, std::string_view line) override {
        // For a line starting with $PMTK182,4* it sends an acknowledge for command 7 and then
        // closes the line at once.
        if (line.rfind("$PMTK182,4*", 0) == 0) {
            link.send_nmea("PMTK001,182,7,3");
            link.hang_up_after(0);
            return;
        }
        // Every other line goes to the wrapped logger unchanged.
        logger_.on_line(link, line);
    }

private:
    sim::MtkInstrument logger_;
};

TEST(MtkEmulated, OnlyItsOwnAcknowledgeConfirmsACommand) {
    EmulatedJob job;
    job.start(std::make_unique<LateAcknowledgeLogger>(config_with("marcourt.igc")));
    // The 182,7 acknowledge must not count as confirming logging on, so the job ends with the read
    // error when the line drops.
    EXPECT_EQ(job.run(kAccessReadTrackLog, kProtocolMtk, 115200, &complete_track_download), -1);
    EXPECT_EQ(job.last_error(), "Turn on logging: COM port read error");
    EXPECT_TRUE(job.app.track.points.empty());
}

TEST(MtkEmulated, GpsbabelReadsTheSameTrackFromTheLoggerAndFromItsImage) {
    if (!test::program_available("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    EmulatedJob job;
    std::vector<sim::ServedFix> served;
    const sim::MtkConfig config = config_with("d3p.igc", &served);
    job.start(std::make_unique<sim::MtkInstrument>(config));
    const std::string out = job.folder.file("track.csv");
    // gpsbabel talks to the emulated logger through its pseudo-terminal path and writes UTC
    // unicsv, and timeout stops a run that hangs.
    test::CommandResult run = test::run_command("cd '" + job.folder.path() + "' && timeout 300 gpsbabel -t -i mtk -f '" +
                                                job.emulator->link_path() + "' -o unicsv,utc=0 -F '" + out + "' 2>&1");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    test::expect_babel_points(test::read_unicsv(test::read_file(out)), served, true);

    // The image itself through gpsbabel's binary reader and through ours.
    const std::string bin = job.folder.file("log.bin");
    // The raw image is written to a file so that gpsbabel's mtk-bin reader and
    // mtk::parse_log_image parse the same bytes.
    test::write_file(bin, std::string(config.image.bytes.begin(), config.image.bytes.end()));
    run = test::run_command("timeout 120 gpsbabel -t -i mtk-bin -f '" + bin + "' -o unicsv,utc=0 -F '" + out +
                            "' 2>&1");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::vector<test::BabelPoint> babel = test::read_unicsv(test::read_file(out));
    std::vector<TrackPoint> ours;
    ASSERT_EQ(mtk::parse_log_image(config.image.bytes, ours).error, 0);
    ASSERT_EQ(babel.size(), ours.size());
    // Points are compared in order: positions to 1e-6 degrees, altitude in tenths of a metre
    // against metres to 0.01, and times after shifting by kUnixToTimeBase.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_NEAR(semicircles_to_degrees(ours[i].latitude), babel[i].latitude, 1e-6) << i;
        EXPECT_NEAR(semicircles_to_degrees(ours[i].longitude), babel[i].longitude, 1e-6) << i;
        EXPECT_NEAR(ours[i].gps_altitude / 10.0, babel[i].altitude, 0.01) << i;
        EXPECT_EQ(ours[i].time + test::kUnixToTimeBase, babel[i].unix_time) << i;
    }
}

TEST(MtkBatch, SavedFlightHoldsTheServedFixes) {
    // Runs the built program in batch mode, and is skipped when its binary is missing.
    if (!std::filesystem::exists(test::program_path())) GTEST_SKIP() << "the program is not built";
    for (const bool fault : {false, true}) {
        SCOPED_TRACE(fault ? "corrupt sector" : "clean");
        EmulatedJob job;
        std::vector<sim::ServedFix> served;
        sim::MtkConfig config = config_with("d3p.igc", &served);
        // The fault case damages the image with corrupt_mtk_record before the logger starts.
        if (fault) sim::corrupt_mtk_record(config.image, 0, 100);
        job.start(std::make_unique<sim::MtkInstrument>(config), -1);
        std::filesystem::create_directory(job.folder.file("out"));
        std::string log;
        // The program gets the MTK protocol, the pseudo-terminal as its COM port and an output
        // folder for IGC files, given with a trailing slash.
        const int code = test::run_program("/GPS=MTK '/COM=" + job.emulator->link_path() + "' '/IGC_LOG=" +
                                               job.folder.file("out") + "/'",
                                           job.folder.path(), log);
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(job.folder.file("out"))) files.push_back(e.path());
        // The program switches the line to 115200 in both cases.
        EXPECT_EQ(job.emulator->line_speed(), 115200);
        if (fault) {
            // On the fault the program exits with 1, writes no file and logs the same parse error
            // that the interactive download reports.
            EXPECT_EQ(code, 1) << log;
            EXPECT_TRUE(files.empty());
            EXPECT_NE(log.find("Parse log data: Bad data block (3)"), std::string::npos) << log;
            continue;
        }
        ASSERT_EQ(code, 0) << log;
        ASSERT_EQ(files.size(), 1U) << log;
        // The saved file is read back with the same IGC reader that produced the served fixes, so
        // the time, latitude, longitude and altitude fields must match exactly.
        const std::vector<sim::ServedFix> saved = sim::fixes_from_igc_file(files[0].string());
        ASSERT_EQ(saved.size(), served.size());
        for (std::size_t i = 0; i < saved.size(); ++i) {
            EXPECT_EQ(saved[i].unix_time, served[i].unix_time) << i;
            EXPECT_EQ(saved[i].latitude_mm, served[i].latitude_mm) << i;
            EXPECT_EQ(saved[i].longitude_mm, served[i].longitude_mm) << i;
            EXPECT_EQ(saved[i].gps_altitude_m, served[i].gps_altitude_m) << i;
        }
    }
}

}  // namespace
}  // namespace zk
