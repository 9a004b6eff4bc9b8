/*
 * Prepares the statistics and optimised courses that the KML writers print. The analysis copies
 * the points into the stats, computes the figures, optimises distances using the loop gap setting,
 * and scores a contest when enabled. The folder input is then built over those stats. It holds a
 * pointer into stats.contest, so the stats must outlive it.
 */
#include "formats/kml/kml_analysis.h"

#include <new>

#include "analysis/contest/contest_settings.h"
#include "analysis/optimise/optimise.h"
#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

uint32_t kml_gap_setting(const App& app) {
    const int32_t gap = app.settings.number("LoopFlightGap");
    // A negative stored gap becomes 0 rather than wrapping to a huge unsigned value.
    return gap < 0 ? 0U : static_cast<uint32_t>(gap);
}

int analyse_track_for_kml(App& app, std::span<const TrackPoint> points, FlightStats& stats,
                          std::string_view memory_message, std::string_view memory_caption) {
    // Resetting first means no figures or contest from an earlier track survive a failure below.
    stats = FlightStats{};
    try {
        // A failed copy throws bad_alloc, which is reported with the caller's memory message.
        stats.positions.assign(points.begin(), points.end());
    } catch (const std::bad_alloc&) {
        error_box(app, memory_message, memory_caption);
        return -1;
    }
    compute_flight_stats(stats);
    OptimiseOptions options;
    options.gap_m = kml_gap_setting(app);
    // Loop courses are turned off only in a batch run whose no_loop_opt is nonzero.
    options.loop_courses = !(app.batch && app.batch->no_loop_opt != 0);
    if (optimise_distances(stats.positions, stats.optimisation, options) != 0) {
        error_box(app, memory_message, memory_caption);
        return -1;
    }
    // When contest KML is off, stats.contest stays empty and the folder input gets a null contest.
    if (contest_kml_setting(app.settings)) {
        stats.contest = score_flight(stats.positions, contest_rules_setting(app.settings));
    }
    return 0;
}

KmlFolderInput kml_input_from_stats(FlightStats& stats, uint32_t gap_m) {
    KmlFolderInput input;
    input.points = stats.positions;
    input.start_time = stats.start_time;
    input.finish_time = stats.finish_time;
    input.duration = stats.duration;
    input.min_altitude = stats.minimum_altitude;
    input.max_altitude = stats.maximum_altitude;
    input.best_mean_speed = stats.best_mean_speed;
    input.top_speed = stats.top_speed;
    input.lowest_climb = stats.lowest_climb;
    input.highest_climb = stats.highest_climb;
    input.total_distance = stats.total_distance;
    input.distances = stats.optimisation;
    input.gap_m = gap_m;
    input.download_time = stats.download_time;
    // The pointer stays valid only while stats lives and its contest is not reassigned.
    input.contest = stats.contest ? &*stats.contest : nullptr;
    return input;
}

}  // namespace zk
