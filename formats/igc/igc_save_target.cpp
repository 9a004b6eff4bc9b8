/*
 * Holds the helpers shared by the interactive IGC saves. The chooser returns a path and a replace
 * flag, and the writer hands that flag to the file writer. The other two helpers split the folder
 * off a path and parse a typed flight number.
 */
#include "formats/igc/igc_save_target.h"

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/igc/igc_file_write.h"

namespace zk {

namespace {
constexpr std::size_t kMaxTypedPath = 256;
}

std::string igc_folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A slash at index 0 keeps the root: "/a.igc" gives "/", "logs/a.igc" gives "logs", and
    // "a.igc" gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

int igc_flight_number(const std::string& text) {
    // "  12 " parses as 12. Empty or all-blank text gives -1. A blank between digits, as in "1 2",
    // fails the digit test.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return -1;
    const std::size_t last = text.find_last_not_of(' ');
    int value = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const char c = text[i];
        // Refusing once the value passes 100000 stops further multiplication, so the result stays
        // far below int overflow.
        if (c < '0' || c > '9' || value > 100000) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<IgcSaveTarget> igc_choose_save_target(App& app, const std::string& proposal) {
    FilteredFileRequest request;
    request.title = "Save track log";
    request.filters.push_back({"IGC track log files (*.igc)", "*.igc"});
    // "All Files" is added only when there is no proposed name.
    if (proposal.empty()) request.filters.push_back({"All Files", "*.*"});
    request.folder = app.settings.text("IgcDir");
    request.file_name = proposal;
    const std::optional<FilteredFileAnswer> chosen = app.ui->choose_save_file_filtered(request);
    if (!chosen || chosen->path.empty()) return std::nullopt;
    IgcSaveTarget target;
    target.path = chosen->path;
    const std::size_t slash = target.path.rfind('/');
    const std::string name = slash == std::string::npos ? target.path : target.path.substr(slash + 1);
    // Only the last path component is searched for a dot, so a dot in a folder name does not stop
    // ".igc" from being added.
    if (chosen->filter_index == 1 && name.find('.') == std::string::npos) {
        // The length is checked before the four characters are appended.
        if (target.path.size() > kMaxTypedPath) {
            error_box(app, "Too long file name", "Error opening file");
            return std::nullopt;
        }
        target.path += ".igc";
    }
    if (igc_file_exists(target.path)) {
        // Any answer other than OK cancels the save, and nothing is returned.
        if (confirm_box(app, "File already exists, overwrite ?", "File creation") != kBoxOk) return std::nullopt;
        target.replace = true;
    }
    return target;
}

int igc_write_target(App& app, const IgcSaveTarget& target, std::string_view bytes) {
    IgcWriteFailure failure;
    if (igc_write_file(target.path, bytes, target.replace, failure) == 0) return 0;
    // Only the Open stage gets the opening message; every other stage is reported as a write
    // error. Both carry the system error code.
    system_error_box(app, failure.stage == IgcWriteStage::Open ? "Error opening file" : "File write error",
                     failure.error_code);
    return -1;
}

}  // namespace zk
