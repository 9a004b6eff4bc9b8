/*
 * Implements the CTR airspace menu commands: reading an OpenAir file into the list, writing the
 * selected CTRs as OpenAir (with arcs or as polygons), GPX or a Google Maps script, showing one
 * CTR as waypoints, deleting, and checking the values typed into the edit, segment-accuracy and
 * upload dialogs. The output commands share one path. command_guard and select_ctrs_from_view set
 * the selected flags, selected_ctrs copies the flagged CTRs, and a formatter builds the whole text
 * in memory, taking polygons from ctr_polygon through a PolygonSource. Only then does the save
 * dialog pick a path, and the text is written atomically. The folder last used for opening or
 * saving is kept in the "CtrDir" setting. A return of -1 means a check failed, a dialog was
 * cancelled or a write failed.
 */
#include "airspace/ctr_commands.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "airspace/ctr_list.h"
#include "airspace/ctr_writers.h"
#include "airspace/polygon.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/model/system_time.h"
#include "formats/common/atomic_file.h"

namespace zk::airspace {

namespace {

// This limit is checked only when the chosen path has no extension, before ".txt" may be appended
// to it.
constexpr std::size_t kMaxFileName = 256;

// Only '/' counts as a separator, and the last dot must follow the last slash: "/a.b/c" gives
// slash 4 and dot 2, so it has no extension, while "c.txt" has one.
bool has_extension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// The shared save dialog: "Save CTR(s)", "CTR files", the extension given.
std::optional<std::string> choose_ctr_save(App& app, std::string_view extension) {
    FileRequest request;
    request.title = "Save CTR(s)";
    request.type_name = "CTR files";
    request.extension = std::string(extension);
    request.folder = app.settings.text("CtrDir");
    std::optional<std::string> chosen = app.ui->choose_save_file(request);
    // A cancelled dialog and an empty answer both count as no choice.
    if (!chosen || chosen->empty()) return std::nullopt;
    // The extension is appended only when the name has none. "area" becomes "area.gpx", but a
    // chosen "area.txt" stays as it is even in the GPX command.
    if (!has_extension(*chosen)) *chosen += extension;
    const std::string folder = folder_of(*chosen);
    // The folder is remembered as soon as a path is chosen, before anything is written, so a
    // failed write still updates "CtrDir".
    if (!folder.empty()) app.settings.set_text("CtrDir", folder);
    return chosen;
}

// Replaces any existing file through write_file_atomically. The message depends on the failing
// stage: Create gives "Error opening file" and every later stage gives "File write error". Returns
// 0 or -1.
int save_text(App& app, const std::string& path, std::string_view text) {
    const FileResult result = write_file_atomically(path, text, ReplaceMode::Replace);
    if (result.ok()) return 0;
    system_error_box(app, result.stage == FileStage::Create ? "Error opening file" : "File write error",
                     result.error);
    return -1;
}

// View, busy and selection checks shared by the output commands; the selected copies.
std::optional<std::vector<Ctr>> selected_for(App& app, std::string_view caption) {
    if (command_guard(app, caption, kViewCtr) != 0) return std::nullopt;
    if (select_ctrs_from_view(app, caption) <= 0) return std::nullopt;
    // The formatters work on these copies, so the list itself is untouched while the text is
    // built.
    return selected_ctrs(app.ctrs);
}

// The lambda holds app by reference, so the returned source must not outlive app. It passes the
// polygon number through to ctr_polygon unchanged.
PolygonSource polygon_of(App& app) {
    return [&app](const Ctr& ctr, int number, std::vector<Waypoint>& points) {
        return ctr_polygon(app, ctr, number, points);
    };
}

// The text is built before the save dialog opens, so a formatting failure is reported before the
// user chooses a file. gpx selects format_ctr_gpx, stamped with the current system time, and
// otherwise format_ctr_google is used.
int write_polygon_file(App& app, std::string_view caption, std::string_view extension, bool gpx) {
    const std::optional<std::vector<Ctr>> ctrs = selected_for(app, caption);
    if (!ctrs) return -1;
    std::string text;
    const int made = gpx ? format_ctr_gpx(*ctrs, polygon_of(app), system_time_now(), text)
                         : format_ctr_google(*ctrs, polygon_of(app), text);
    // The track log view is refreshed after formatting, whether or not formatting succeeded.
    app.ui->refresh_view(kViewTrackLog);
    if (made != 0) {
        error_box(app, "Memory allocation error", caption);
        return -1;
    }
    const std::optional<std::string> path = choose_ctr_save(app, extension);
    if (!path) return -1;
    if (save_text(app, *path, text) != 0) return -1;
    app.ui->set_status(*path + " written");
    return 0;
}

}  // namespace

int read_ctr_file_command(App& app) {
    constexpr std::string_view kCaption = "Read CTR file";
    // Reading is refused while any transfer job is running (transfer_busy nonzero).
    if (app.jobs.transfer_busy.load() != 0) {
        error_box(app, "Busy GPS driver", kCaption);
        return -1;
    }
    FilteredFileRequest request;
    request.title = "Read CTR";
    request.filters = {{"OpenAir files (*.txt)", "*.txt"}, {"All Files", "*.*"}};
    request.folder = app.settings.text("CtrDir");
    const std::optional<FilteredFileAnswer> answer = app.ui->choose_open_file_filtered(request);
    if (!answer || answer->path.empty()) return -1;
    std::optional<std::string> chosen = answer->path;
    // The length check and the ".txt" default apply only to names without an extension. With
    // filter_index 1, "zones" becomes "zones.txt"; with any other index the name is loaded as
    // typed.
    if (!has_extension(*chosen)) {
        if (chosen->size() > kMaxFileName) {
            error_box(app, "Too long file name", "Error opening file");
            return -1;
        }
        if (answer->filter_index == 1) *chosen += ".txt";
    }
    const std::string folder = folder_of(*chosen);
    // The folder is stored before loading, so a file that fails to parse still updates "CtrDir".
    if (!folder.empty()) app.settings.set_text("CtrDir", folder);
    const int count = load_ctr_file(app, *chosen);
    // The CTR view is refreshed even when loading failed, since the list may have changed before a
    // later step failed.
    app.ui->refresh_view(kViewCtr);
    return count;
}

int write_ctrs_openair(App& app, bool arcs) {
    constexpr std::string_view kCaption = "Write CTR";
    const std::optional<std::vector<Ctr>> ctrs = selected_for(app, kCaption);
    if (!ctrs) return -1;
    std::string text;
    // With arcs, format_openair writes the stored segments as V, DP, DC, DA and DB records.
    // Without arcs, each CTR becomes a DP-only polygon built by ctr_polygon. Both forms are saved
    // as ".txt".
    if (arcs) {
        text = format_openair(*ctrs);
    } else if (format_openair_polygons(*ctrs, polygon_of(app), text) != 0) {
        error_box(app, "File buffer memory allocation error", "Make CTR file buffer");
        return -1;
    }
    const std::optional<std::string> path = choose_ctr_save(app, ".txt");
    if (!path) return -1;
    return save_text(app, *path, text);
}

int write_ctrs_gpx(App& app) { return write_polygon_file(app, "Save CTR(s) in .gpx file", ".gpx", true); }

int write_ctrs_google(App& app) { return write_polygon_file(app, "Save CTR(s) in Google API file", ".txt", false); }

int show_ctr_as_waypoints(App& app) {
    constexpr std::string_view kCaption = "Show CTR";
    if (command_guard(app, kCaption, kViewCtr) != 0) return -1;
    // single only changes the wording of the "nothing selected" message.
    if (select_ctrs_from_view(app, kCaption, true) <= 0) return -1;
    // Only the first selected CTR in list order is shown, even when several rows are selected. Its
    // polygon replaces the whole waypoint list and switches the view.
    for (std::size_t i = 0; i < app.ctrs.items.size(); ++i) {
        if (!app.ctrs.items[i].selected) continue;
        std::vector<Waypoint> points;
        if (ctr_polygon(app, app.ctrs.items[i], static_cast<int>(i), points) < 0) {
            error_box(app, "Memory allocation error", kCaption);
            return -1;
        }
        app.waypoints.items = std::move(points);
        app.view_mode = kViewWaypoints;
        app.ui->refresh_view(kViewWaypoints);
        return 0;
    }
    return -1;
}

int delete_selected_ctrs(App& app) {
    constexpr std::string_view kCaption = "Edit CTR";
    if (command_guard(app, kCaption, kViewCtr) != 0) return -1;
    if (select_ctrs_from_view(app, kCaption) <= 0) return -1;
    // select_ctrs_from_view has just reset every flag from the view rows, so only the currently
    // selected rows are removed.
    std::erase_if(app.ctrs.items, [](const Ctr& ctr) { return ctr.selected; });
    app.ui->refresh_view(kViewCtr);
    return 0;
}

int accept_ctr_edit(App& app, std::string_view text, std::string_view warning_distance, Ctr& ctr) {
    constexpr std::string_view kCaption = "Edit CTR";
    if (text.empty()) {
        error_box(app, "Missing text", kCaption);
        return -1;
    }
    if (warning_distance.empty()) {
        error_box(app, "Missing warning distance input", kCaption);
        return -1;
    }
    // Only digits are accepted, with no sign or blanks. Because the cap is checked before each
    // multiply, the largest value reached is 100000000 * 10 + 9 = 1000000009, which still fits
    // int32_t. For example, "250" gives 250 and "25 0" is rejected.
    long distance = 0;
    for (const char c : warning_distance) {
        if (c < '0' || c > '9' || distance > 100000000) {
            error_box(app, "Bad warning distance format", kCaption);
            return -1;
        }
        distance = distance * 10 + (c - '0');
    }
    std::vector<Ctr> parsed;
    // Only the first parsed CTR is kept and any further ones are dropped. When parsing yields
    // nothing, ctr is left unchanged.
    if (parse_ctr_buffer(app, text, parsed) <= 0 || parsed.empty()) return -1;
    ctr = std::move(parsed.front());
    ctr.warning_distance = static_cast<int32_t>(distance);
    return 0;
}

std::string_view new_ctr_template() {
    // Lines starting with '*' are OpenAir comments that guide the user. The template has no AC
    // line, so a new CTR begins with its AN record.
    return "*Airspace name\r\nAN Put airspace name here\r\n*Airspace floor (Remark)\r\nAL Put floor remark here\r\n"
           "*Airspace ceiling\r\nAH Put ceiling remark here\r\n*Use records V, DP, DA, DB or DC\r\n"
           "*Pos. formats: DD.dd... or DD:MM.mm... or DD:MM:SS.s\r\n";
}

int accept_segment_error(App& app, std::string_view text) {
    constexpr std::string_view kCaption = "Set segment error";
    if (text.empty()) {
        error_box(app, "Missing input", kCaption);
        return -1;
    }
    long value = 0;
    std::size_t at = 0;
    // A leading '-' is accepted syntactically, so "-5" gets the specific "Use 1m or greater"
    // message rather than "Bad input", while "-" alone is "Bad input".
    const bool negative = text[0] == '-';
    if (negative) ++at;
    if (at >= text.size()) {
        error_box(app, "Bad input", kCaption);
        return -1;
    }
    for (; at < text.size(); ++at) {
        // The same cap as the warning distance keeps the value at or below 1000000009 before the
        // int32_t cast.
        if (text[at] < '0' || text[at] > '9' || value > 100000000) {
            error_box(app, "Bad input", kCaption);
            return -1;
        }
        value = value * 10 + (text[at] - '0');
    }
    // Zero passes the digit check but is refused here; "1" is the smallest value stored.
    if (negative || value < 1) {
        error_box(app, "Use 1m or greater", kCaption);
        return -1;
    }
    app.settings.set_number("CtrSegError", static_cast<int32_t>(value));
    return 0;
}

// Compares each pair of selected names on their first 17 bytes and stops at the first equal pair.
// For two names 18 bytes long that differ only in the last byte, the prefixes are equal and cut is
// true, so the message that mentions the length limit appears. Two identical short names give the
// plain message.
int check_flytec_ctr_names(App& app) {
    const std::vector<Ctr>& items = app.ctrs.items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].selected) continue;
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            if (!items[j].selected) continue;
            const std::string_view a = std::string_view(items[i].name).substr(0, 17);
            const std::string_view b = std::string_view(items[j].name).substr(0, 17);
            if (a != b) continue;
            const bool cut = items[i].name.size() > 17 || items[j].name.size() > 17;
            error_box(app,
                      cut ? "One or more of the selected CTRs have equal\r\nnames after limiting the length to fit the GPS"
                          : "One or more of the selected CTRs have equal names",
                      "Upload CTR");
            return -1;
        }
    }
    return 0;
}

}  // namespace zk::airspace
