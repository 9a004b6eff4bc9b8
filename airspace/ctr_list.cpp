/*
 * Keeps the application's CTR list. It reads an OpenAir file whole, parses it with parse_openair,
 * puts the result in place of or in front of the current list, offers to number duplicate names,
 * and maps the list view's selected rows onto each CTR's selected flag. load_ctr_file runs read,
 * parse, merge and name fixing in that order. The selected flags stay on the CTRs between
 * commands, so select_ctrs_from_view has to run before selected_ctrs for the copies to match the
 * view.
 */
#include "airspace/ctr_list.h"

#include <cerrno>
#include <cstdio>
#include <iterator>

#include "airspace/openair_reader.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/common/atomic_file.h"

namespace zk::airspace {

namespace {

constexpr std::string_view kReadingCaption = "Reading CTR file";

}  // namespace

int parse_ctr_buffer(App& app, std::string_view text, std::vector<Ctr>& out) {
    std::string message;
    // Each DY record gets its own notice with the line where its CTR starts; parsing goes on after
    // the notice.
    const DyNotice notice = [&app](int start_line) {
        char text_line[80];
        std::snprintf(text_line, sizeof text_line, "CTR at line %d:  DY record (not implemented)", start_line);
        notice_box(app, text_line, kParseCaption);
    };
    const int count = parse_openair(text, out, message, notice);
    // A negative count means the parser put the reason into message, and that message is shown as
    // it stands.
    if (count < 0) error_box(app, message, kParseCaption);
    return count;
}

int read_ctr_file_text(App& app, const std::string& path, std::string& text) {
    text.clear();
    const int error = read_whole_file(path, text);
    if (error != 0) {
        // ENOMEM and EIO get their own text, and any other error code is reported as an open
        // failure.
        system_error_box(app, error == ENOMEM ? "File buffer memory allocation"
                              : error == EIO ? "CTR file read error"
                                             : "Error opening CTR file",
                         error);
        return -1;
    }
    // A file that reads without error but has no bytes is still refused, so the parser never sees
    // empty input.
    if (text.empty()) {
        error_box(app, "File is empty", kReadingCaption);
        return -1;
    }
    return 0;
}

int load_ctr_file(App& app, const std::string& path) {
    app.ui->set_detail(path);
    std::string text;
    if (read_ctr_file_text(app, path, text) != 0) return -1;
    std::vector<Ctr> fresh;
    const int count = parse_ctr_buffer(app, text, fresh);
    if (count < 0) return -1;
    merge_ctr_list(app, std::move(fresh));
    fix_equal_ctr_names(app);
    app.ui->set_status(std::to_string(count) + " CTRs read");
    return count;
}

void merge_ctr_list(App& app, std::vector<Ctr>&& fresh) {
    std::vector<Ctr>& items = app.ctrs.items;
    // An empty list is replaced without a question. Any answer other than Yes also replaces it.
    // With Yes, the new CTRs go before the old ones.
    if (items.empty() || yes_no_box(app, "Keep current CTR list ?", "Read CTR file") != kBoxYes) {
        items = std::move(fresh);
        return;
    }
    items.insert(items.begin(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
}

// Each name that occurs again is numbered in list order. For the names A, A, B, A the result is A,
// A(1), B, A(2). A renamed CTR is marked so that it is never used as a base for numbering. When
// the numbered name would exceed kCtrTextMax, the base is cut so that the suffix still fits.
bool number_equal_names(std::vector<Ctr>& ctrs) {
    const std::size_t n = ctrs.size();
    std::vector<bool> renamed(n, false);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (renamed[i]) continue;
        const std::string name = ctrs[i].name;  // later CTRs compare with the unchanged name
        int number = 0;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (renamed[j] || ctrs[j].name != name) continue;
            any = true;
            renamed[j] = true;
            const std::string suffix = "(" + std::to_string(++number) + ")";
            std::string fixed = name + suffix;
            if (fixed.size() > kCtrTextMax) fixed = name.substr(0, kCtrTextMax - suffix.size()) + suffix;
            ctrs[j].name = std::move(fixed);
        }
    }
    return any;
}

void fix_equal_ctr_names(App& app) {
    std::vector<Ctr>& items = app.ctrs.items;
    bool duplicate = false;
    // Looks for any equal pair first, so the question is asked only when a rename would actually
    // happen.
    for (std::size_t i = 0; i < items.size() && !duplicate; ++i) {
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            if (items[j].name == items[i].name) {
                duplicate = true;
                break;
            }
        }
    }
    if (!duplicate) return;
    if (yes_no_box(app, "Fix name by appending number ?", "Equal CTR name(s)") != kBoxYes) return;
    number_equal_names(items);
}

int select_ctrs_from_view(App& app, std::string_view caption, bool single) {
    std::vector<Ctr>& items = app.ctrs.items;
    // All flags are cleared first, so the flags end up matching only the current view selection.
    for (Ctr& ctr : items) ctr.selected = false;
    int selected = 0;
    for (const int row : app.selected_rows) {
        if (row < 0 || static_cast<std::size_t>(row) >= items.size()) {
            error_box(app, "Program error", "CTR list action");
            return -1;
        }
        // A row listed twice is counted once.
        if (!items[static_cast<std::size_t>(row)].selected) ++selected;
        items[static_cast<std::size_t>(row)].selected = true;
    }
    if (selected == 0) {
        error_box(app, single ? "No CTR selected" : "No CTR(s) selected", caption);
        return 0;
    }
    return selected;
}

std::vector<Ctr> selected_ctrs(const CtrList& list) {
    std::vector<Ctr> out;
    for (const Ctr& ctr : list.items) {
        if (ctr.selected) out.push_back(ctr);
    }
    return out;
}

}  // namespace zk::airspace
