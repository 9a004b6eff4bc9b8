// "Save &OLC only" and "&Save with IGC": everything before the file dialog.
#pragma once

#include <string>

#include "analysis/olc/olc_claim.h"
#include "analysis/olc/olc_job.h"

namespace zk {

struct OlcClaim {
    bool refused = false;   // the run is halted or not finished: the buttons do nothing
    std::string error;      // a user information message, caption "User information input"
    std::string file_name;  // the IGC file name: the dialog's default name (add ".olc")
    std::string query;      // the text to write first
};

// Checks the user information (rewriting the birth date), names the IGC file
// after the date of the first position and builds the query text of the best
// course. `source` is the instrument of the IGC buffer, or null.
OlcClaim prepare_olc_claim(const OlcJob& job, OlcUserInfo& info, const OlcIgcSource* source);

}  // namespace zk
