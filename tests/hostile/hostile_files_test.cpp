// Files a careless or hostile user hands the built program: positions off the
// globe, garbage, empty and cut files, folders, FIFOs, devices and files far
// too large. Every case ends with a message and exit code 2, never with a hang,
// an escaped exception or a damaged existing file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/track_point.h"
#include "formats/tracks/track_writers.h"
#include "tests/batch/program_runner.h"
#include "tests/batch/temp_folder.h"

namespace zk {
namespace {

using testing::kProgram;
using testing::ProgramRun;
using testing::read_file;
using testing::run_program;
using testing::TempFolder;
using testing::write_file;

// Appends w with the most significant byte first: 0x01000000 becomes the bytes 01 00 00 00.
void put_word(std::string& out, uint32_t w) {
    out.push_back(static_cast<char>(w >> 24));
    out.push_back(static_cast<char>(w >> 16));
    out.push_back(static_cast<char>(w >> 8));
    out.push_back(static_cast<char>(w));
}

struct UtmFix {
    uint32_t easting;
    uint32_t northing;
};

// A .dat logbook with a correct sum check: header, positions (time, easting,
// northing, altitude), the word that makes the sum 0.
std::string dat_file(uint8_t zone, char band, const std::vector<UtmFix>& fixes) {
    std::string out;
    put_word(out, 0);
    put_word(out, 0x01000000);  // byte 4 set: positions carry altitudes
    put_word(out, static_cast<uint32_t>(fixes.size()));
    // Sets the top bit, puts the zone in bits 8 to 15 and the band letter in the low byte. zone is
    // a uint8_t, so 255 still fits its byte.
    put_word(out, 0x80000000U | (static_cast<uint32_t>(zone) << 8) | static_cast<uint8_t>(band));
    uint32_t time = 1000000000;
    for (const UtmFix& f : fixes) {
        put_word(out, time);
        put_word(out, f.easting);
        put_word(out, f.northing);
        put_word(out, 1500);
        time += 10;
    }
    // Adds up every four-byte word as a big-endian number, wrapping modulo 2^32. Appending 0 minus
    // that sum makes the whole file add to 0; for example, a sum of 5 is followed by 0xFFFFFFFB.
    uint32_t sum = 0;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        sum += (static_cast<uint32_t>(static_cast<uint8_t>(out[i])) << 24) |
               (static_cast<uint32_t>(static_cast<uint8_t>(out[i + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(out[i + 2])) << 8) | static_cast<uint8_t>(out[i + 3]);
    }
    put_word(out, 0U - sum);
    return out;
}

// Each fix steps 100 east from easting 500000, at a fixed northing of 5200000.
std::vector<UtmFix> alpine_fixes(std::size_t count) {
    std::vector<UtmFix> fixes;
    for (std::size_t i = 0; i < count; ++i) fixes.push_back({500000 + 100 * static_cast<uint32_t>(i), 5200000});
    return fixes;
}

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kProgram)) {
            GTEST_SKIP() << kProgram << " is not built (shell disabled)";
        }
    }
    // Every run uses this test's own config folder.
    ProgramRun run(const std::vector<std::string>& args) { return run_program(args, config.path(), 120); }

    TempFolder config;
    TempFolder files;
};

TEST_F(HostileFiles, DatPositionsOffTheGlobeAreRefusedAndTheLogbookStays) {
    const std::string base = files.path("flight");
    // A correct file is converted first; its KML is the reference that every refused case below
    // must leave untouched.
    write_file(base + ".dat", dat_file(32, 'T', alpine_fixes(6)));
    ProgramRun r = run({"/DAT2KML=" + base});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string good_logbook = read_file(base + ".kml");
    ASSERT_NE(good_logbook.find("<coordinates>"), std::string::npos);

    struct Case {
        const char* what;
        std::string dat;
        const char* said;
    };
    // Each variant spoils one fix, and the expected message counts positions from 1: index 3 is
    // position 4, index 5 is position 6, index 0 is position 1 and index 1 is position 2.
    std::vector<UtmFix> far_east = alpine_fixes(6);
    far_east[3].easting = 2000000;
    std::vector<UtmFix> far_north = alpine_fixes(6);
    far_north[5].northing = 12000000;
    std::vector<UtmFix> south_pole = alpine_fixes(6);
    south_pole[0].northing = 500000;
    std::vector<UtmFix> north_pole = alpine_fixes(6);
    north_pole[1].northing = 9999999;
    const std::vector<Case> cases{
        {"zone 0", dat_file(0, 'T', alpine_fixes(6)), "Bad UTM zone 0"},
        {"zone 61", dat_file(61, 'T', alpine_fixes(6)), "Bad UTM zone 61"},
        {"zone 255", dat_file(255, 'T', alpine_fixes(6)), "Bad UTM zone 255"},
        {"easting", dat_file(32, 'T', far_east), "Bad UTM position 4"},
        {"northing", dat_file(32, 'T', far_north), "Bad UTM position 6"},
        {"south of 80 S", dat_file(1, 'C', south_pole), "Bad UTM position 1"},
        {"north of 84 N", dat_file(1, 'X', north_pole), "Bad UTM position 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(base + ".dat", c.dat);
        // /OVERWRITE is given, so the old KML could be replaced and the refusal has to come from
        // the bad data.
        r = run({"/DAT2KML=" + base, "/OVERWRITE"});
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(read_file(base + ".kml"), good_logbook);
    }
}

TEST_F(HostileFiles, MapSourceLatitudeBeyondTheQuarterCircleIsRefused) {
    std::vector<TrackPoint> points(6);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i].time = 1000000000 + 10 * static_cast<uint32_t>(i);
        points[i].latitude = 0x12345678;
        points[i].longitude = 0x04000000;
        points[i].gps_altitude = 12345;
    }
    std::string mps = format_mps_file(points, {});
    const std::string latitude("\x78\x56\x34\x12", 4);
    // Each search starts one byte past the previous hit, so this finds the third copy of the
    // latitude, the one the later message calls position 3.
    const std::size_t third = mps.find(latitude, mps.find(latitude, mps.find(latitude) + 1) + 1);
    ASSERT_NE(third, std::string::npos);
    const std::string path = files.path("flight.mps");
    write_file(path, mps);
    ProgramRun r = run({"/WIN=0", "/LOGFILE=" + path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Found by the fuzzer: an altitude of 3e8 m overflowed the decimetres.
    {
        std::string wild = mps;
        // The test relies on gps_altitude 12345 being written as the double 1234.5 in host byte
        // order. Only its first copy is replaced by 3e8, and the run must still exit 0.
        const double metres = 1234.5, huge = 3e8;
        const std::string altitude(reinterpret_cast<const char*>(&metres), sizeof metres);
        const std::size_t at = wild.find(altitude);
        ASSERT_NE(at, std::string::npos);
        wild.replace(at, sizeof huge, std::string(reinterpret_cast<const char*>(&huge), sizeof huge));
        write_file(path, wild);
        r = run({"/WIN=0", "/LOGFILE=" + path});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // Restores the clean file, so the latitude case below changes nothing else.
        write_file(path, mps);
    }
    mps.replace(third, 4, std::string("\x00\x00\x00\x50", 4));  // 2^30 + 2^28: 135 degrees
    write_file(path, mps);
    r = run({"/WIN=0", "/LOGFILE=" + path});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("Bad latitude in track position 3"), std::string::npos) << r.err;
}

