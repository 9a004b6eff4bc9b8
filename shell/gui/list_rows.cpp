#include "shell/gui/list_rows.h"

#include "core/app/app.h"
#include "core/model/list_cells.h"

namespace zk::gui {

int list_row_count(const App& app, int view_mode) {
    switch (view_mode) {
    case kViewWaypoints: return app.waypoints.count();
    case kViewTrackLog: return app.track.count();
    case kViewCtr: return app.ctrs.count();
    default: return 0;  // the pilot list is not kept yet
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
        return {ctr.name, ctr.floor_text, ctr.ceiling_text, std::to_string(ctr.warning_distance),
                std::to_string(ctr.segments.size())};
    }
    default: return {};
    }
}

}  // namespace zk::gui
