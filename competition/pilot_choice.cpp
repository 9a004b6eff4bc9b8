/*
 * Links a track's competition and CIVL IDs to an entry of the loaded pilot list, and runs the
 * pilot dialog that saves them. pilot_label and pilots_in_label_order build the sorted rows that
 * both pilot dialogs show, and row_entries maps each row back to its list index. match_pilot
 * preselects the pilot whose IDs the track already carries. choose_competition_pilot fills the
 * fields and lets the dialog reload the list through read_pilot_list. It checks typed IDs with
 * parse_id_field and writes them into app.track and the settings only after OK.
 */
#include "competition/pilot_choice.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "competition/pilot_list_decode.h"
#include "competition/pilot_list_file.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/relay/relay.h"

namespace zk {

namespace {

constexpr std::string_view kCheckCaption = "Pilot parameter check";

// Negative IDs mean unknown and show as an empty field; parse_id_field turns an empty field back
// into -1, so unknown survives a round trip through the dialog.
std::string id_text(int32_t id) { return id < 0 ? std::string() : std::to_string(id); }

}  // namespace

std::string pilot_label(const PilotEntry& entry) {
    // Stays empty when both IDs are negative, so the label is the bare name; "Ann" with comp. ID
    // 12 and CIVL ID 345 gives "Ann (comp. 12, CIVL 345)".
    char numbers[64] = "";
    if (entry.comp_id >= 0 && entry.civl_id >= 0) {
        std::snprintf(numbers, sizeof numbers, " (comp. %d, CIVL %d)", entry.comp_id, entry.civl_id);
    } else if (entry.civl_id >= 0) {
        std::snprintf(numbers, sizeof numbers, " (CIVL %d)", entry.civl_id);
    } else if (entry.comp_id >= 0) {
        std::snprintf(numbers, sizeof numbers, " (comp. %d)", entry.comp_id);
    }
    return entry.name + numbers;
}

std::vector<int> pilots_in_label_order(const PilotList& list) {
    // Labels are built once rather than per comparison; the sort compares bytes, so uppercase
    // names come before lowercase ones.
    std::vector<std::string> labels;
    labels.reserve(list.entries.size());
    for (const PilotEntry& entry : list.entries) labels.push_back(pilot_label(entry));
    std::vector<int> order(list.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Indices rather than entries are sorted so a row can be mapped back to the list; stability
    // keeps equal labels in list order, e.g. labels "bob", "Ann", "Ann" give 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&labels](int a, int b) {
        return labels[static_cast<std::size_t>(a)] < labels[static_cast<std::size_t>(b)];
    });
    return order;
}

int match_pilot(const PilotList& list, int32_t comp_id, int32_t civl_id) {
    // Both tests run per entry, so an earlier entry matching only the competition ID wins over a
    // later one matching the CIVL ID. A negative argument disables its test, which the two helpers
    // below rely on.
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        const PilotEntry& entry = list.entries[i];
        if (civl_id >= 0 && entry.civl_id == civl_id) return static_cast<int>(i);
        if (comp_id >= 0 && entry.comp_id == comp_id) return static_cast<int>(i);
    }
    return -1;
}

int pilot_with_comp_id(const PilotList& list, int32_t comp_id) { return match_pilot(list, comp_id, -1); }
int pilot_with_civl_id(const PilotList& list, int32_t civl_id) { return match_pilot(list, -1, civl_id); }

void record_upload_device(PilotList& list, const std::string& owner_tag) {
    // Nothing is recorded without a tag, or when upload_pilot lies outside the list (no pilot
    // chosen for the upload).
    if (owner_tag.empty() || list.upload_pilot < 0 || list.upload_pilot >= list.count()) return;
    auto& devices = list.entries[static_cast<std::size_t>(list.upload_pilot)].devices;
    for (const std::string& device : devices) {
        if (device == owner_tag) return;
    }
    // If every slot is already filled the tag is dropped.
    for (std::string& device : devices) {
        if (device.empty()) {
            device = cut_utf8_bytes(owner_tag, kPilotDeviceMax);
            return;
        }
    }
}

int parse_id_field(std::string_view text, int32_t& id) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Only spaces are trimmed; an empty field is the valid unknown ID -1.
    if (text.empty()) {
        id = -1;
        return 0;
    }
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars rejects a leading '+' and values beyond int32_t; on any failure id keeps its old
    // value.
    if (ec != std::errc{} || ptr != text.data() + text.size() || value < 0) return -1;
    id = value;
    return 0;
}