TEST_F(HostileFiles, LogFileThatGivesNoPositionsExitsWithTwo) {
    // The file must be well over 300 bytes long, so that its first 300 bytes really are a cut
    // file.
    const std::string igc = read_file(std::string(ZK_SHARED_DIR) + "/flights/d3p.igc");
    ASSERT_GT(igc.size(), 1000U);
    // Every extension meets all three contents and also a folder of that name. Each run must exit
    // 2, and the folder must report Is a directory.
    const std::vector<std::string> extensions{".igc", ".kml", ".gpx", ".csv", ".plt", ".mps", ".dat", ".log"};
    const std::vector<std::pair<const char*, std::string>> contents{
        {"empty", ""},
        {"garbage", std::string("\x01\xff garbage \x00\x7f\n<<<>>>,,,\r\n", 26)},
        {"cut", igc.substr(0, 300)},
    };
    for (const std::string& extension : extensions) {
        for (const auto& [what, content] : contents) {
            SCOPED_TRACE(extension + " " + what);
            const std::string path = files.path(std::string(what) + extension);
            write_file(path, content);
            const ProgramRun r = run({"/WIN=0", "/LOGFILE=" + path});
            EXPECT_EQ(r.exit_code, 2) << r.err;
        }
        // Declared after the inner loop, so this trace covers only the folder run of the current
        // extension.
        SCOPED_TRACE(extension + " folder");
        const std::string folder = files.path("folder" + extension);
        std::filesystem::create_directory(folder);
        const ProgramRun r = run({"/WIN=0", "/LOGFILE=" + folder});
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("Is a directory"), std::string::npos) << r.err;
    }
}

TEST_F(HostileFiles, SpecialAndHugeFilesAreRefusedByEveryEntryPoint) {
    const std::string fifo = files.path("pipe.igc");
    // A FIFO blocks a reader until a writer opens it, so the program has to refuse it without
    // reading it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero_link = files.path("zero.igc");
    // Both symlinks point at /dev/zero, which never ends. The expected refusal shows that the
    // check looks at the file the link names.
    std::filesystem::create_symlink("/dev/zero", zero_link);
    const std::string zero_kml = files.path("zero.kml");
    std::filesystem::create_symlink("/dev/zero", zero_kml);
    const std::string folder = files.path("folder.igc");
    std::filesystem::create_directory(folder);
    // Sparse: no disk space is used and nothing is read.
    const std::string huge = files.path("huge.igc");
    {
        const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // The size is 600 MiB, computed in off_t; the size alone must lead to File too large.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(600) * 1024 * 1024), 0);
        ::close(fd);
    }
    // /IGC2KML and /DAT2KML take this base name. pipe.igc and pipe.dat are both FIFOs, so each
    // command meets one.
    const std::string base_of_fifo = files.path("pipe");
    const std::string dat_fifo = files.path("pipe.dat");
    ASSERT_EQ(::mkfifo(dat_fifo.c_str(), 0600), 0);

    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    const char* const kSpecial = "Not a regular file";
    const std::vector<Case> cases{
        {{"--stats", folder}, "Is a directory"},
        {{"--stats", "/dev/zero"}, kSpecial},
        {{"--stats", fifo}, kSpecial},
        {{"--stats", zero_link}, kSpecial},
        {{"--stats", huge}, "File too large"},
        {{"/WIN=0", "/LOGFILE=" + fifo}, kSpecial},
        {{"/WIN=0", "/LOGFILE=" + zero_link}, kSpecial},
        {{"/WIN=0", "/LOGFILE=" + huge}, "File too large"},
        {{"/WIN=0", "/CHKKML=" + zero_kml}, kSpecial},
        {{"/WIN=0", "/CHKKML=" + folder}, "Is a directory"},
        {{"/IGC2KML=" + base_of_fifo}, kSpecial},
        {{"/DAT2KML=" + base_of_fifo}, kSpecial},
    };
    for (const Case& c : cases) {
        // Names the case by its first and last arguments.
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace zk
