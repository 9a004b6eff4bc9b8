// The two batch conversions of the menu: "&Convert .kml files to .igc" and
// "Convert .igc files to .kml", any number of files in one go.
#pragma once

#include <chrono>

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

// Asks for the files and converts them in order; the first error stops the
// batch, files already converted stay. Returns the number of files
// converted, or -1 after an error or when no file was chosen.
int convert_files(App& app, int direction, const ConvertPacing& pacing = {}, const FileOps& ops = system_file_ops());

// The output name: the text after the last '.' replaced by extension.
std::string converted_name(const std::string& path, std::string_view extension);

}  // namespace zk