void fill_competition_pilot_fields(const App& app, CompetitionPilotFields& fields) {
    const TrackLog& track = app.track;
    // snprintf cuts a longer title to fit the 160-byte buffer.
    char title[160];
    if (track.owner_tag.empty()) {
        std::snprintf(title, sizeof title, "Save competition log (%s)", track.instrument_name.c_str());
    } else {
        std::snprintf(title, sizeof title, "Save competition log (%s, %s)", track.instrument_name.c_str(),
                      track.owner_tag.c_str());
    }
    fields.title = title;
    // Start from the track's own IDs; a matching pilot in the list replaces them below.
    fields.comp_id = id_text(track.comp_id);
    fields.civl_id = id_text(track.civl_id);
    fields.pilot_name.clear();
    fields.list_file = app.settings.text("PilotListName");
    fields.folder = app.settings.text("CompDir");
    fields.rows.clear();
    fields.row_entries.clear();
    fields.selected_row = -1;
    fields.list_enabled = !app.pilots.empty();
    fields.pilots = &app.pilots;
    // Without a list the fields keep the track's IDs, with no rows and no selection.
    if (app.pilots.empty()) return;
    fields.row_entries = pilots_in_label_order(app.pilots);
    for (const int entry : fields.row_entries) {
        fields.rows.push_back(pilot_label(app.pilots.entries[static_cast<std::size_t>(entry)]));
    }
    const int match = match_pilot(app.pilots, track.comp_id, track.civl_id);
    // row_entries is a permutation of all list indices, so find always succeeds. Without a match
    // the row holding entry 0 is selected, which need not be row 0: entries "bob", "Ann" give
    // row_entries 1, 0 and row 1.
    const int selected_entry = match >= 0 ? match : 0;
    const auto row = std::find(fields.row_entries.begin(), fields.row_entries.end(), selected_entry);
    fields.selected_row = static_cast<int>(row - fields.row_entries.begin());
    // Only a match replaces IDs and name; otherwise pilot_name stays cleared.
    if (match >= 0) {
        const PilotEntry& entry = app.pilots.entries[static_cast<std::size_t>(match)];
        fields.comp_id = id_text(entry.comp_id);
        fields.civl_id = id_text(entry.civl_id);
        fields.pilot_name = cut_utf8_chars(entry.name, kDialogPilotNameMax);
    }
}

int choose_competition_pilot(App& app) {
    CompetitionPilotFields fields;
    fill_competition_pilot_fields(app, fields);
    // A fresh list rebuilds rows, title and list file, but the name, IDs and folder the user typed
    // are put back, so browsing loses no input.
    fields.browse_list = [&app](CompetitionPilotFields& f) {
        if (read_pilot_list(app, std::nullopt, true) != 0) return false;
        const std::string name = f.pilot_name, comp = f.comp_id, civl = f.civl_id, folder = f.folder;
        fill_competition_pilot_fields(app, f);
        f.pilot_name = name;
        f.comp_id = comp;
        f.civl_id = civl;
        f.folder = folder;
        return true;
    };
    int32_t comp_id = -1;
    int32_t civl_id = -1;
    std::string name;
    std::string folder;
    // Results go into the locals above by reference; returning false after an error box means the
    // typed values are not taken.
    const auto accept = [&](const CompetitionPilotFields& typed) {
        if (parse_id_field(typed.comp_id, comp_id) != 0) {
            error_box(app, "Bad comp. pilot ID", kCheckCaption);
            return false;
        }
        if (parse_id_field(typed.civl_id, civl_id) != 0) {
            error_box(app, "Bad CIVL pilot ID", kCheckCaption);
            return false;
        }
        name = cut_utf8_chars(typed.pilot_name, kDialogPilotNameMax);
        folder = typed.folder;
        return true;
    };
    // The track and settings change only on OK, from the values the last successful accept stored.
    if (!app.ui->competition_pilot_dialog(fields, accept)) return -1;
    app.track.comp_id = comp_id;
    app.track.civl_id = civl_id;
    app.track.pilot_name = name;
    // An empty folder keeps the stored CompDir.
    if (!folder.empty()) app.settings.set_text("CompDir", folder);
    // An unknown competition ID shows as [-1].
    relay_text(app, "Pilot [" + std::to_string(comp_id) + "] " + name);
    return 0;
}

}  // namespace zk
