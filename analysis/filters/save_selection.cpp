/*
 * Prepares the positions that a save writes. It copies the selection through the gap split, asks
 * for confirmation when only one position is left, then applies the vario filter and reports how
 * many positions it removed.
 */
#include "analysis/filters/save_selection.h"

#include <cerrno>
#include <string>

#include "analysis/filters/selection.h"
#include "analysis/filters/vario_filter.h"
#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

bool positions_to_save(App& app, std::string_view caption, std::vector<TrackPoint>& points) {
    const int copied = copy_selected_positions(app, points);
    if (copied < 0) {
        system_error_box(app, "Track log memory allocation", ENOMEM);
        return false;
    }
    if (copied == 0) {
        error_box(app, "No position(s) selected", caption);
        return false;
    }
    // Anything but OK abandons the save.
    if (copied == 1 && confirm_box(app, "Only one position selected, continue ?", caption) != kBoxOk) return false;
    points.resize(static_cast<std::size_t>(copied));

    const int32_t limit = app.settings.number("VarioFilter");
    // A negative setting is passed as 0.
    const int removed = vario_filter(points, limit > 0 ? static_cast<uint32_t>(limit) : 0U);
    if (removed > 0) {
        info_box(app, std::to_string(removed) + " positions have been removed due to vario filtering", caption);
    }
    return true;
}

}  // namespace zk
