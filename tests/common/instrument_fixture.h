// A fixture for driving an instrument family's workers end to end against an
// emulator on a pseudo-terminal, and for running the built program headless
// against one. Also the independent decoding of a flight's B records.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/app/app.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/jobs/dispatch.h"
#include "core/ui/scripted_ui.h"
#include "sim/emulator.h"
#include "tests/common/test_support.h"

namespace zk::test {

// The positions a flight's B records stand for (pressure and GNSS altitude as in
// the file), decoded here on their own.
inline std::vector<TrackPoint> igc_positions(const std::string& igc) {
    // Walks the text line by line: an HFDTE header sets the date that later B records add their
    // time of day to, and each B record read in full becomes one point. Points keep file order,
    // and a file with no B records gives an empty vector.
    std::vector<TrackPoint> points;
    std::istringstream lines(igc);
    std::string line;
    // Stays 0 until an HFDTE line is seen, so B records before any date header carry only their
    // time of day plus the day offset.
    uint32_t date = 0;
    uint32_t day_offset = 0;
    int previous = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("HFDTE", 0) == 0) {
            // Both header forms are read: after "HFDTEDATE:" the digits start at offset 10, after
            // a bare "HFDTE" at offset 5. For example "HFDTE010524" gives day 01, month 05 and
            // year 2000 + 24 = 2024.
            const std::size_t at = line.rfind("HFDTEDATE:", 0) == 0 ? 10 : 5;
            SystemTime d{};
            d.day = static_cast<uint16_t>(std::stoi(line.substr(at, 2)));
            d.month = static_cast<uint16_t>(std::stoi(line.substr(at + 2, 2)));
            d.year = static_cast<uint16_t>(2000 + std::stoi(line.substr(at + 4, 2)));
            date = timestamp_from_date(d);
            continue;
        }
        if (line.empty() || line[0] != 'B') continue;
        int h, mi, s, lat_d, lat_m, lat_t, lon_d, lon_m, lon_t, pressure, gnss;
        char ns, ew, valid;
        // All 14 fields must convert: latitude is 2 degree, 2 minute and 3 thousandths-of-a-minute
        // digits, longitude the same with 3 degree digits. A shorter or malformed B line is
        // skipped and adds no point.
        if (std::sscanf(line.c_str(), "B%2d%2d%2d%2d%2d%3d%c%3d%2d%3d%c%c%5d%5d", &h, &mi, &s, &lat_d, &lat_m, &lat_t,
                        &ns, &lon_d, &lon_m, &lon_t, &ew, &valid, &pressure, &gnss) != 14) {
            continue;
        }
        const int t = h * 3600 + mi * 60 + s;
        // A step back of an hour or more is taken as passing midnight. For example 23:53:20 (86000
        // s) followed by 00:01:40 (100 s): 86000 >= 3700, so 86400 is added to every later point.
        if (!points.empty() && previous >= t + 3600) day_offset += 86400;
        previous = t;
        TrackPoint p;
        // Only the first decoded point opens a segment, so the whole flight comes back as one
        // segment.
        p.flags = points.empty() ? kSegmentStart : 0;
        p.time = date + day_offset + static_cast<uint32_t>(t);
        // Minutes and thousandths fold into degrees before the conversion, e.g. 46°12.345' is 46 +
        // 12/60 + 345/60000 = 46.20575 degrees.
        const double lat = (lat_d + lat_m / 60.0 + lat_t / 60000.0) * kDegreesToRadians;
        const double lon = (lon_d + lon_m / 60.0 + lon_t / 60000.0) * kDegreesToRadians;
        p.latitude = radians_to_semicircles(ns == 'S' ? -lat : lat);
        p.longitude = radians_to_semicircles(ew == 'W' ? -lon : lon);
        // The GNSS field is stored at ten times its file value, while the pressure field is kept
        // as read.
        p.gps_altitude = gnss * 10;
        p.pressure_altitude = pressure;
        points.push_back(p);
    }
    return points;
}

