// What core logic needs from a user interface: message boxes, the two status
// lines, the dialogs it opens mid-flow, and a way back to the main thread.
//
// Three implementations exist: the Qt shell, a headless one for batch runs,
// and ScriptedUi for tests. New dialogs are added here with a default body so
// that every implementation keeps compiling.
#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/pilot.h"

namespace zk {

// Box results, numbered as the platform's message boxes number them.
inline constexpr int kBoxOk = 1;
inline constexpr int kBoxCancel = 2;
inline constexpr int kBoxYes = 6;
inline constexpr int kBoxNo = 7;

enum class BoxKind { Error, Info, Notice, Confirm, YesNo, YesNoCancel };

// "New Track Log" dialog: current and new track, first/last time and duration.
struct NewTrackLogInfo {
    std::string current_first, current_last, current_duration;
    std::string new_first, new_last, new_duration;
};
enum class NewTrackLogChoice { Overwrite, Append, Cancel };

// Track list dialog: caption and one text per row; the answer is the chosen rows.
struct TrackListRequest {
    std::string caption;
    std::vector<std::string> rows;
};
enum class TrackListButton { Ok, All, Cancel };
struct TrackListAnswer {
    TrackListButton button = TrackListButton::Cancel;
    std::vector<int> selected_rows;  // for Ok
};

// "Split Log" dialog: one row per part of the track, latest part first.
struct SplitLogRequest {
    std::string title;  // "Split track (%s)" or "Split track (%s, %s)"
    std::string text;   // the two explanation lines, separated by '\n'
    std::vector<std::string> rows;
};
struct SplitLogAnswer {
    bool ok = false;                 // false: Cancel or closed
    std::vector<int> selected_rows;  // rows of the request, for OK
};

// "Rotate Track" dialog: start and end position as typed text.
struct RotateTrackFields {
    std::string start_latitude, start_longitude, end_latitude, end_longitude;
};

// "IGC File Format" dialog: the header values, flight number, FR serial and options.
struct IgcFormatFields {
    std::string pilot, flight_number, fr_serial, glider_type, glider_id, site, competition_class;
    bool long_name = false, short_name = false, add_enl = false;
};
// "Save IGC track log from GPS" dialog.
struct IgcRawSaveFields {
    std::string flight_number;
    bool long_name = false, short_name = false;
};

// Shared file dialogs.
struct FileRequest {
    std::string title;
    std::string type_name;  // e.g. "Log files"
    std::string extension;  // e.g. ".log"
    std::string folder;     // starting folder
    std::string file_name;  // suggested name
};

// Open and save dialogs with a list of filters, e.g. label "Ozi files (*.plt)"
// with pattern "*.plt"; filter_index counts from 1 in both directions.
struct FileFilter {
    std::string label;
    std::string pattern;
};
struct FilteredFileRequest {
    std::string title;
    std::vector<FileFilter> filters;
    int filter_index = 1;  // preselected
    std::string folder;
    std::string file_name;
};
struct FilteredFileAnswer {
    std::string path;
    int filter_index = 1;  // the filter chosen when the dialog closed
};

// "Set additional csv parameters": the column switches and the typed window lengths.
struct CsvParameterFields {
    bool absolute_time = false, elapsed_time = false, distance_from_start = false, accumulated_distance = false;
    std::string speed_seconds, vario_seconds, bearing_seconds;
    bool bearing_400 = false;
};

// "Set DSX pilot data": the five data lines as read (cut to 62, 6, 14, 14 and
// 14 characters), the telephone number, and which labels the fields carry.
struct DsxPilotDataFields {
    bool freeflight = true;  // "Freeflight", else "Gliding && motorplanes"
    std::array<std::string, 5> lines;
    std::string telephone;
};

// Answers of "Modify waypoint ID".
enum class WaypointIdChoice { Yes, YesToAll, Skip, Cancel };

// "Save competition log": the pilot's IDs and name, the pilot list and the
// output folder. rows are the pilot list as shown (sorted), row_entries the
// list index of each row; selected_row is -1 for none.
struct CompetitionPilotFields {
    std::string title;
    std::string comp_id, civl_id, pilot_name;
    std::string list_file;
    std::vector<std::string> rows;
    std::vector<int> row_entries;
    int selected_row = -1;
    bool list_enabled = false;
    std::string folder;
    const PilotList* pilots = nullptr;  // the entries behind the rows (typing an ID fills the rest)
    // "B&rowse..." for another list: reads it and refills the list fields; false when nothing changed.
    std::function<bool(CompetitionPilotFields&)> browse_list;
};

// "Select pilot" before an ID upload: the IDs to send, the pilot list and the
// "-NNN" option.
struct SelectPilotFields {
    std::string title;
    std::string comp_id, civl_id;
    std::string list_file;
    std::vector<std::string> rows;
    std::vector<int> row_entries;
    int selected_row = -1;
    bool list_enabled = false;
    bool nnn = false;
    const PilotList* pilots = nullptr;
    std::function<bool(SelectPilotFields&)> browse_list;
};

// Answers of the "File already exists" dialog of the logbook save.
enum class ExistingFileChoice { Append, Overwrite, Cancel };

class Ui {
public:
    virtual ~Ui() = default;

    // Shows a box and returns its result (kBoxOk for the single-button kinds).
    virtual int box(BoxKind kind, std::string_view text, std::string_view caption) = 0;

    virtual void set_status(std::string_view text) = 0;  // "Status" line
    virtual void set_detail(std::string_view text) = 0;  // "Product" line

