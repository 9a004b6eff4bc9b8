// The logic of the "Calculate distance" dialog: two positions, From and To,
// typed as degrees or as UTM, measured on the ellipsoid and on the FAI sphere.
#pragma once

#include <string>

#include "core/geodesy/units.h"
#include "analysis/tools/position_fields.h"

namespace zk {

struct App;

struct DistanceSide {
    PositionFields fields;
    std::string comment;  // the chosen waypoint's comment
};

struct DistanceDialogState {
    bool utm = false;  // the "UTM" box
    DistanceSide from, to;
    std::string distance;  // "Distance (m):", "%.2f" or "Error"
    std::string fai;       // "FAI:", "%.2f"
};

// The dialog as it opens: both sides at the first waypoint (nothing when the list
// is empty); with track positions selected in the track view, From is the first
// selected position and To the last. The distance is computed at once.
DistanceDialogState open_distance_dialog(const App& app, bool utm);

// A waypoint chosen in one side's list replaces that side's position and comment.
void choose_waypoint(const App& app, int index, bool utm, DistanceSide& side);

// The two result texts for two positions [radians].
void distance_results(const GeoPosition& from, const GeoPosition& to, std::string& distance, std::string& fai);

// "Calculate": reads From then To; the first missing or bad field is reported in
// an error box and nothing is computed (-1). On success fills the results (0).
int calculate_distance(App& app, DistanceDialogState& state);

}  // namespace zk
