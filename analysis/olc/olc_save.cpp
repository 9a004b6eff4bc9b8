/*
 * Turns a finished, unhalted OlcJob and the user information into a file name and query text. It
 * refuses when saving is not allowed and stops at the first user information error.
 */
#include "analysis/olc/olc_save.h"

#include "core/geodesy/time_base.h"

namespace zk {

OlcClaim prepare_olc_claim(const OlcJob& job, OlcUserInfo& info, const OlcIgcSource* source) {
    OlcClaim claim;
    if (!job.save_allowed() || job.positions().empty()) {
        claim.refused = true;
        return claim;
    }
    int flight_number = 0;
    claim.error = check_user_info(info, flight_number);
    if (!claim.error.empty()) {
        return claim;
    }
    // The date comes from the first position's timestamp, so it names the day the track starts.
    const SystemTime date = date_from_timestamp(job.positions().front().time);
    claim.file_name = olc_igc_file_name(date, flight_number, info.long_file_name, source);
    claim.query = olc_query_text(info, claim.file_name, job.positions(), job.results().claim);
    return claim;
}

}  // namespace zk
