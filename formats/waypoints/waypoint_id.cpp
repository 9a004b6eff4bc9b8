/*
 * Turns an identifier read from a file into the stored one. It tries the strict form first and
 * retries leniently only when the strict attempt returns -2. A lenient read retries at once and
 * counts the change; an interactive read retries only after the user agrees; any other failure is
 * a bad id.
 */
#include "core/geodesy/waypoint_text.h"
#include "core/app/app.h"
#include "formats/waypoints/waypoint_readers.h"

namespace zk {

int read_waypoint_id(WaypointReadContext& context, std::string_view text, std::string& id) {
    const int strict = normalise_waypoint_id(text, true, id);
    if (strict == 0) return kIdTaken;
    // A -2 from the strict attempt is the only failure that leads to a retry; a lenient read
    // changes the id without asking and adds one to ids_changed.
    if (strict == -2 && context.lenient) {
        if (normalise_waypoint_id(text, false, id) != 0) return kIdBad;
        ++context.ids_changed;
        return kIdTaken;
    }
    if (strict != -2 || !context.interactive) return kIdBad;
    // Once "Yes to All" has been answered, later identifiers in the same read skip the dialog and
    // go straight to the lenient retry.
    if (!context.yes_to_all) {
        switch (context.app.ui->modify_waypoint_id_dialog(text)) {
        case WaypointIdChoice::Yes:
            break;
        case WaypointIdChoice::YesToAll:
            context.yes_to_all = true;
            break;
        case WaypointIdChoice::Skip:
            return kIdSkip;
        case WaypointIdChoice::Cancel:
            return kIdCancel;
        }
    }
    return normalise_waypoint_id(text, false, id) == 0 ? kIdTaken : kIdBad;
}

}  // namespace zk
