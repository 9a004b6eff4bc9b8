// One device job against an emulated instrument on a pseudo-terminal, run the
// way the program runs it, and the built program in headless batch mode.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/app/app.h"
#include "core/geodesy/units.h"
#include "core/jobs/dispatch.h"
#include "core/ui/scripted_ui.h"
#include "sim/emulator.h"
#include "sim/served_flight.h"
#include "tests/common/test_support.h"

namespace zk::test {

// 1970-01-01 to the stored time base (1989-12-31).
inline constexpr int64_t kUnixToTimeBase = 631065600;

class EmulatedJob {
public:
    // dispatch_job looks up its handlers in the table installed here.
    EmulatedJob() { app.jobs.table = &standard_dispatch_table(); }
    // The emulator stops before app, ui and folder are destroyed.
    ~EmulatedJob() { emulator.reset(); }

    // This takes ownership of the instrument, serves it on a link inside the temporary folder and
    // points the PortName setting at that link. The returned pointer stays valid only while
    // emulator holds the instrument.
    template <typename InstrumentT>
    InstrumentT* start(std::unique_ptr<InstrumentT> instrument, int baud = 0) {
        InstrumentT* raw = instrument.get();
        sim::EmulatorOptions options;
        options.baud = baud;
        emulator = std::make_unique<sim::Emulator>(std::move(instrument), folder.file("gps"), options);
        // A failed start is reported with the emulator's reason, but the test goes on.
        EXPECT_EQ(emulator->start(), 0) << emulator->error();
        app.settings.set_text("PortName", emulator->link_path());
        return raw;
    }

    // Runs one job to its end; the worker's result.
    int run(int access, int protocol, int parameter, void (*complete)(DeviceJob&), JobData data = {}) {
        // A result of -99 remains if the completion has not run when the wait ends.
        int result = -99;
        // The busy flag is set before dispatching, as a transfer is started in the program.
        app.jobs.transfer_busy = 1;
        const int dispatched = dispatch_job(
            app, access, protocol, parameter,
            [&result, complete](DeviceJob& job) {
                // The worker's result is saved before any extra completion step runs.
                result = job.result;
                if (complete != nullptr) complete(job);
            },
            std::move(data));
        EXPECT_EQ(dispatched, 0);
        EXPECT_TRUE(wait_for_job_end(app, 300000));
        // Work the job posted to the interface runs here, after the worker has ended.
        ui.run_posted();
        return result;
    }

    // This returns the newest error box as "caption: text", or an empty string if there is none;
    // the scan holds the interface's lock.
    std::string last_error() {
        std::lock_guard lock(ui.mutex());
        for (auto it = ui.boxes.rbegin(); it != ui.boxes.rend(); ++it) {
            if (it->kind == BoxKind::Error) return it->caption + ": " + it->text;
        }
        return "";
    }

