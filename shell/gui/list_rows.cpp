/*
 * Turns the App's four lists into plain strings for the list view. list_row_count gives a list's
 * size; list_row_texts gives one row's cells after checking the row against the current count.
 * Waypoint and track rows are formatted by the model's list cell helpers; CTR and pilot rows are
 * built here.
 */
#include "shell/gui/list_rows.h"

#include "core/app/app.h"
#include "core/model/list_cells.h"

namespace zk::gui {

std::vector<std::string> pilot_row_texts(const PilotEntry& pilot) {
    std::string devices;
    for (const std::string& device : pilot.devices) {
        // Empty device names are skipped, so {"A", "", "B"} becomes "A, B".
        if (device.empty()) continue;
        if (!devices.empty()) devices += ", ";
        devices += device;
    }
    // A negative identifier means unknown and shows as an empty cell.
    return {pilot.name, pilot.comp_id >= 0 ? std::to_string(pilot.comp_id) : std::string(),
            pilot.civl_id >= 0 ? std::to_string(pilot.civl_id) : std::string(), devices};
}

int list_row_count(const App& app, int view_mode) {
    switch (view_mode) {
    case kViewWaypoints: return app.waypoints.count();
    case kViewTrackLog: return app.track.count();
    case kViewCtr: return app.ctrs.count();
    case kViewPilots: return app.pilots.count();
    // An unknown view mode has no rows.
    default: return 0;
    }
}

std::vector<std::string> list_row_texts(const App& app, int view_mode, bool utm, int row) {
    // The list may have been replaced since the view counted its rows.
    if (row < 0 || row >= list_row_count(app, view_mode)) {
        return {};
    }
    switch (view_mode) {
    case kViewWaypoints: return waypoint_row_texts(app.waypoints.items[static_cast<std::size_t>(row)], utm);
    case kViewTrackLog: return track_row_texts(app.track, row, utm);
    case kViewCtr: {
        const Ctr& ctr = app.ctrs.items[static_cast<std::size_t>(row)];
        // The warning distance and segment count are printed as decimal integers.
        return {ctr.name, ctr.floor_text, ctr.ceiling_text, std::to_string(ctr.warning_distance),
                std::to_string(ctr.segments.size())};
    }
    case kViewPilots: return pilot_row_texts(app.pilots.entries[static_cast<std::size_t>(row)]);
    default: return {};
    }
}

}  // namespace zk::gui
