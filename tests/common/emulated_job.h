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
    EmulatedJob() { app.jobs.table = &standard_dispatch_table(); }
    ~EmulatedJob() { emulator.reset(); }

    template <typename InstrumentT>
    InstrumentT* start(std::unique_ptr<InstrumentT> instrument, int baud = 0) {
        InstrumentT* raw = instrument.get();
        sim::EmulatorOptions options;
        options.baud = baud;
        emulator = std::make_unique<sim::Emulator>(std::move(instrument), folder.file("gps"), options);
        EXPECT_EQ(emulator->start(), 0) << emulator->error();
        app.settings.set_text("PortName", emulator->link_path());
        return raw;
    }

    // Runs one job to its end; the worker's result.
    int run(int access, int protocol, int parameter, void (*complete)(DeviceJob&), JobData data = {}) {
        int result = -99;
        app.jobs.transfer_busy = 1;
        const int dispatched = dispatch_job(
            app, access, protocol, parameter,
            [&result, complete](DeviceJob& job) {
                result = job.result;
                if (complete != nullptr) complete(job);
            },
            std::move(data));
        EXPECT_EQ(dispatched, 0);
        EXPECT_TRUE(wait_for_job_end(app, 300000));
        ui.run_posted();
        return result;
    }

    std::string last_error() {
        std::lock_guard lock(ui.mutex());
        for (auto it = ui.boxes.rbegin(); it != ui.boxes.rend(); ++it) {
            if (it->kind == BoxKind::Error) return it->caption + ": " + it->text;
        }
        return "";
    }

    TempFolder folder;
    ScriptedUi ui;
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
        EXPECT_EQ(got[i].time, static_cast<uint32_t>(served[i].unix_time - kUnixToTimeBase));
        EXPECT_NEAR(semicircles_to_degrees(got[i].latitude) * 60000.0, served[i].latitude_mm, position_mm);
        EXPECT_NEAR(semicircles_to_degrees(got[i].longitude) * 60000.0, served[i].longitude_mm, position_mm);
        EXPECT_NEAR(got[i].gps_altitude, served[i].gps_altitude_m * 10, altitude_dm);
        EXPECT_EQ(got[i].flags & kSegmentStart, i == 0 ? kSegmentStart : 0);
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zk::test
