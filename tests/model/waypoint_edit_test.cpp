/*
 * Checks waypoint list commands on App in waypoint view: inserting with a question on duplicate
 * IDs, the guards and results of edit and delete, and preparing an upload list, including the
 * comment name modes and the competition ID waypoints added from a pilot choice callback.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/model/waypoint_edit.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

// Builds a waypoint from an ID, a comment and an altitude; other fields keep their defaults.
Waypoint named(const char* id, const char* comment = "", int32_t altitude = 0) {
    Waypoint w;
    w.set_id(id);
    w.set_comment(comment);
    w.altitude = altitude;
    return w;
}

std::vector<std::string> ids_of(const std::vector<Waypoint>& list) {
    std::vector<std::string> out;
    for (const auto& w : list) out.emplace_back(w.id_text());
    return out;
}

struct WaypointFixture : ::testing::Test {
    ScriptedUi ui;
    App app{ui};
    // Every test starts in waypoint view, which the edit command requires.
    void SetUp() override { app.view_mode = kViewWaypoints; }
};

using WaypointInsert = WaypointFixture;

TEST_F(WaypointInsert, AnswersDecideBetweenOverwriteAndAppend) {
    // New IDs are appended without any question.
    waypoint_insert(app, named("A", "first"));
    waypoint_insert(app, named("B"));
    EXPECT_TRUE(ui.boxes.empty());

    // No: a second waypoint with the same ID is appended.
    ui.box_answers = {kBoxNo};
    waypoint_insert(app, named("A", "second"));
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].text, "Waypoint A already exists, overwrite ?");
    EXPECT_EQ(ui.boxes[0].caption, "Insert waypoint");
    EXPECT_EQ(ids_of(app.waypoints.items), (std::vector<std::string>{"A", "B", "A"}));

    // Two matches: No to the first, Yes to the second overwrites the second.
    ui.box_answers = {kBoxNo, kBoxYes};
    waypoint_insert(app, named("A", "third"));
    EXPECT_EQ(app.waypoints.count(), 3);
    EXPECT_EQ(app.waypoints.items[0].comment_text(), "first");
    EXPECT_EQ(app.waypoints.items[2].comment_text(), "third");
    // After these inserts the list has room reserved for at least 50 waypoints.
    EXPECT_GE(app.waypoints.items.capacity(), 50U);
}

using WaypointCommands = WaypointFixture;

TEST_F(WaypointCommands, EditAndDeleteGuards) {
    // Each guard returns -1 and shows one box with the command's caption: empty list, no
    // selection, wrong view, busy transfer.
    EXPECT_EQ(waypoint_edit_target(app), -1);
    EXPECT_EQ(ui.last_box_text(), "No waypoints in list");
    EXPECT_EQ(ui.boxes.back().caption, "Edit waypoint");
    app.waypoints.items = {named("A"), named("B"), named("C"), named("D")};
    EXPECT_EQ(waypoint_delete(app), -1);
    EXPECT_EQ(ui.last_box_text(), "No waypoint selected");
    EXPECT_EQ(ui.boxes.back().caption, "Delete waypoint(s)");
    app.view_mode = kViewTrackLog;
    app.selected_rows = {1};
    EXPECT_EQ(waypoint_edit_target(app), -1);
    EXPECT_EQ(ui.last_box_text(), "Incorrect view mode");
    app.view_mode = kViewWaypoints;
    app.jobs.transfer_busy = 1;
    EXPECT_EQ(waypoint_delete(app), -1);
    EXPECT_EQ(ui.last_box_text(), "Busy GPS driver");
    app.jobs.transfer_busy = 0;

    app.selected_rows = {2, 1};
    EXPECT_EQ(waypoint_edit_target(app), 1);
    waypoint_store_edit(app, 1, named("BB"));
    EXPECT_EQ(app.waypoints.items[1].id_text(), "BB");

    app.selected_rows = {3, 0};
    // Selected rows 3 and 0 are removed together and their count is returned, leaving BB and C.
    EXPECT_EQ(waypoint_delete(app), 2);
    EXPECT_EQ(ids_of(app.waypoints.items), (std::vector<std::string>{"BB", "C"}));
}

TEST_F(WaypointCommands, UploadNameModes) {
    app.waypoints.items = {named("ABC", "Alpha"), named("XYZ", ""), named("LONG", std::string(40, 'n').c_str())};
    app.selected_rows = {0, 1, 2};
    struct Case {
        int mode;
        std::vector<std::string> comments;
    };
    const Case cases[] = {
        {kNamePlain, {"Alpha", "", std::string(40, 'n')}},
        {kNameOnlyName, {"Alpha", "XYZ", std::string(40, 'n')}},
        {kNameIdAndName, {"ABC Alpha", "XYZ ", "LONG " + std::string(35, 'n')}},
        {kNameOnlyId, {"ABC", "XYZ", "LONG"}},
    };
    for (const auto& c : cases) {
        std::vector<Waypoint> out;
        ASSERT_EQ(prepare_waypoint_upload(app, c.mode, out), 3);
        std::vector<std::string> comments;
        for (const auto& w : out) comments.emplace_back(w.comment_text());
        EXPECT_EQ(comments, c.comments) << c.mode;
    }
    // The list itself is not changed.
    EXPECT_EQ(app.waypoints.items[1].comment_text(), "");
}

TEST_F(WaypointCommands, UploadSelectionAndCompetitionIds) {
    std::vector<Waypoint> out;
    EXPECT_EQ(prepare_waypoint_upload(app, kNamePlain, out), 0);  // empty list: silent
    EXPECT_TRUE(ui.boxes.empty());

    app.waypoints.items = {named("A"), named("B")};
    EXPECT_EQ(prepare_waypoint_upload(app, kNamePlain, out), 0);
    EXPECT_EQ(ui.last_box_text(), "No waypoints selected");
    EXPECT_EQ(ui.boxes.back().caption, "Upload waypoints");

    // With competition mode and its special option on, the upload gets, after the selected
    // waypoints, a COMPID waypoint, a CIVLID waypoint whose position encodes 34567, and a waypoint
    // named minus the comp ID at latitude 0.
    app.settings.set_number("CompMode", 1);
    app.settings.set_number("CompSpecial", 1);
    app.selected_rows = {1};
    const auto pilot = [](App&) -> std::optional<PilotIds> { return PilotIds{12, 34567}; };
    ASSERT_EQ(prepare_waypoint_upload(app, kNamePlain, out, pilot), 4);
    EXPECT_EQ(ids_of(out), (std::vector<std::string>{"B", "COMPID", "CIVLID", "-12"}));
    EXPECT_EQ(out[1].comment_text(), "COMPID 12");
    EXPECT_EQ(position_to_id(out[2].latitude, out[2].longitude), 34567);
    EXPECT_EQ(out[3].comment_text(), "-12");
    EXPECT_EQ(out[3].latitude, 0);

    // Cancelling the pilot choice cancels the upload; the placeholder adds nothing.
    out.clear();
    EXPECT_EQ(prepare_waypoint_upload(app, kNamePlain, out, [](App&) { return std::optional<PilotIds>{}; }), 0);
    EXPECT_TRUE(out.empty());
    app.selected_rows.clear();
    const auto boxes_before = ui.boxes.size();
    // Without a selection exactly one new box is added.
    EXPECT_EQ(prepare_waypoint_upload(app, kNamePlain, out), 0);
    EXPECT_EQ(ui.boxes.size(), boxes_before + 1);
    EXPECT_EQ(ui.last_box_text(), "No waypoints selected");
}

}  // namespace
}  // namespace zk
