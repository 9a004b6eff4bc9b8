/*
 * Gives, for each batch job kind this build cannot run, the sentence an error box shows. An empty
 * view means the job has no such message, and callers such as run_parser_conversion then fall back
 * to text of their own.
 */
#include "core/batch/batch_features.h"

#include "core/batch/batch_record.h"

namespace zk {

std::string_view missing_batch_feature(int job) {
    switch (job) {
    case kJobKmlLog:
        return "Logbook KML files are not available in this build";
    case kJobOziLog:
        return "OziExplorer track files are not available in this build";
    case kJobMpsLog:
        return "MapSource files are not available in this build";
    case kJobReadWaypoints:
    case kJobReadGeoWaypoints:
        return "Waypoint files are not available in this build";
    case kJobWriteWaypoints:
    case kJobWriteWaypoints2:
        return "Waypoint files are not available in this build";
    case kJobIgcToKml:
        return "IGC to KML conversion is not available in this build";
    case kJobDatToKml:
        return "DAT to KML conversion is not available in this build";
    case kJobCompLog:
        return "Competition downloads are not available in this build";
    case kJobWriteCtr:
        return "CTR files are not available in this build";
    case kJobUserName:
        return "The Flymaster user name write is not available in this build";
    case kJobCheckKml:
        return "Logbook KML checks are not available in this build";
    // The job kinds with no case here (none, IGC log, open log and flight list) and any other
    // value get the empty view.
    default:
        return {};
    }
}

}  // namespace zk
