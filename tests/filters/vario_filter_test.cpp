/*
 * Tests vario_filter on tables of time and altitude fixes, then the text helpers that set the
 * vario limit and the track gap time. Each vario case expects the number removed and the survivors
 * in their original order. The settings test runs an App on a ScriptedUi, whose recorded message
 * boxes show when bad input was reported.
 */
#include "analysis/filters/vario_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace zk {
namespace {

struct Fix {
    uint32_t time;
    int32_t altitude_dm;
};

// The limit is in whole metres per second against altitudes in decimetres: 50 dm over 1 s is 5
// m/s, which equals a limit of 5 and is removed, while 49 dm stays.
struct VarioCase {
    const char* name;
    uint32_t limit;
    std::vector<Fix> fixes;
    std::vector<int> kept;
};

TEST(VarioFilter, KeepsOnlyPlausibleClimbs) {
    // Each fix is compared with the last kept one. In the reference case, 1000 dm in 1 s goes, 10
    // dm over the 2 s from fix 0 stays, and the last 990 dm in 1 s goes. A zero interval is
    // dropped and a step back in time is kept.
    const std::vector<VarioCase> cases = {
        {"limit 0 disables", 0, {{0, 0}, {1, 10000}}, {0, 1}},
        {"single position", 5, {{0, 0}}, {0}},
        {"exactly the limit is removed", 5, {{0, 0}, {1, 50}}, {0}},
        {"just below the limit stays", 5, {{0, 0}, {1, 49}}, {0, 1}},
        {"sink counts like climb", 5, {{0, 1000}, {2, 900}}, {0}},
        {"slow over a long interval", 5, {{0, 0}, {10, 499}}, {0, 1}},
        {"equal timestamp is dropped", 5, {{0, 0}, {0, 0}, {1, 0}}, {0, 2}},
        {"reference stays on the last kept", 5, {{0, 0}, {1, 1000}, {2, 10}, {3, 1000}}, {0, 2}},
        {"earlier time is a long interval", 5, {{100, 0}, {50, 5000}, {60, 5000}}, {0, 1, 2}},
        {"limit in whole metres per second", 1, {{0, 0}, {1, 9}, {2, 10}}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TrackPoint> points;
        for (const Fix& f : c.fixes) {
            TrackPoint p;
            p.time = f.time;
            p.gps_altitude = f.altitude_dm;
            // The index in latitude tells otherwise equal fixes apart.
            p.latitude = static_cast<int32_t>(points.size());
            points.push_back(p);
        }
        const auto original = points;
        const int removed = vario_filter(points, c.limit);
        // Unlike the other filters tested here, the return value is the count removed.
        EXPECT_EQ(removed, static_cast<int>(original.size() - c.kept.size()));
        ASSERT_EQ(points.size(), c.kept.size());
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(points[i], original[static_cast<std::size_t>(c.kept[i])]);
        }
    }
}

}  // namespace
}  // namespace zk

#include "analysis/filters/filter_settings.h"
#include "core/app/app.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

// A fresh App shows an empty vario limit and a 20-minute gap. Vario texts are trimmed and empty
// text stores 0. Decimals, negatives and overflow return -1, keep the last good value 12 and show
// one Bad input box.
TEST(FilterSettings, DialogTextsSetTheLimitAndTheGapTime) {
    ScriptedUi ui;
    App app(ui);
    EXPECT_EQ(vario_limit_text(app), "");
    EXPECT_EQ(track_gap_minutes_text(app), "20");
    const struct {
        const char* text;
        int result;
        int32_t limit;
    } vario[] = {{" 7 ", 0, 7}, {"", 0, 0}, {"12", 0, 12}, {"2.5", -1, 12}, {"-3", -1, 12}, {"9999999999", -1, 12}};
    for (const auto& c : vario) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so each failing case must show exactly one box.
        ui.boxes.clear();
        EXPECT_EQ(set_vario_limit_text(app, c.text), c.result);
        EXPECT_EQ(app.settings.number("VarioFilter"), c.limit);
        if (c.result < 0) {
            ASSERT_EQ(ui.boxes.size(), 1U);
            EXPECT_EQ(ui.boxes[0].text, "Bad input");
            EXPECT_EQ(ui.boxes[0].caption, "Set vario filter");
        }
    }
    EXPECT_TRUE(vario_filter_on(app));
    EXPECT_EQ(vario_limit_text(app), "12");

    ui.boxes.clear();
    EXPECT_EQ(set_track_gap_minutes_text(app, "25"), 0);
    // 25 minutes are stored as 1500, that is, in seconds.
    EXPECT_EQ(app.settings.number("TrackGapTime"), 1500);
    EXPECT_EQ(set_track_gap_minutes_text(app, ""), -1);
    EXPECT_EQ(set_track_gap_minutes_text(app, "1h"), -1);
    EXPECT_EQ(app.settings.number("TrackGapTime"), 1500);
    // Bad gap texts return -1 and keep 1500 without any message box.
    EXPECT_TRUE(ui.boxes.empty());

    // Speed analysis starts on, and one toggle turns it off.
    EXPECT_TRUE(speed_analysis_on(app));
    toggle_speed_analysis(app);
    EXPECT_FALSE(speed_analysis_on(app));
}

}  // namespace
}  // namespace zk