    // Runs task on the main thread, later. Safe to call from any thread.
    virtual void post(std::function<void()> task) = 0;

    virtual NewTrackLogChoice new_track_log_dialog(const NewTrackLogInfo&) {
        return NewTrackLogChoice::Cancel;
    }
    virtual TrackListAnswer track_list_dialog(const TrackListRequest&) { return {}; }
    // Both return the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> choose_open_file(const FileRequest&) { return std::nullopt; }
    virtual std::optional<std::string> choose_save_file(const FileRequest&) { return std::nullopt; }

    virtual SplitLogAnswer split_log_dialog(const SplitLogRequest&) { return {}; }
    // Shows fields for editing; on OK calls accept with the typed values and closes
    // only when it returns true (it reports its own errors). Returns false when cancelled.
    virtual bool rotate_track_dialog(RotateTrackFields& /*fields*/,
                                     const std::function<bool(const RotateTrackFields&)>& /*accept*/) {
        return false;
    }

    // The two IGC save dialogs, shown with fields; on "&Save" they call accept with
    // the typed values and close only when it returns true (it reports its own
    // errors). Return false when cancelled.
    virtual bool igc_format_dialog(IgcFormatFields& /*fields*/,
                                   const std::function<bool(const IgcFormatFields&)>& /*accept*/) {
        return false;
    }
    virtual bool igc_raw_save_dialog(IgcRawSaveFields& /*fields*/,
                                     const std::function<bool(const IgcRawSaveFields&)>& /*accept*/) {
        return false;
    }

    // The list on screen changed and must be rebuilt (view mode as the shell numbers it).
    virtual void refresh_view(int /*view_mode*/) {}

    // A batch run with a hidden or minimised window must show it normally now
    // (its save failed and the program stays open for the user).
    virtual void show_main_window() {}

    // "File already exists" when saving to a logbook file: "&Append",
    // "&Overwrite" or "&Cancel".
    virtual ExistingFileChoice existing_file_dialog(std::string_view /*file_name*/) {
        return ExistingFileChoice::Cancel;
    }
    // "Select track": one row per track of a file, the first preselected.
    // Returns the chosen row, -1 when cancelled, -2 when OK was pressed with no row chosen.
    virtual int select_track_dialog(const std::vector<std::string>& rows) { return rows.empty() ? -2 : 0; }
    // Open dialog with multiple selection: the chosen paths (possibly none),
    // or nothing when cancelled.
    virtual std::optional<std::vector<std::string>> choose_open_files(const FileRequest&) { return std::nullopt; }

    // Filtered open and save dialogs. Without an implementation of their own they
    // fall back to the single-type dialogs with the preselected filter.
    virtual std::optional<FilteredFileAnswer> choose_open_file_filtered(const FilteredFileRequest& request) {
        return filtered_fallback(request, false);
    }
    virtual std::optional<FilteredFileAnswer> choose_save_file_filtered(const FilteredFileRequest& request) {
        return filtered_fallback(request, true);
    }
    // "Set additional csv parameters": on OK calls accept with the typed values and
    // closes only when it returns true. Returns false when cancelled.
    virtual bool csv_parameters_dialog(CsvParameterFields& /*fields*/,
                                       const std::function<bool(const CsvParameterFields&)>& /*accept*/) {
        return false;
    }
    // "Modify waypoint ID" for an identifier read from a file that needs changing.
    virtual WaypointIdChoice modify_waypoint_id_dialog(std::string_view /*id*/) { return WaypointIdChoice::Cancel; }
    // "Save competition log": on OK calls accept with the typed values and closes
    // only when it returns true. Returns false when cancelled. Without a window
    // the fields as filled (the pilot matched from the list) are taken as they stand.
    virtual bool competition_pilot_dialog(CompetitionPilotFields& fields,
                                          const std::function<bool(const CompetitionPilotFields&)>& accept) {
        return accept(fields);
    }
    // "Select pilot": as above; without a window nothing is uploaded.
    virtual bool select_pilot_dialog(SelectPilotFields& /*fields*/,
                                     const std::function<bool(const SelectPilotFields&)>& /*accept*/) {
        return false;
    }
    // "Set DSX pilot data": on OK the fields hold the typed texts and true comes
    // back; Cancel or closing gives false.
    virtual bool dsx_pilot_data_dialog(DsxPilotDataFields& /*fields*/) { return false; }
    // A notice with an "OK" button and the check box "&Skip further notifications";
    // true when the box was ticked. Without a dialog of its own: a notice box.
    virtual bool skippable_notice(std::string_view text, std::string_view caption) {
        box(BoxKind::Notice, text, caption);
        return false;
    }

private:
    std::optional<FilteredFileAnswer> filtered_fallback(const FilteredFileRequest& request, bool save) {
        FileRequest single;
        single.title = request.title;
        single.folder = request.folder;
        single.file_name = request.file_name;
        const int index = request.filter_index;
        if (index >= 1 && index <= static_cast<int>(request.filters.size())) {
            const FileFilter& filter = request.filters[static_cast<std::size_t>(index - 1)];
            single.type_name = filter.label;
            single.extension = filter.pattern.size() > 1 && filter.pattern != "*.*" ? filter.pattern.substr(1) : "";
        }
        std::optional<std::string> path = save ? choose_save_file(single) : choose_open_file(single);
        if (!path) return std::nullopt;
        return FilteredFileAnswer{std::move(*path), index};
    }
};

}  // namespace zk