    TempFolder folder;
    ScriptedUi ui;
    // ui is declared before app because app is built from it.
    App app{ui};
    std::unique_ptr<sim::Emulator> emulator;
};

// The served fix a downloaded position must equal within the format's
// precision: position_mm thousandths of a minute, altitude_dm decimetres.
inline void expect_same_track(const std::vector<TrackPoint>& got, const std::vector<sim::ServedFix>& served,
                              double position_mm, int altitude_dm) {
    ASSERT_EQ(got.size(), served.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        // Stored times are Unix times shifted back by kUnixToTimeBase.
        EXPECT_EQ(got[i].time, static_cast<uint32_t>(served[i].unix_time - kUnixToTimeBase));
        // Degrees times 60000 gives thousandths of a minute, the unit the served points use.
        EXPECT_NEAR(semicircles_to_degrees(got[i].latitude) * 60000.0, served[i].latitude_mm, position_mm);
        EXPECT_NEAR(semicircles_to_degrees(got[i].longitude) * 60000.0, served[i].longitude_mm, position_mm);
        EXPECT_NEAR(got[i].gps_altitude, served[i].gps_altitude_m * 10, altitude_dm);
        // Only the first point starts a segment.
        EXPECT_EQ(got[i].flags & kSegmentStart, i == 0 ? kSegmentStart : 0);
        // HasFailure covers the whole test, so the comparison stops at the first failing point or
        // after any earlier failure.
        if (::testing::Test::HasFailure()) return;
    }
}

inline const std::filesystem::path& program_path() {
    static const std::filesystem::path path = std::filesystem::path(ZK_BINARY_DIR) / "shell" / "zentrak";
    return path;
}

// Runs the built program headless with the arguments; its exit code, the
// output in log.
inline int run_program(const std::string& arguments, const std::string& folder, std::string& log) {
    const std::string command = "XDG_CONFIG_HOME='" + folder + "/config' QT_QPA_PLATFORM=offscreen '" +
                                program_path().string() + "' " + arguments + " /EXIT /WIN=0 > '" + folder +
                                "/run.log' 2>&1";
    const int status = std::system(command.c_str());
    log = read_file(folder + "/run.log");
    // A shell ended by a signal reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zk::test

namespace zk::test {

// A point of gpsbabel's unicsv output.
struct BabelPoint {
    // Latitude and longitude are in degrees and altitude in metres, as read from the file.
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    int64_t unix_time = 0;
};

// Reads gpsbabel's unicsv output (with utc=0) by its header's column names.
inline std::vector<BabelPoint> read_unicsv(const std::string& text) {
    std::vector<BabelPoint> points;
    std::vector<std::string> columns;
    std::size_t from = 0;
    bool header = true;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        // A last line without a newline is still read, and a final newline ends the loop without
        // adding an empty row.
        from = end + 1;
        // A carriage return is stripped so CRLF lines compare the same as LF lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::size_t at = 0;
        for (;;) {
            const std::size_t comma = line.find(',', at);
            cells.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        if (header) {
            columns = cells;
            header = false;
            continue;
        }
        BabelPoint p;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        for (std::size_t i = 0; i < cells.size() && i < columns.size(); ++i) {
            if (columns[i] == "Latitude") p.latitude = std::atof(cells[i].c_str());
            if (columns[i] == "Longitude") p.longitude = std::atof(cells[i].c_str());
            if (columns[i] == "Altitude") p.altitude = std::atof(cells[i].c_str());
            // The date is read as year/month/day and the time as hour:minute:second.
            if (columns[i] == "Date") std::sscanf(cells[i].c_str(), "%d/%d/%d", &y, &mo, &d);
            if (columns[i] == "Time") std::sscanf(cells[i].c_str(), "%d:%d:%d", &h, &mi, &s);
        }
        // Days from civil (1970 base).
        const int yy = y - (mo <= 2 ? 1 : 0);
        const int era = (yy >= 0 ? yy : yy - 399) / 400;
        const int yoe = yy - era * 400;
        const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        // 719468 is the day count from 0000-03-01 to 1970-01-01, which moves the result onto the
        // Unix epoch.
        const int64_t days = static_cast<int64_t>(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
        p.unix_time = days * 86400 + h * 3600 + mi * 60 + s;
        points.push_back(p);
    }
    return points;
}

// gpsbabel's points against the served fixes (valid ones only when asked).
inline void expect_babel_points(const std::vector<BabelPoint>& got, const std::vector<sim::ServedFix>& served,
                                bool valid_only) {
    std::vector<sim::ServedFix> want;
    for (const sim::ServedFix& f : served) {
        if (!valid_only || f.valid) want.push_back(f);
    }
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].latitude, want[i].latitude_degrees(), 1e-6);
        EXPECT_NEAR(got[i].longitude, want[i].longitude_degrees(), 1e-6);
        EXPECT_NEAR(got[i].altitude, want[i].gps_altitude_m, 0.01);
        EXPECT_EQ(got[i].unix_time, want[i].unix_time);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace zk::test
