/*
 * Checks the mapping between pilot ID numbers and waypoint positions in both directions, the
 * detection of competition and CIVL IDs from a waypoint name and position, the status text built
 * from the IDs found, and the waypoint made for an ID.
 */
#include <gtest/gtest.h>

#include "core/geodesy/units.h"
#include "core/model/ids.h"

namespace zk {
namespace {

// Adds degrees, minutes and seconds into a count of arc seconds, scales it to radians and converts
// that to semicircles, so expected positions are built without id_to_position.
int32_t arc_seconds(int d, int m, int s) {
    return radians_to_semicircles((d * 3600 + m * 60 + s) * 4.848136811095e-6);
}

TEST(PilotIdPositions, EveryIdRoundTrips) {
    // A prime step walks through every digit combination of every field.
    for (int32_t id = 0; id <= kMaxPilotId; id += 7) {
        const SemicirclePosition p = id_to_position(id);
        ASSERT_EQ(position_to_id(p.latitude, p.longitude), id);
    }
    // The ends of the range and the points where the high three digits begin to count, which the
    // step of 7 may skip.
    for (const int32_t id : {0, 9, 99999, 100000, kMaxPilotId}) {
        const SemicirclePosition p = id_to_position(id);
        EXPECT_EQ(position_to_id(p.latitude, p.longitude), id);
    }
}

TEST(PilotIdPositions, KnownPositionAndRefusals) {
    const SemicirclePosition p = id_to_position(123456);
    // 123456 splits so that its low three digits 4, 5, 6 become the latitude's degrees, minutes
    // and seconds and its high three digits 1, 2, 3 the longitude's.
    EXPECT_EQ(p.latitude, arc_seconds(4, 5, 6));
    EXPECT_EQ(p.longitude, arc_seconds(1, 2, 3));

    // A negative coordinate, or a degree, minute or second field of 10 or more (12 minutes, 10
    // seconds, 10 degrees), gives -1.
    EXPECT_EQ(position_to_id(-arc_seconds(4, 5, 6), arc_seconds(1, 2, 3)), -1);
    EXPECT_EQ(position_to_id(arc_seconds(4, 5, 6), -1), -1);
    EXPECT_EQ(position_to_id(arc_seconds(0, 12, 0), 0), -1);
    EXPECT_EQ(position_to_id(arc_seconds(0, 0, 10), 0), -1);
    EXPECT_EQ(position_to_id(arc_seconds(10, 0, 0), 0), -1);
    EXPECT_EQ(position_to_id(0, arc_seconds(1, 10, 0)), -1);
    EXPECT_EQ(position_to_id(0, INT32_MAX), -1);  // 180 degrees after rounding
    EXPECT_EQ(position_to_id(0, 0), 0);
}

TEST(PilotIdDetection, NamesAndStatusTexts) {
    const SemicirclePosition p = id_to_position(4711);
    const SemicirclePosition q = id_to_position(123456);
    struct Case {
        const char* name;
        bool special;
        int32_t comp, civl;
    };
    // With special off only the upper-case COMPID or CIVLID name counts, with or without the
    // number after it; with special on only a minus and digits count, and they give the comp ID.
    const Case cases[] = {
        {"COMPID", false, 4711, -1},   {"COMPID 4711", false, 4711, -1}, {"CIVLID", false, -1, 4711},
        {"compid", false, -1, -1},     {"-42", false, -1, -1},           {"-42", true, 42, -1},
        {"-", true, -1, -1},           {"-4x", true, -1, -1},            {"COMPID", true, -1, -1},
    };
    for (const auto& c : cases) {
        PilotIds ids;
        detect_pilot_ids(c.name, p.latitude, p.longitude, c.special, ids);
        EXPECT_EQ(ids.comp_id, c.comp) << c.name;
        EXPECT_EQ(ids.civl_id, c.civl) << c.name;
    }
    PilotIds both;
    detect_pilot_ids("COMPID", p.latitude, p.longitude, false, both);
    detect_pilot_ids("CIVLID", q.latitude, q.longitude, false, both);
    EXPECT_EQ(pilot_ids_status_text(both), "Comp ID = 4711, CIVL ID = 123456");
    EXPECT_EQ(pilot_ids_status_text({4711, -1}), "Comp ID = 4711");
    // A CIVL ID of 0 is still shown: only -1 marks a missing ID.
    EXPECT_EQ(pilot_ids_status_text({-1, 0}), "CIVL ID = 0");
    EXPECT_EQ(pilot_ids_status_text({}), "");

    const Waypoint w = make_id_waypoint("CIVLID", 123456, 99);
    EXPECT_EQ(w.id_text(), "CIVLID");
    EXPECT_EQ(w.comment_text(), "CIVLID 123456");
    EXPECT_EQ(w.latitude, q.latitude);
    EXPECT_EQ(w.longitude, q.longitude);
    EXPECT_EQ(w.time, 99U);
    EXPECT_EQ(w.altitude, 0);
}

}  // namespace
}  // namespace zk
