/*
 * Provides small path helpers and choose_typed_file, which builds a filter list for the dialogs
 * reached through app.ui and maps the chosen filter index back to a 1-based type. With
 * all_types_name set, it always shows an open dialog: a combined entry first, then one entry per
 * type, then All files. Otherwise each type appears twice, first with its extension and then with
 * "*.*", followed by an optional All files entry. The remembered type is preselected, and the
 * type's extension is added to a name typed without one.
 */
#include "formats/tracks/file_choice.h"

#include <sys/stat.h>

#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

namespace {
constexpr std::size_t kMaxTypedName = 256;
}

std::string folder_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A path directly under the root keeps "/": "/track.plt" gives "/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string name_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool path_exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<FileChoice> choose_typed_file(App& app, const FileChoiceRequest& request) {
    const int count = static_cast<int>(request.types.size());
    FilteredFileRequest dialog;
    dialog.title = std::string(request.title);
    dialog.folder = request.folder;
    if (!request.all_types_name.empty()) {
        std::string patterns;
        for (const FileType& t : request.types) {
            // For example, types ".plt" and ".gpx" give "*.plt *.gpx".
            patterns += (patterns.empty() ? "*" : " *") + std::string(t.extension);
        }
        dialog.filters.push_back({std::string(request.all_types_name) + " (" + patterns + ")", patterns});
        for (const FileType& t : request.types) {
            dialog.filters.push_back({std::string(t.description) + " files (*" + std::string(t.extension) + ")",
                                      "*" + std::string(t.extension)});
        }
        dialog.filters.push_back({"All files (*.*)", "*"});
        dialog.filter_index = 1;
        const std::optional<FilteredFileAnswer> answer = app.ui->choose_open_file_filtered(dialog);
        if (!answer || answer->path.empty()) return std::nullopt;
        FileChoice choice;
        choice.path = answer->path;
        const int index = answer->filter_index;
        // Filter indices here are 1-based. With two types, 1 (combined) gives 0, 2 gives 1, 3
        // gives 2, and 4 (All files) gives 0. The save flag plays no part in this branch.
        choice.type = index >= 2 && index <= count + 1 ? index - 1 : 0;
        return choice;
    }
    for (const FileType& t : request.types) {
        dialog.filters.push_back({std::string(t.description) + " files (*" + std::string(t.extension) + ")",
                                  "*" + std::string(t.extension)});
    }
    for (const FileType& t : request.types) {
        dialog.filters.push_back({std::string(t.description) + " files (*.*)", "*.*"});
    }
    if (request.all_files_entry) dialog.filters.push_back({"All files (*.*)", "*.*"});
    // The first count entries are the typed ones, so only they can be preselected.
    dialog.filter_index = request.remembered >= 1 && request.remembered <= count ? request.remembered : 1;

    const std::optional<FilteredFileAnswer> answer =
        request.save ? app.ui->choose_save_file_filtered(dialog) : app.ui->choose_open_file_filtered(dialog);
    if (!answer || answer->path.empty()) return std::nullopt;
    FileChoice choice;
    choice.path = answer->path;
    const int index = answer->filter_index;
    // Both entries of a type fold to the same type. With 3 types, index 5, the second "*.*" entry,
    // gives (5 - 1) % 3 + 1 = 2, and index 7 (All files) gives 0.
    choice.type = index >= 1 && index <= 2 * count ? (index - 1) % count + 1 : 0;
    // Only the name after the last '/' is checked, so a dot in a folder name does not count as an
    // extension.
    if (choice.type > 0 && name_part(choice.path).find('.') == std::string::npos) {
        // The length is checked before the extension is appended.
        if (choice.path.size() > kMaxTypedName) {
            error_box(app, "Too long file name", "Error opening file");
            return std::nullopt;
        }
        choice.path += std::string(request.types[static_cast<std::size_t>(choice.type - 1)].extension);
    }
    return choice;
}

}  // namespace zk
