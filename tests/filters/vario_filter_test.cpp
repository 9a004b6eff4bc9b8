#include "analysis/filters/vario_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace zk {
namespace {

struct Fix {
    uint32_t time;
    int32_t altitude_dm;
};

struct VarioCase {
    const char* name;
    uint32_t limit;
    std::vector<Fix> fixes;
    std::vector<int> kept;
};

TEST(VarioFilter, KeepsOnlyPlausibleClimbs) {
    const std::vector<VarioCase> cases = {
        {"limit 0 disables", 0, {{0, 0}, {1, 10000}}, {0, 1}},
        {"single position", 5, {{0, 0}}, {0}},
        {"exactly the limit is removed", 5, {{0, 0}, {1, 50}}, {0}},
        {"just below the limit stays", 5, {{0, 0}, {1, 49}}, {0, 1}},
        {"sink counts like climb", 5, {{0, 1000}, {2, 900}}, {0}},
        {"slow over a long interval", 5, {{0, 0}, {10, 499}}, {0, 1}},
        {"equal timestamp is dropped", 5, {{0, 0}, {0, 0}, {1, 0}}, {0, 2}},
        {"reference stays on the last kept", 5, {{0, 0}, {1, 1000}, {2, 10}, {3, 1000}}, {0, 2}},
        {"earlier time is a long interval", 5, {{100, 0}, {50, 5000}, {60, 5000}}, {0, 1, 2}},
        {"limit in whole metres per second", 1, {{0, 0}, {1, 9}, {2, 10}}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TrackPoint> points;
        for (const Fix& f : c.fixes) {
            TrackPoint p;
            p.time = f.time;
            p.gps_altitude = f.altitude_dm;
            p.latitude = static_cast<int32_t>(points.size());
            points.push_back(p);
        }
        const auto original = points;
        const int removed = vario_filter(points, c.limit);
        EXPECT_EQ(removed, static_cast<int>(original.size() - c.kept.size()));
        ASSERT_EQ(points.size(), c.kept.size());
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(points[i], original[static_cast<std::size_t>(c.kept[i])]);
        }
    }
}

}  // namespace
}  // namespace zk
