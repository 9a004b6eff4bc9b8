// The two batch conversions of the menu: "&Convert .kml files to .igc" and
// "Convert .igc files to .kml", any number of files in one go.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/common/atomic_file.h"

namespace zk {

struct App;

inline constexpr int kConvertKmlToIgc = 0;
inline constexpr int kConvertIgcToKml = 1;

// Pauses that let the user follow the status line.
struct ConvertPacing {
    std::chrono::milliseconds after_read{200};
    std::chrono::milliseconds between_files{1000};
};

// What a caller that runs the conversion off the window's thread watches and
// steers: progress(done, total, name) before each file, and a cancel flag
// looked at between files.
struct ConvertControl {
    std::function<void(int done, int total, const std::string& name)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

// Asks for the files to convert; nullopt when the dialog was cancelled.
std::optional<std::vector<std::string>> choose_files_to_convert(App& app, int direction);

// Converts the files in order; the first error stops the batch, files already
// converted stay. A cancel stops before the next file. Returns the number of
// files converted, or -1 after an error.
int convert_chosen_files(App& app, int direction, const std::vector<std::string>& files,
                         const ConvertPacing& pacing = {}, const FileOps& ops = system_file_ops(),
                         const ConvertControl& control = {});

// Both in one: asks, then converts. -1 also when no file was chosen.
int convert_files(App& app, int direction, const ConvertPacing& pacing = {}, const FileOps& ops = system_file_ops());

// The output name: the text after the last '.' replaced by extension.
std::string converted_name(const std::string& path, std::string_view extension);

}  // namespace zk
