/*
 * Runs the "Select pilot" dialog before an ID upload and builds the ID waypoints sent with it.
 * fill_select_pilot_fields shows the list in label order with no row preselected, along with the
 * stored "-NNN" option. The dialog's accept callback checks the typed IDs and records the chosen
 * row. On OK the IDs are written into the chosen list entry, which becomes app.pilots.upload_pilot
 * for record_upload_device. pilot_id_waypoints then turns the IDs into waypoints.
 */
#include "competition/upload_pilot.h"

#include <algorithm>
#include <cstdio>

#include "competition/pilot_choice.h"
#include "competition/pilot_list_file.h"
#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

void fill_select_pilot_fields(const App& app, SelectPilotFields& fields) {
    const TrackLog& track = app.track;
    char title[160];
    if (track.owner_tag.empty()) {
        std::snprintf(title, sizeof title, "Select pilot (%s)", track.instrument_name.c_str());
    } else {
        std::snprintf(title, sizeof title, "Select pilot (%s, %s)", track.instrument_name.c_str(),
                      track.owner_tag.c_str());
    }
    fields.title = title;
    fields.list_file = app.settings.text("PilotListName");
    // Any nonzero CompWptNNN setting means the option is on.
    fields.nnn = app.settings.number("CompWptNNN") != 0;
    fields.rows.clear();
    fields.row_entries.clear();
    fields.selected_row = -1;
    fields.list_enabled = !app.pilots.empty();
    fields.pilots = &app.pilots;
    // Unlike the competition dialog, no row is preselected and the ID fields are left as they are.
    if (app.pilots.empty()) return;
    fields.row_entries = pilots_in_label_order(app.pilots);
    for (const int entry : fields.row_entries) {
        fields.rows.push_back(pilot_label(app.pilots.entries[static_cast<std::size_t>(entry)]));
    }
}

std::optional<PilotIds> select_pilot_for_upload(App& app) {
    constexpr std::string_view kCaption = "Check ID";
    SelectPilotFields fields;
    fill_select_pilot_fields(app, fields);
    fields.browse_list = [&app](SelectPilotFields& f) {
        if (read_pilot_list(app, std::nullopt, true) != 0) return false;
        // Typed IDs survive a reload of the list, while rows and title are rebuilt.
        const std::string comp = f.comp_id, civl = f.civl_id;
        fill_select_pilot_fields(app, f);
        f.comp_id = comp;
        f.civl_id = civl;
        return true;
    };
    PilotIds ids;
    int entry = -1;
    bool nnn = false;
    const auto accept = [&](const SelectPilotFields& typed) {
        if (parse_id_field(typed.comp_id, ids.comp_id) != 0) {
            error_box(app, "Bad comp. ID", kCaption);
            return false;
        }
        if (parse_id_field(typed.civl_id, ids.civl_id) != 0) {
            error_box(app, "Bad CIVL ID", kCaption);
            return false;
        }
        // With both fields empty the user must confirm, or the dialog's values are not taken.
        if (!ids.any() && confirm_box(app, "Both IDs missing, continue ?", kCaption) != kBoxOk) return false;
        // The selected row maps through row_entries to a list index; without a valid selection
        // entry stays -1.
        if (typed.selected_row >= 0 && typed.selected_row < static_cast<int>(typed.row_entries.size())) {
            entry = typed.row_entries[static_cast<std::size_t>(typed.selected_row)];
        }
        nnn = typed.nnn;
        return true;
    };
    if (!app.ui->select_pilot_dialog(fields, accept)) return std::nullopt;
    app.settings.set_number("CompWptNNN", nnn ? 1 : 0);
    // Reset first, so an OK with no selected row leaves no pilot from an earlier upload.
    app.pilots.upload_pilot = -1;
    if (entry >= 0 && entry < app.pilots.count()) {
        PilotEntry& pilot = app.pilots.entries[static_cast<std::size_t>(entry)];
        // The typed IDs replace the entry's own, even when a field was left empty and gives -1.
        pilot.comp_id = ids.comp_id;
        pilot.civl_id = ids.civl_id;
        app.pilots.upload_pilot = entry;
        app.track.pilot_name = pilot.name;
    }
    return ids;
}

std::vector<Waypoint> pilot_id_waypoints(const PilotIds& ids, bool nnn, uint32_t now) {
    std::vector<Waypoint> out;
    // Order is COMPID, CIVLID, then the dash waypoint, and an unknown ID adds nothing. The dash
    // waypoint needs the competition ID: comp. ID 12 with nnn gives "COMPID", "CIVLID" if that ID
    // is known, then "-12" as both id and comment.
    if (ids.comp_id >= 0) out.push_back(make_id_waypoint("COMPID", ids.comp_id, now));
    if (ids.civl_id >= 0) out.push_back(make_id_waypoint("CIVLID", ids.civl_id, now));
    if (nnn && ids.comp_id >= 0) {
        Waypoint dash;
        const std::string name = "-" + std::to_string(ids.comp_id);
        dash.set_id(name);
        dash.set_comment(name);
        dash.time = now;
        out.push_back(dash);
    }
    return out;
}

}  // namespace zk
