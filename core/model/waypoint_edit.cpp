/*
 * Implements the waypoint-list commands on app.waypoints, driven by app.selected_rows. The guarded
 * commands first pass list_guard, which runs the busy and view guard and demands a non-empty list
 * and selection. selected_waypoints turns the raw selection into valid, sorted, unique indices
 * that delete and upload rely on. Every change redraws the waypoint view.
 */
#include "core/model/waypoint_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/geodesy/time_base.h"
#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

namespace {

// kEditorFirstRoom is the capacity the first insert gives an empty list; the upload copy starts
// with kUploadFirstRoom instead.
constexpr std::size_t kEditorFirstRoom = 50;
constexpr std::size_t kUploadFirstRoom = 100;

uint32_t now_timestamp() { return timestamp_from_date(system_time_now()); }

// The selected rows that exist in the list, in ascending order.
std::vector<int> selected_waypoints(const App& app) {
    // Out-of-range rows are dropped and duplicates merged: a selection of {5, 2, 2, 9} with six
    // waypoints gives {2, 5}.
    std::vector<int> rows;
    for (const int row : app.selected_rows) {
        if (row >= 0 && row < app.waypoints.count()) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int list_guard(App& app, std::string_view caption) {
    if (command_guard(app, caption, kViewWaypoints) != 0) return -1;
    if (app.waypoints.empty()) {
        error_box(app, "No waypoints in list", caption);
        return -1;
    }
    if (selected_waypoints(app).empty()) {
        error_box(app, "No waypoint selected", caption);
        return -1;
    }
    return 0;
}

// With id "ABC" and comment "Hill": only-name keeps "Hill" and uses the id only for an empty
// comment, id-and-name makes "ABC Hill", and only-id makes "ABC". set_comment cuts the result at
// 40 characters.
void rename_for_upload(Waypoint& w, int name_mode) {
    const std::string id(w.id_text());
    switch (name_mode) {
    case kNameOnlyName:
        if (w.comment_text().empty()) w.set_comment(id);
        break;
    case kNameIdAndName:
        w.set_comment(id + " " + std::string(w.comment_text()));
        break;
    case kNameOnlyId:
        w.set_comment(id);
        break;
    default:
        break;
    }
}

}  // namespace

void waypoint_insert(App& app, const Waypoint& waypoint) {
    auto& items = app.waypoints.items;
    for (auto& existing : items) {
        // strncmp over the whole seven-byte field compares the ids up to their terminator.
        if (std::strncmp(existing.id, waypoint.id, sizeof existing.id) != 0) continue;
        char text[80];
        std::snprintf(text, sizeof text, "Waypoint %s already exists, overwrite ?", std::string(waypoint.id_text()).c_str());
        if (yes_no_box(app, text, "Insert waypoint") == kBoxYes) {
            existing = waypoint;
            app.ui->refresh_view(kViewWaypoints);
            return;
        }
    }
    if (items.capacity() == 0) items.reserve(kEditorFirstRoom);
    items.push_back(waypoint);  // grows by doubling when full
    app.ui->refresh_view(kViewWaypoints);
}

int waypoint_edit_target(App& app) {
    if (list_guard(app, "Edit waypoint") != 0) return -1;
    // front() has an element because list_guard refused an empty selection.
    return selected_waypoints(app).front();
}

void waypoint_store_edit(App& app, int index, const Waypoint& edited) {
    // An index that is no longer in the list is ignored.
    if (index < 0 || index >= app.waypoints.count()) return;
    app.waypoints.items[static_cast<std::size_t>(index)] = edited;
    app.ui->refresh_view(kViewWaypoints);
}

int waypoint_delete(App& app) {
    if (list_guard(app, "Delete waypoint(s)") != 0) return -1;
    const std::vector<int> rows = selected_waypoints(app);
    auto& items = app.waypoints.items;
    std::vector<Waypoint> kept;
    kept.reserve(items.size() - rows.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Makes one pass over the list with a second cursor into the ascending rows; this merge
        // needs the sorted, unique order that selected_waypoints gives.
        if (next < rows.size() && static_cast<std::size_t>(rows[next]) == i) {
            ++next;
            continue;
        }
        kept.push_back(items[i]);
    }
    items = std::move(kept);
    // The old row numbers would now point at other entries.
    app.selected_rows.clear();
    app.ui->refresh_view(kViewWaypoints);
    return static_cast<int>(rows.size());
}

std::optional<PilotIds> upload_pilot_choice_none(App& /*app*/) { return PilotIds{}; }

int prepare_waypoint_upload(App& app, int name_mode, std::vector<Waypoint>& out, const UploadPilotChoice& choose_pilot) {
    constexpr std::string_view kCaption = "Upload waypoints";
    const bool competition = app.settings.number("CompMode") != 0;
    // In competition mode an empty list still goes on, so the ID waypoints alone can be sent.
    if (!competition && app.waypoints.empty()) return 0;

    std::vector<Waypoint> copy;
    copy.reserve(kUploadFirstRoom);
    for (const int row : selected_waypoints(app)) {
        Waypoint w = app.waypoints.items[static_cast<std::size_t>(row)];
        rename_for_upload(w, name_mode);
        copy.push_back(w);
    }

    if (competition) {
        // An empty std::function falls back to upload_pilot_choice_none.
        const std::optional<PilotIds> ids = choose_pilot ? choose_pilot(app) : upload_pilot_choice_none(app);
        if (!ids) return 0;
        const uint32_t now = now_timestamp();
        if (ids->comp_id >= 0) copy.push_back(make_id_waypoint("COMPID", ids->comp_id, now));
        if (ids->civl_id >= 0) copy.push_back(make_id_waypoint("CIVLID", ids->civl_id, now));
        if (app.settings.number("CompSpecial") != 0 && ids->comp_id >= 0) {
            Waypoint dash;
            const std::string name = "-" + std::to_string(ids->comp_id);
            // A comp_id of 42 gives "-42" as both id and comment; set_id keeps six characters, so
            // "-123456" becomes "-12345".
            dash.set_id(name);
            dash.set_comment(name);
            dash.time = now;
            copy.push_back(dash);
        }
    }

    if (copy.empty()) {
        error_box(app, "No waypoints selected", kCaption);
        return 0;
    }
    // On a 0 return, out is left as it was.
    out = std::move(copy);
    return static_cast<int>(out.size());
}

}  // namespace zk