// Each test gets its own temporary folder, scripted UI and App, and at most one emulator at a
// time. Jobs reach the emulator through the PortName setting that start writes.
class InstrumentTest : public ::testing::Test {
protected:
    // Jobs dispatched by run look up their workers in this table, so it must be set before any run
    // call.
    void SetUp() override { app.jobs.table = &standard_dispatch_table(); }
    // Releases the emulator explicitly before the fixture's members are destroyed, so the line it
    // serves goes away while the App still exists.
    void TearDown() override { emulator.reset(); }

    template <typename T>
    T* start(std::unique_ptr<T> made, int baud = 0) {
        T* raw = made.get();
        sim::EmulatorOptions options;
        options.baud = baud;
        // The link is created as "line" inside the test folder, so a later start replaces both the
        // emulator and its link.
        emulator = std::make_unique<sim::Emulator>(std::move(made), folder.file("line"), options);
        EXPECT_EQ(emulator->start(), 0) << emulator->error();
        app.settings.set_text("PortName", emulator->link_path());
        return raw;
    }

    // Runs one job to its end and returns the worker's result.
    int run(int access, int protocol, void (*complete)(DeviceJob&), JobData data = {}, int parameter = 0) {
        // Left at -99 if the completion callback never runs, which tells a job that never finished
        // apart from any worker result.
        int result = -99;
        app.jobs.transfer_busy = 1;
        // The job's item count is the number of waypoints handed in, or -1 when there are none.
        const int count = static_cast<int>(data.waypoints.size());
        const int dispatched = dispatch_job(
            app, access, protocol, parameter,
            [&result, complete](DeviceJob& job) {
                result = job.result;
                complete(job);
            },
            std::move(data), count > 0 ? count : -1);
        EXPECT_EQ(dispatched, 0);
        EXPECT_TRUE(wait_for_job_end(app, 300000));
        // Runs whatever the job posted to the UI, so the boxes it raised are in ui.boxes before
        // the result is returned.
        ui.run_posted();
        return result;
    }

    std::string last_error() {
        // The boxes are read under the UI's mutex. They are scanned newest first, so only the most
        // recent error counts.
        std::lock_guard lock(ui.mutex());
        for (auto it = ui.boxes.rbegin(); it != ui.boxes.rend(); ++it) {
            if (it->kind == BoxKind::Error) return it->text + " | " + it->caption;
        }
        // An empty string means no error box was shown.
        return "";
    }

    // Queues one answer for a track list dialog: it presses OK with the given rows selected.
    void answer_dialog(std::vector<int> rows) {
        TrackListAnswer answer;
        answer.button = TrackListButton::Ok;
        answer.selected_rows = std::move(rows);
        ui.track_list_answers.push_back(answer);
    }

    // Declared first so it is destroyed last, after the emulator whose link it holds.
    TempFolder folder;
    ScriptedUi ui;
    // Built from ui, which the declaration order constructs first.
    App app{ui};
    std::unique_ptr<sim::Emulator> emulator;
};

// The built program, headless, against a running emulator.
struct ProgramRun {
    // Stays -1 when the program did not exit normally.
    int exit_code = -1;
    std::string log;
};

inline bool program_built() {
    return std::filesystem::exists(std::filesystem::path(ZK_BINARY_DIR) / "shell" / "zentrak");
}

// Runs zentrak with the arguments (already quoted as needed) plus /EXIT /WIN=0.
inline ProgramRun run_program(const TempFolder& folder, const std::string& arguments) {
    // Arguments are pasted into the shell command unquoted, so paths with spaces must be quoted by
    // the caller.
    const std::string program = (std::filesystem::path(ZK_BINARY_DIR) / "shell" / "zentrak").string();
    const std::string log = folder.file("run.log");
    // The config home points into the test folder so the program's settings stay there, and the
    // offscreen platform lets it run with no display. Standard output and error both go to
    // run.log.
    const std::string command = "XDG_CONFIG_HOME='" + folder.file("config") + "' QT_QPA_PLATFORM=offscreen '" +
                                program + "' " + arguments + " /EXIT /WIN=0 > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.log = read_file(log);
    return run;
}

}  // namespace zk::test
