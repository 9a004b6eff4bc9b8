// Competition mode: a download from every family that stores ID waypoints
// first reads them and names the pilot's IDs (the track's comp_id and
// civl_id); outside competition mode the waypoints are not asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/geodesy/units.h"
#include "core/model/ids.h"
#include "sim/flymaster/flymaster_instrument.h"
#include "sim/garmin/garmin_instrument.h"
#include "sim/igc_degree_fixes.h"
#include "sim/igc_fixes.h"
#include "sim/leonardo/leonardo_instrument.h"
#include "sim/magellan/magellan_instrument.h"
#include "sim/mlr/mlr_instrument.h"
#include "tests/common/emulated_job.h"

namespace zk {
namespace {

// The two IDs the emulated instruments store as waypoints and the download is expected to find in
// competition mode.
constexpr int32_t kCompId = 42;
constexpr int32_t kCivlId = 4711;

// Carries an ID inside a waypoint: id_to_position turns the number into a position, and the
// comment reads the kind followed by the number.
struct IdWaypoint {
    const char* name;  // "COMPID" or "CIVLID"
    int32_t id;
    SemicirclePosition position() const { return id_to_position(id); }
    std::string comment() const { return std::string(name) + " " + std::to_string(id); }
};
const IdWaypoint kIds[] = {{"COMPID", kCompId}, {"CIVLID", kCivlId}};

// 2^31 semicircles make 180 degrees, so 1073741824 semicircles give 90.0.
double degrees(int32_t semicircles) { return semicircles * (180.0 / 2147483648.0); }
// Degrees times 60000, rounded: 90 degrees give 5400000 milliminutes, the unit used by the
// Flymaster and Magellan waypoints.
int32_t milliminutes(int32_t semicircles) { return static_cast<int32_t>(std::lround(degrees(semicircles) * 60000.0)); }

// Copies the shared flight up to and including the line that holds its 120th B fix, so header
// lines and any other records before it are kept. G lines are left out wherever they appear.
std::string short_flight() {
    const std::string igc = test::read_file(test::shared_flight("marcourt.igc"));
    // The header and the first 120 fixes keep each download short.
    std::string out;
    int fixes = 0;
    std::size_t at = 0;
    while (at < igc.size() && fixes < 120) {
        const std::size_t end = igc.find('\n', at);
        // The substring keeps the line's '\n'. A last line without one is taken to the end of the
        // text, and the loop then stops.
        const std::string line = igc.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        if (!line.empty() && line[0] == 'B') ++fixes;
        if (line.empty() || line[0] != 'G') out += line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

// One instrument family: a name for the trace, the protocol code passed to the run, and a start
// function that loads the short flight and both ID waypoints into a simulator.
struct Family {
    const char* name;
    int protocol;
    std::function<void(test::EmulatedJob&, const std::string& igc)> start;
};

const Family kFamilies[] = {
    {"flymaster", kProtocolFlymaster,
     [](test::EmulatedJob& e, const std::string& igc) {
         sim::FlymasterConfig config;
         config.flights = {sim::igc_fixes(igc)};
         for (const IdWaypoint& w : kIds) {
             config.waypoints.push_back(
                 {milliminutes(w.position().latitude), milliminutes(w.position().longitude), 0, w.comment(), 0});
         }
         e.start(std::make_unique<sim::FlymasterInstrument>(std::move(config)));
     }},
    {"garmin", kProtocolGarminSerial,
     [](test::EmulatedJob& e, const std::string& igc) {
         sim::GarminConfig config;
         config.track = sim::track_from_igc(igc);
         for (const IdWaypoint& w : kIds) {
             Waypoint waypoint;
             waypoint.latitude = w.position().latitude;
             waypoint.longitude = w.position().longitude;
             waypoint.set_id(w.name);
             waypoint.set_comment(w.comment());
             config.waypoints.push_back(waypoint);
         }
         e.start(std::make_unique<sim::GarminInstrument>(std::move(config)));
     }},
    {"mlr", kProtocolMlr,
     [](test::EmulatedJob& e, const std::string& igc) {
         sim::MlrConfig config;
         config.track = sim::fixes_from_igc(igc);
         for (const IdWaypoint& w : kIds) {
             config.waypoints.push_back({w.name, w.position().latitude, w.position().longitude, 0, w.comment()});
         }
         e.start(std::make_unique<sim::MlrInstrument>(std::move(config)));
     }},
    {"magellan", kProtocolMagellan,
     [](test::EmulatedJob& e, const std::string& igc) {
         sim::MagellanConfig config;
         config.track = sim::fixes_from_igc(igc);
         for (const IdWaypoint& w : kIds) {
             config.waypoints.push_back(
                 {milliminutes(w.position().latitude), milliminutes(w.position().longitude), 0, w.name, w.comment()});
         }
         e.start(std::make_unique<sim::MagellanInstrument>(std::move(config)));
     }},
    {"leonardo", kProtocolLeonardoPro,
     [](test::EmulatedJob& e, const std::string& igc) {
         sim::LeonardoConfig config;
         config.flights = {sim::igc_degree_fixes(igc)};
         // start returns the running instrument. The Leonardo waypoints are stored through it
         // afterwards, in slots 0 and 1 and in degrees.
         auto* instrument = e.start(std::make_unique<sim::LeonardoInstrument>(std::move(config)));
         int slot = 0;
         for (const IdWaypoint& w : kIds) {
             instrument->store_waypoint(
                 true, slot++, {w.name, w.comment(), degrees(w.position().latitude), degrees(w.position().longitude)});
         }
     }},
};

// Every family runs twice in a fresh emulated job, once with CompMode on and once off. The queued
// All answer takes the whole track list, and the download must produce a non-empty track. The IDs
// must be 42 and 4711 only in competition mode and stay −1 outside it.
TEST(CompetitionIdentification, EveryFamilyWithIdWaypointsNamesThePilot) {
    const std::string igc = short_flight();
    for (const Family& family : kFamilies) {
        for (const bool competition : {true, false}) {
            SCOPED_TRACE(std::string(family.name) + (competition ? " in competition mode" : " outside it"));
            test::EmulatedJob e;
            family.start(e, igc);
            e.app.settings.set_number("CompMode", competition ? 1 : 0);
            TrackListAnswer all;
            all.button = TrackListButton::All;
            e.ui.track_list_answers.push_back(all);
            ASSERT_EQ(e.run(kAccessReadTrackLog, family.protocol, 0, &complete_track_download), 0) << e.last_error();
            EXPECT_FALSE(e.app.track.empty());
            EXPECT_EQ(e.app.track.comp_id, competition ? kCompId : -1);
            EXPECT_EQ(e.app.track.civl_id, competition ? kCivlId : -1);
        }
    }
}

}  // namespace
}  // namespace zk
