// Shared by the track and waypoint file tests: a scripted Ui with the file
// dialogs' extra questions, temporary folders, files and the peer programs.
#pragma once

#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/ui/scripted_ui.h"
#include "tests/common/test_support.h"

namespace zk::format_test {

// Temporary folders, whole files and peer commands.
using namespace zk::test;

// ScriptedUi plus the dialogs of the file formats.
class FormatUi : public ScriptedUi {
public:
    std::deque<WaypointIdChoice> id_answers;  // empty: Cancel
    // Each id the dialog was asked about, in order.
    std::vector<std::string> id_questions;
    // The same answer is returned for every select_track_dialog call.
    int select_track_answer = 0;
    std::vector<std::vector<std::string>> select_track_rows;
    std::deque<CsvParameterFields> csv_answers;  // offered in turn until one is accepted
    std::deque<FilteredFileAnswer> filtered_answers;  // empty: the single-type dialogs answer
    // Every filtered request, logged before it is answered, whether from the queue or by the base
    // Ui.
    std::vector<FilteredFileRequest> filtered_requests;

    std::optional<FilteredFileAnswer> choose_open_file_filtered(const FilteredFileRequest& request) override {
        return filtered(request, false);
    }
    std::optional<FilteredFileAnswer> choose_save_file_filtered(const FilteredFileRequest& request) override {
        return filtered(request, true);
    }
    // Both filtered overrides go through here. The next queued answer is consumed, or Ui's own
    // open or save version answers once the queue is empty.
    std::optional<FilteredFileAnswer> filtered(const FilteredFileRequest& request, bool save) {
        filtered_requests.push_back(request);
        if (filtered_answers.empty()) {
            return save ? Ui::choose_save_file_filtered(request) : Ui::choose_open_file_filtered(request);
        }
        FilteredFileAnswer answer = filtered_answers.front();
        filtered_answers.pop_front();
        return answer;
    }

    WaypointIdChoice modify_waypoint_id_dialog(std::string_view id) override {
        id_questions.emplace_back(id);
        if (id_answers.empty()) return WaypointIdChoice::Cancel;
        const WaypointIdChoice answer = id_answers.front();
        id_answers.pop_front();
        return answer;
    }
    int select_track_dialog(const std::vector<std::string>& rows) override {
        select_track_rows.push_back(rows);
        return select_track_answer;
    }
    // Queued answers are offered in order, and each one accept rejects is discarded. Once the
    // queue is empty the result is false and fields keeps its prior contents.
    bool csv_parameters_dialog(CsvParameterFields& fields,
                               const std::function<bool(const CsvParameterFields&)>& accept) override {
        while (!csv_answers.empty()) {
            const CsvParameterFields typed = csv_answers.front();
            csv_answers.pop_front();
            if (accept(typed)) {
                fields = typed;
                return true;
            }
        }
        return false;
    }
};

// gpsbabel's unicsv rows (after the header) as fields.
inline std::vector<std::vector<std::string>> unicsv_rows(const std::string& text, std::vector<std::string>& header) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // Strips the CR of CRLF line ends so it does not end up in the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines are skipped, so they become neither the header nor an empty row.
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (const char c : line) {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.push_back(field);
                field.clear();
            } else {
                field.push_back(c);
            }
        }
        // The text after the last comma is kept, so a line ending in a comma gets a trailing empty
        // field.
        fields.push_back(field);
        if (first) {
            header = fields;
            first = false;
        } else {
            rows.push_back(fields);
        }
    }
    return rows;
}

// Index of the first header entry equal to name, or -1 when none matches.
inline int column(const std::vector<std::string>& header, const std::string& name) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace zk::format_test
