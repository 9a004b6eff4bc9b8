// The input of a Garmin CTR upload (access 7): the selected CTRs, each already
// approximated by points, in list order. Whoever starts the job builds this
// from the CTR list and hands it over in JobData::other.
#pragma once

#include <string>
#include <vector>

#include "core/model/waypoint.h"

namespace zk::garmin {

struct CtrTrack {
    int number = 0;             // 1, 2, ... among the selected CTRs, in list order
    std::string name;           // the track's name (at most 50 characters are sent)
    bool approximated = false;  // false: the approximation failed, nothing is sent
    std::vector<Waypoint> points;  // only latitude and longitude are used
};

using CtrTracks = std::vector<CtrTrack>;

}  // namespace zk::garmin
