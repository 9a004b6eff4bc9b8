/*
 * Checks how tracks read from a file or downloaded from an instrument replace or join the current
 * track in App: which fields are reset or copied, the questions asked through ScriptedUi with its
 * scripted answers, the status and box texts, and which raw buffers survive. The checks tie the
 * three flags of track_install_from_file, in order, to UTC times, pressure altitude and a good
 * signature.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/app/app.h"
#include "core/model/track_install.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

// Makes one point per time with latitude time times 100, so the points can be told apart, and
// marks only the first one as a segment start.
std::vector<TrackPoint> points_at(std::initializer_list<uint32_t> times) {
    std::vector<TrackPoint> points;
    for (const uint32_t t : times) {
        TrackPoint p;
        p.time = t;
        p.latitude = static_cast<int32_t>(t) * 100;
        points.push_back(p);
    }
    if (!points.empty()) points.front().flags = kSegmentStart;
    return points;
}

RawIgcBuffer raw_text(const char* text) {
    RawIgcBuffer raw;
    raw.bytes = text;
    return raw;
}

std::vector<uint32_t> times_of(const TrackLog& track) {
    std::vector<uint32_t> out;
    for (const auto& p : track.points) out.push_back(p.time);
    return out;
}

// Each test gets a fresh scripted UI, whose recorded boxes, statuses and details the checks read,
// and an App bound to it.
struct InstallFixture : ::testing::Test {
    ScriptedUi ui;
    App app{ui};
};

using TrackFromFile = InstallFixture;

TEST_F(TrackFromFile, OrderedPositionsInstallWithoutQuestion) {
    app.track.comp_id = 7;
    app.track.pilot_name = "Someone";
    app.track.instrument_description = "old";
    app.track.source_kind = SourceKind::Garmin;
    app.track.trusted_download = 1;
    // On an empty App no dialog appears, and the return value is the number of points installed.
    EXPECT_EQ(track_install_from_file(app, points_at({10, 20, 30}), true, true, true, "a.igc"), 3);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.last_status(), "3 positions read (Signature ok)");
    ASSERT_FALSE(ui.details.empty());
    EXPECT_EQ(ui.details.back(), "a.igc");
    // Identity from the previous track is cleared and the source becomes File, while the download
    // time is set.
    EXPECT_EQ(app.track.comp_id, -1);
    EXPECT_EQ(app.track.civl_id, -1);
    EXPECT_EQ(app.track.pilot_name, "");
    EXPECT_EQ(app.track.instrument_description, "");
    EXPECT_EQ(app.track.source_kind, SourceKind::File);
    EXPECT_EQ(app.track.trusted_download, 0);
    EXPECT_EQ(app.track.utc_times, 1);
    EXPECT_EQ(app.track.has_pressure_altitude, 1);
    EXPECT_NE(app.track.download_time.year, 0);
}

TEST_F(TrackFromFile, BackwardTimesAskWithOneBasedPosition) {
    struct Case {
        int answer;
        std::vector<uint32_t> expected;  // empty: nothing installed
        const char* status;
    };
    const Case cases[] = {
        {kBoxYes, {10, 20, 30, 40}, "4 positions read"},  // signature dropped after removal
        {kBoxNo, {10, 20, 15, 30, 25, 40}, "6 positions read (Signature ok)"},
        {kBoxCancel, {}, "Operation aborted"},
    };
    for (const auto& c : cases) {
        ScriptedUi fresh_ui;
        // Each case uses its own UI and App, so only one question is recorded and the answer queue
        // starts empty.
        App fresh{fresh_ui};
        fresh_ui.box_answers = {c.answer};
        track_install_from_file(fresh, points_at({10, 20, 15, 30, 25, 40}), false, false, true, "b.igc");
        ASSERT_EQ(fresh_ui.boxes.size(), 1U);
        // 15 follows 20 at zero-based index 2, which is reported as pos. 3.
        EXPECT_EQ(fresh_ui.boxes[0].text, "One or more positions (the first at pos. 3) go backwards in time. Remove ?");
        EXPECT_EQ(fresh_ui.boxes[0].caption, "Read track log");
        EXPECT_EQ(fresh_ui.boxes[0].kind, BoxKind::YesNoCancel);
        EXPECT_EQ(times_of(fresh.track), c.expected);
        EXPECT_EQ(fresh_ui.last_status(), c.status);
    }
    ui.box_answers = {kBoxNo};
    // 4 after 5 sits at zero-based index 4, hence pos. 5.
    track_install_from_file(app, points_at({1, 2, 3, 5, 4, 6}), false, false, false, "c.igc");
    EXPECT_EQ(ui.last_box_text(), "One or more positions (the first at pos. 5) go backwards in time. Remove ?");
}

TEST_F(TrackFromFile, AppendOverwriteCancelAndOverlap) {
    // Installs a first track at 100 and 200, which the later calls find as the current one.
    track_install_from_file(app, points_at({100, 200}), true, false, false, "first");
    app.track.raw_igc.bytes = "old text";

    // The dialog shows both tracks; Cancel keeps the current one.
    ui.new_track_log_answers = {NewTrackLogChoice::Cancel};
    EXPECT_EQ(track_install_from_file(app, points_at({300, 400}), true, false, false, "x"), 0);
    ASSERT_EQ(ui.new_track_log_requests.size(), 1U);
    const NewTrackLogInfo& info = ui.new_track_log_requests[0];
    // Times print from the time base: 100 s shows as 00:01:40 on 1989-12-31, and the duration 200
    // - 100 also prints as 00:01:40.
    EXPECT_EQ(info.current_first, "1989-12-31  00:01:40");
    EXPECT_EQ(info.current_last, "1989-12-31  00:03:20");
    EXPECT_EQ(info.current_duration, "00:01:40");
    EXPECT_EQ(info.new_duration, "00:01:40");
    EXPECT_EQ(times_of(app.track), (std::vector<uint32_t>{100, 200}));
    EXPECT_EQ(app.track.raw_igc.bytes, "old text");

    // A new track starting at the current last time overlaps.
    ui.new_track_log_answers = {NewTrackLogChoice::Append};
    // The start 200 equals the current last time, so the append is refused with a box and the
    // track is kept; a start of 201 is accepted below.
    EXPECT_EQ(track_install_from_file(app, points_at({200, 300}), false, false, false, "y"), 0);
    EXPECT_EQ(ui.last_box_text(), "New track overlaps current one");
    EXPECT_EQ(ui.boxes.back().caption, "Append track");
    EXPECT_EQ(times_of(app.track), (std::vector<uint32_t>{100, 200}));

    // Append: joined, the second part's segment start cleared, neither UTC nor signed.
    ui.new_track_log_answers = {NewTrackLogChoice::Append};
    EXPECT_EQ(track_install_from_file(app, points_at({201, 300}), true, true, true, "z", raw_text("new text")), 4);
    EXPECT_EQ(times_of(app.track), (std::vector<uint32_t>{100, 200, 201, 300}));
    EXPECT_TRUE(app.track.points[0].segment_start());
    EXPECT_FALSE(app.track.points[2].segment_start());
    // The UTC flag stays 0 although the new part asked for UTC, the status leaves out the
    // signature note, and the raw IGC text is dropped.
    EXPECT_EQ(app.track.utc_times, 0);
    EXPECT_EQ(app.track.has_pressure_altitude, 1);
    EXPECT_EQ(ui.last_status(), "4 positions read");
    EXPECT_TRUE(app.track.raw_igc.empty());

    // Overwrite replaces and keeps the file's own text.
    ui.new_track_log_answers = {NewTrackLogChoice::Overwrite};
    EXPECT_EQ(track_install_from_file(app, points_at({5}), true, false, false, "w", raw_text("igc")), 1);
    // Overwrite takes the new points, the new raw text and the UTC flag.
    EXPECT_EQ(times_of(app.track), (std::vector<uint32_t>{5}));
    EXPECT_EQ(app.track.raw_igc.bytes, "igc");
    EXPECT_EQ(app.track.utc_times, 1);
}

TEST_F(TrackFromFile, NothingFoundLeavesTheOldTrack) {
    track_install_from_file(app, points_at({1, 2}), false, false, false, "a");
    // An empty point list returns 0 before any new-track dialog.
    EXPECT_EQ(track_install_from_file(app, {}, false, false, false, "b"), 0);
    EXPECT_EQ(ui.last_status(), "No positions found");
    EXPECT_EQ(app.track.count(), 2);
    EXPECT_TRUE(ui.new_track_log_requests.empty());
}

using TrackDownload = InstallFixture;

TEST_F(TrackDownload, RawBuffersSurviveOnlyForTheirSources) {
    struct Case {
        SourceKind kind;
        bool keeps_igc, keeps_dump;
    };
    // Flytec, Dsx and IqBasic keep raw IGC text, Aircotec keeps the raw dump, and Garmin and Mtk
    // keep neither.
    const Case cases[] = {
        {SourceKind::Flytec, true, false}, {SourceKind::Dsx, true, false},    {SourceKind::IqBasic, true, false},
        {SourceKind::Aircotec, false, true}, {SourceKind::Garmin, false, false}, {SourceKind::Mtk, false, false},
    };
    for (const auto& c : cases) {
        // Both buffers and the saved flag are filled again each round, so each case checks only
        // its own source kind.
        app.track.raw_igc.bytes = "AXXX";
        app.track.raw_dump = "@TN";
        app.track.saved = 1;
        DownloadedTrack d;
        d.points = points_at({1, 2, 3});
        d.source_kind = c.kind;
        d.trusted_download = 1;
        d.utc_times = 1;
        d.has_pressure_altitude = 1;
        d.protocol = 13;
        track_install_downloaded(app, std::move(d));
        EXPECT_EQ(!app.track.raw_igc.empty(), c.keeps_igc) << static_cast<int>(c.kind);
        EXPECT_EQ(!app.track.raw_dump.empty(), c.keeps_dump) << static_cast<int>(c.kind);
        EXPECT_EQ(app.track.count(), 3);
        EXPECT_EQ(app.track.source_kind, c.kind);
        EXPECT_EQ(app.track.protocol, 13);
        EXPECT_EQ(app.track.trusted_download, 1);
        EXPECT_EQ(app.track.utc_times, 1);
        EXPECT_EQ(app.track.has_pressure_altitude, 1);
        // A download clears the saved flag.
        EXPECT_EQ(app.track.saved, 0);
    }
}

TEST_F(TrackDownload, EmptyIdentityStringsKeepOldValuesLongOnesAreCut) {
    app.track.instrument_name = "Competino";
    app.track.owner_tag = "Competino: 1234";
    DownloadedTrack d;
    d.points = points_at({1});
    d.identity.instrument_description = std::string(100, 'd');
    // Empty identity strings in the download leave the old name and tag, and the description is
    // cut to 80 characters.
    track_install_downloaded(app, std::move(d));
    EXPECT_EQ(app.track.instrument_name, "Competino");
    EXPECT_EQ(app.track.owner_tag, "Competino: 1234");
    EXPECT_EQ(app.track.instrument_description, std::string(80, 'd'));

    DownloadedTrack e;
    e.identity.instrument_name = "A very long product name";
    // A download with no points still updates the name, cut here to 16 characters, and leaves the
    // track empty.
    track_install_downloaded(app, std::move(e));
    EXPECT_EQ(app.track.instrument_name, "A very long prod");
    EXPECT_TRUE(app.track.empty());

    std::vector<Waypoint> list(3);
    InstrumentIdentity who;
    who.owner_tag = "GPS 60: 42";
    // Waypoints from a download also carry an identity: the owner tag is taken, and the empty name
    // keeps the old one.
    waypoints_install_downloaded(app, std::move(list), who);
    EXPECT_EQ(app.waypoints.count(), 3);
    EXPECT_EQ(app.track.owner_tag, "GPS 60: 42");
    EXPECT_EQ(app.track.instrument_name, "A very long prod");
}

TEST(TrackClear, FreesPointsAndBuffersButKeepsIdentity) {
    TrackLog track;
    track.points.resize(5);
    track.raw_igc.bytes = "x";
    track.raw_igc.start_time = 9;
    track.raw_dump = "y";
    track.trusted_download = track.saved = track.has_pressure_altitude = 1;
    track.utc_times = 1;
    track.source_kind = SourceKind::Dsx;
    track.instrument_name = "DSX";
    // track_clear empties the points and both raw buffers and zeroes the start time and the
    // trusted, saved and pressure flags, but keeps the UTC flag, the source kind and the
    // instrument name.
    track_clear(track);
    EXPECT_TRUE(track.empty());
    EXPECT_TRUE(track.raw_igc.empty());
    EXPECT_EQ(track.raw_igc.start_time, 0U);
    EXPECT_TRUE(track.raw_dump.empty());
    EXPECT_EQ(track.trusted_download + track.saved + track.has_pressure_altitude, 0);
    EXPECT_EQ(track.utc_times, 1);
    EXPECT_EQ(track.source_kind, SourceKind::Dsx);
    EXPECT_EQ(track.instrument_name, "DSX");
}

}  // namespace
}  // namespace zk
