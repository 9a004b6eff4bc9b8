// The typed open and save dialogs of the track and waypoint files: a filter
// per type ("%s files (*%s)"), then each type once more with "*.*", the
// remembered type preselected, and the type's extension appended to a name
// typed without one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

struct App;

struct FileType {
    std::string_view description;  // "Ozi"
    std::string_view extension;    // ".plt"
};

struct FileChoiceRequest {
    std::string_view title;
    std::vector<FileType> types;
    int remembered = 1;            // 1-based type; anything out of range becomes 1
    bool all_files_entry = false;  // a last "All files (*.*)" entry, never remembered
    // Open dialogs whose reader follows the file: a first entry of every type's
    // extension under this name (the default), each type once, and "All files".
    std::string_view all_types_name;
    std::string folder;
    bool save = false;
};

struct FileChoice {
    std::string path;
    int type = 0;  // 1-based type, 0 for the "All files" entry
};

// Runs the dialog. Nothing when cancelled or after "Too long file name"
// (caption "Error opening file").
std::optional<FileChoice> choose_typed_file(App& app, const FileChoiceRequest& request);

// The folder part of a path ("" for a bare name) and the name after the last '/'.
std::string folder_part(const std::string& path);
std::string name_part(const std::string& path);

// True when the path names an existing file (or anything else the name is taken by).
bool path_exists(const std::string& path);

}  // namespace zk
