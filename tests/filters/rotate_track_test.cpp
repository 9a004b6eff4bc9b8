/*
 * Tests the rotation that moves a start position to latitude and longitude 0 and turns the
 * direction towards an end position onto the equator, heading east. rotation_constants and
 * rotate_position are checked geometrically; rotate_points is checked against an independent
 * inverse built from the same constants. The rotate_track command is driven through ScriptedUi's
 * queued dialog and box answers, and the test then inspects the track and flags it leaves behind.
 */
#include "analysis/filters/rotate_track.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "core/geodesy/distance.h"
#include "core/app/app.h"
#include "core/ui/scripted_ui.h"
#include "tests/filters/track_builder.h"

namespace zk {
namespace {

// Degrees to radians, pi / 180.
constexpr double kDeg = 0.01745329251994;

using Vec = std::array<double, 3>;

// Unit vector for a position given in radians: x points to 0/0 and z to the north pole.
Vec cartesian(const GeoPosition& p) {
    return {std::cos(p.latitude) * std::cos(p.longitude), std::cos(p.latitude) * std::sin(p.longitude),
            std::sin(p.latitude)};
}

// Undoes the rotation by the transposed matrix: the frame at the start (towards
// it, east, north), then the turn that put the end direction east.
GeoPosition unrotate(const RotationConstants& k, const GeoPosition& rotated) {
    // r[0] stays the component along the start, while r[1] and r[2] are turned back through the
    // (c, s) turn into east and north components at the start.
    const Vec r = cartesian(rotated);
    const double north = k.s * r[2] + k.c * r[1];
    const double east = -k.c * r[2] + k.s * r[1];
    const double lat = k.start.latitude;
    const double lon = k.start.longitude;
    // An orthonormal frame at the start: x_axis points at the start, and e_axis and n_axis are the
    // unit east and north tangents there.
    const Vec x_axis = cartesian(k.start);
    const Vec e_axis = {-std::sin(lon), std::cos(lon), 0.0};
    const Vec n_axis = {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
    Vec p{};
    for (int i = 0; i < 3; ++i) {
        p[i] = r[0] * x_axis[i] + east * e_axis[i] + north * n_axis[i];
    }
    // atan2 keeps the longitude in (-pi, pi], so points behind the start come back with the right
    // sign.
    return {std::asin(p[2]), std::atan2(p[1], p[0])};
}

double metres(const GeoPosition& a, const GeoPosition& b) {
    // d starts at -1 so that a failing distance call can never pass as a zero distance; the EXPECT
    // also records that failure.
    double d = -1.0;
    EXPECT_EQ(geo_distance(a, b, d), 0);
    return d;
}

TEST(RotateTrack, StartGoesToTheOriginAndEndEastOnTheEquator) {
    const struct {
        GeoPosition start, end;
    } cases[] = {
        {{46.5 * kDeg, 7.9 * kDeg}, {46.6 * kDeg, 8.1 * kDeg}},
        {{-33.9 * kDeg, 151.2 * kDeg}, {-34.0 * kDeg, 151.1 * kDeg}},
        {{10.0 * kDeg, -179.9 * kDeg}, {10.0 * kDeg, 179.9 * kDeg}},  // across the date line
        {{60.0 * kDeg, 20.0 * kDeg}, {61.0 * kDeg, 20.0 * kDeg}},     // due north
    };
    for (const auto& c : cases) {
        const RotationConstants k = rotation_constants(c.start, c.end);
        const GeoPosition s = rotate_position(k, c.start);
        const GeoPosition e = rotate_position(k, c.end);
        EXPECT_NEAR(s.latitude, 0.0, 1e-12);
        EXPECT_NEAR(s.longitude, 0.0, 1e-12);
        EXPECT_NEAR(e.latitude, 0.0, 1e-12);
        EXPECT_GT(e.longitude, 0.0);
    }
}

TEST(RotateTrack, RotatingAndTurningBackRestoresEveryPositionWithinOneCentimetre) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lat(-80.0, 80.0);
    std::uniform_real_distribution<double> lon(-180.0, 180.0);
    std::uniform_real_distribution<double> nearby(-2.0, 2.0);
    for (int round = 0; round < 20; ++round) {
        const GeoPosition start{lat(rng) * kDeg, lon(rng) * kDeg};
        const GeoPosition end{start.latitude + nearby(rng) * kDeg, start.longitude + nearby(rng) * kDeg};
        const RotationConstants k = rotation_constants(start, end);
        std::vector<TrackPoint> track;
        for (int i = 0; i < 200; ++i) {
            // Around the start, and a few far away (other hemisphere, behind it).
            const double spread = i < 190 ? 3.0 : 170.0;
            std::uniform_real_distribution<double> off(-spread, spread);
            const double plat = std::clamp(start.latitude / kDeg + off(rng) / 2, -89.0, 89.0);
            track.push_back(test::at(static_cast<uint32_t>(i), plat, std::remainder(start.longitude / kDeg + off(rng), 360.0)));
        }
        auto rotated = track;
        rotate_points(rotated, k);
        for (std::size_t i = 0; i < track.size(); ++i) {
            const GeoPosition original = semicircles_to_radians(track[i].latitude, track[i].longitude);
            const GeoPosition back =
                unrotate(k, semicircles_to_radians(rotated[i].latitude, rotated[i].longitude));
            // The 1 cm bound must absorb the rounding of rotated positions back to whole
            // semicircles as well as the arithmetic.
            ASSERT_LT(metres(original, back), 0.01) << "round " << round << ", position " << i;
        }
    }
}

class RotateCommand : public ::testing::Test {
protected:
    RotateCommand() {
        // The Flytec source, description and trusted flag are set here so the test can show that
        // rotation resets them; the first 10 rows are selected.
        app_.track.points = test::straight_track(50, 10.0);
        app_.track.source_kind = SourceKind::Flytec;
        app_.track.instrument_description = "COMPEO+ SN01234 SW2.30";
        app_.track.trusted_download = 1;
        app_.selected_rows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    }

