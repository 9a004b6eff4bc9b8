// The competition times dialog logic and the interactive cycle after a download.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/competition/competition_cycle.h"
#include "app/jobs/dispatch_table.h"
#include "competition/competition_times.h"
#include "competition/upload_pilot.h"
#include "core/app/app.h"
#include "core/geodesy/time_base.h"
#include "core/jobs/device_job.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

TEST(CompetitionTimes, FieldsAndChecks) {
    uint32_t t = 1;
    // An empty field is accepted and clears the time to 0.
    EXPECT_EQ(parse_competition_time("", t), 0);
    EXPECT_EQ(t, 0U);
    // The field uses two spaces between date and time, and formatting gives the same text back.
    ASSERT_EQ(parse_competition_time("2007-08-10  10:00:00", t), 0);
    EXPECT_EQ(t, 555674400U);
    EXPECT_EQ(competition_time_field(t), "2007-08-10  10:00:00");
    // Refused: an impossible day, a missing time, hour 24, plain junk and trailing text.
    for (const char* bad : {"2007-02-30 10:00:00", "2007-08-10", "2007-08-10 24:00:00", "x", "2007-08-10 10:00:00z"}) {
        EXPECT_EQ(parse_competition_time(bad, t), -1) << bad;
    }

    ScriptedUi ui;
    App app(ui);
    // Each pair is start then stop. A stop equal to the start is refused as well as an earlier
    // one.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"2024-05-01 10:00:00", "2024-05-01 09:00:00"}, "Stop time before start time"},
        {{"2024-05-01 10:00:00", "2024-05-01 10:00:00"}, "Stop time before start time"},
        {{"soon", ""}, "Bad start time"},
        {{"", "later"}, "Bad stop time"},
    };
    for (const auto& [fields, message] : cases) {
        EXPECT_EQ(set_competition_times(app, fields.first, fields.second), -1);
        EXPECT_EQ(ui.last_box_text(), message);
    }
    // Failed calls leave the stored start where it was.
    EXPECT_EQ(app.settings.number("CompTimeStart"), 555674400);  // unchanged
    // An empty start field is allowed and reads back as "No start time".
    ASSERT_EQ(set_competition_times(app, "", "2024-05-01 18:00:00"), 0);
    EXPECT_EQ(competition_start_line(app), "No start time");
    EXPECT_EQ(competition_stop_line(app), "2024-05-01  18:00:00");
}

TEST(CompetitionCycle, SavesAndOffersTheIdsTheInstrumentLacked) {
    ScriptedUi ui;
    App app(ui);
    app.jobs.table = &standard_dispatch_table();
    char templ[] = "/tmp/zk-comp-cycle-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const fs::path dir = templ;
    app.settings.set_text("CompDir", dir.string());
    app.settings.set_number("CompMode", 1);
    app.settings.set_number("LogFilter", 0);
    app.pilots.entries = {{"Ann", 4711, 12, {}}, {"Bob", 4712, 13, {}}};
    const uint32_t start = timestamp_from_date(SystemTime{2023, 6, 0, 3, 12, 0, 0, 0});
    // 200 points two seconds apart: latitude climbs 2000 semicircles a step, longitude swings by
    // up to 3000 around its base, and altitude rises 3 a step.
    for (int i = 0; i < 200; ++i) {
        TrackPoint p{};
        p.time = start + static_cast<uint32_t>(i) * 2;
        p.latitude = 550000000 + i * 2000;
        p.longitude = 100000000 + static_cast<int32_t>(std::lround(3000.0 * std::sin(i * 0.05)));
        p.gps_altitude = 10000 + i * 3;
        app.track.points.push_back(p);
    }
    app.track.protocol = kProtocolFlytec;
    app.track.instrument_name = "Compeo+";

    // No IDs from the instrument: the dialog's first entry is chosen but the
    // ID fields stay empty, so nothing is offered.
    EXPECT_EQ(run_competition_cycle(app), 0);
    // With no instrument IDs the dialog's first entry is taken, yet no pilot name is set.
    EXPECT_EQ(app.track.pilot_name, "");
    for (const ScriptedUi::Shown& shown : ui.boxes) EXPECT_NE(shown.caption, "No pilot ID");

    // IDs the instrument carried need no upload.
    app.track.comp_id = 13;
    EXPECT_EQ(run_competition_cycle(app), 0);
    EXPECT_EQ(app.track.pilot_name, "Bob");
    for (const ScriptedUi::Shown& shown : ui.boxes) EXPECT_NE(shown.caption, "No pilot ID");
    // The cycle must have saved at least one file into CompDir.
    EXPECT_GE(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);

    // With the IDs {13, 4712}, the flag true and 100, three waypoints come back, COMPID, CIVLID
    // and one named "-13", in that order.
    const std::vector<Waypoint> ids = pilot_id_waypoints(PilotIds{13, 4712}, true, 100);
    ASSERT_EQ(ids.size(), 3U);
    EXPECT_STREQ(ids[0].id, "COMPID");
    EXPECT_STREQ(ids[1].id, "CIVLID");
    EXPECT_STREQ(ids[2].id, "-13");
}

}  // namespace
}  // namespace zk