    // The start is 47 N 8 E and the end is 0.01 degree further north on the same meridian, so the
    // vector points due north.
    static RotateTrackFields good_fields() { return {"N 47 00 00", "E 8", "N 47.01", "E 008 00 00"}; }

    ScriptedUi ui_;
    App app_{ui_};
};

TEST_F(RotateCommand, ReplacesTheTrackWithTheRotatedSelection) {
    ui_.rotate_track_answers.push_back(good_fields());
    rotate_track(app_);
    EXPECT_TRUE(ui_.boxes.empty());
    ASSERT_EQ(app_.track.count(), 10);
    // The first position is the start: it lands on 0/0; the track runs north, so east now.
    EXPECT_NEAR(app_.track.points[0].latitude, 0, 1);
    EXPECT_NEAR(app_.track.points[0].longitude, 0, 1);
    EXPECT_NEAR(app_.track.points[9].latitude, 0, 1);
    // The track ran north along the vector, so after rotation it runs east and its longitude grows
    // along the points.
    EXPECT_GT(app_.track.points[9].longitude, app_.track.points[1].longitude);
    // The rotated track is marked as a file track with no instrument description and not a trusted
    // download, and only the track log view is refreshed.
    EXPECT_EQ(app_.track.source_kind, SourceKind::File);
    EXPECT_EQ(app_.track.instrument_description, "");
    EXPECT_EQ(app_.track.trusted_download, 0);
    EXPECT_EQ(ui_.refreshed_views, std::vector<int>{kViewTrackLog});

    // The next use offers the same vector again.
    app_.selected_rows = {0, 1};
    // No answer is queued for this second call, but the request is still recorded. It shows the
    // last vector entered, with 47.01 degrees formatted as 47 degrees 00 minutes 36 seconds (0.01
    // x 60 = 0.6 minute = 36 s); the first request showed 0/0.
    rotate_track(app_);
    ASSERT_EQ(ui_.rotate_track_requests.size(), 2U);
    EXPECT_EQ(ui_.rotate_track_requests[0].start_latitude, "N 00  00  00.00");
    EXPECT_EQ(ui_.rotate_track_requests[1].start_latitude, "N 47  00  00.00");
    EXPECT_EQ(ui_.rotate_track_requests[1].start_longitude, "E 008  00  00.00");
    EXPECT_EQ(ui_.rotate_track_requests[1].end_latitude, "N 47  00  36.00");
}

TEST_F(RotateCommand, OnePositionAfterYes) {
    app_.selected_rows = {4};
    ui_.box_answers.push_back(kBoxYes);
    // One selected row needs a Yes to the one-position question, which is the single box recorded.
    ui_.rotate_track_answers.push_back({"N 47", "E 8", "N 47.5", "E 8"});  // due north
    rotate_track(app_);
    ASSERT_EQ(app_.track.count(), 1);
    EXPECT_EQ(ui_.boxes.size(), 1U);
    // 40 m north of the start, on the vector: now 40 m east of 0/0 on the equator.
    EXPECT_NEAR(app_.track.points[0].latitude, 0, 1);
    // The expected longitude is 40 m divided by 111319.5 m per degree, converted to semicircles,
    // with a tolerance of 10 semicircles.
    EXPECT_NEAR(app_.track.points[0].longitude, test::semicircles(40.0 / 111319.5), 10);
}

TEST_F(RotateCommand, FieldErrorsKeepTheDialogOpen) {
    const struct {
        RotateTrackFields fields;
        const char* message;
    } cases[] = {
        {{"", "E 8", "N 47.01", "E 8"}, "Missing start latitude input"},
        {{"N 90", "E 8", "N 47.01", "E 8"}, "Bad start latitude input"},
        {{"N 47", "  ", "N 47.01", "E 8"}, "Missing start longitude input"},
        {{"N 47", "N 8", "N 47.01", "E 8"}, "Bad start longitude input"},
        {{"N 47", "E 8", "", "E 8"}, "Missing end latitude input"},
        {{"N 47", "E 8", "47 x", "E 8"}, "Bad end latitude input"},
        {{"N 47", "E 8", "N 47.01", ""}, "Missing end longitude input"},
        {{"N 47", "E 8", "N 47.01", "E 180"}, "Bad end longitude input"},
        {{"N 47 00 00", "E 8 00 00", "N 47 00 00.5", "E 8 00 00.5"}, "Positions are too close"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ui_.boxes.clear();
        // Each bad answer is followed by the good fields. The error box appears, the dialog is
        // asked again, and the good answer is applied, which shows the dialog stays open after a
        // field error.
        ui_.rotate_track_answers = {c.fields, good_fields()};
        const auto before = app_.track.points;
        rotate_track(app_);
        ASSERT_EQ(ui_.boxes.size(), 1U);
        EXPECT_EQ(ui_.boxes[0].text, c.message);
        EXPECT_EQ(ui_.boxes[0].caption, "Decode position");
        EXPECT_NE(app_.track.points, before);  // the second, good answer was taken
        // A successful rotation replaced the track and selection, so both are restored for the
        // next case.
        app_.track.points = before;
        app_.selected_rows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    }
}

TEST_F(RotateCommand, RefusalsBeforeTheDialog) {
    const struct {
        const char* name;
        std::function<void(App&)> setup;
        const char* message;
    } cases[] = {
        {"busy", [](App& a) { a.jobs.transfer_busy = 1; }, "Busy GPS driver"},
        {"wrong view", [](App& a) { a.view_mode = kViewWaypoints; }, "Incorrect view mode"},
        {"empty track", [](App& a) { a.track.points.clear(); }, "No positions loaded"},
        {"no selection", [](App& a) { a.selected_rows.clear(); }, "No position(s) selected"},
        {"one position, answered No", [](App& a) { a.selected_rows = {3}; }, "Only one position selected, continue ?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        // A fresh App per case keeps one broken precondition from leaking into the next. Each
        // setup breaks exactly one check, and the expected single box appears before any dialog is
        // requested.
        App app(ui);
        app.track.points = app_.track.points;
        app.selected_rows = {0, 1, 2};
        c.setup(app);
        ui.rotate_track_answers.push_back(good_fields());
        rotate_track(app);
        ASSERT_EQ(ui.boxes.size(), 1U);
        EXPECT_EQ(ui.boxes[0].text, c.message);
        EXPECT_EQ(ui.boxes[0].caption, "Rotate track log");
        EXPECT_TRUE(ui.rotate_track_requests.empty());
        app.jobs.transfer_busy = 0;
    }
}

}  // namespace
}  // namespace zk
