/*
 * Batch-converts chosen files between KML logbooks and IGC logs, one file after another.
 * convert_chosen_files builds one Converter for the whole batch. For each file the Converter
 * checks the path length and extension, reads the file, and decodes it in the chosen direction. It
 * then writes the result beside the input under the other extension. Status lines read "(n) name:
 * stage", and any error shows a box with the direction's caption and ends the batch. Progress and
 * the cancel flag are checked before each file, and the pause between files ends early on a
 * cancel.
 */
#include "formats/kml/kml_convert.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/app/file_errors.h"
#include "core/geodesy/time_base.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/model/system_time.h"
#include "formats/common/text_buffer.h"
#include "formats/igc/igc_encode.h"
#include "formats/igc/igc_parse.h"
#include "formats/kml/kml_analysis.h"
#include "formats/kml/kml_hash.h"
#include "formats/kml/kml_read.h"

namespace zk {

namespace {

// Paths longer than this are refused with "Too long filename" before any extension check or read.
constexpr std::size_t kMaxPath = 260;
// Base names are cut to this many bytes for the status line and the progress callback.
constexpr std::size_t kShownNameRoom = 70;
// This text is used for every allocation failure here, and it is also handed to the track analysis
// as its own memory message.
constexpr std::string_view kMemoryError = "Memory allocation  error";

// One row per menu command: caption heads the error boxes, title heads the open dialog, and the
// extensions pick the dialog filter, the accepted input and the output name.
struct Direction {
    const char* caption;
    const char* title;
    const char* input_extension;  // without the dot, compared without case
    const char* output_extension;
};

// Row 0 is kml to igc and row 1 is igc to kml; direction_of picks the row.
constexpr Direction kDirections[] = {
    {"Convert .kml to .igc", "Convert .kml file(s) to .igc", "kml", "igc"},
    {"Convert .igc to .kml", "Convert .igc file(s) to .kml", "igc", "kml"},
};

// Byte-wise ASCII compare that ignores case, so "KML" matches "kml"; texts of different lengths
// never match.
bool same_without_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Only '/' counts as a separator, so "/logs/a.igc" gives "a.igc" and a path without '/' is kept
// whole before the cut.
std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > kShownNameRoom) name.resize(kShownNameRoom);
    return name;
}

// Holds references to the app, direction, pacing and file operations, so all four must outlive it.
// shown_ is rebuilt for each file and prefixes every status line.
class Converter {
public:
    Converter(App& app, const Direction& d, const ConvertPacing& pacing, const FileOps& ops)
        : app_(app), d_(d), pacing_(pacing), ops_(ops) {}

    // 0 when converted, -1 after the error box.
    int convert(const std::string& path, int number, uint32_t now) {
        if (path.size() > kMaxPath) return error("Too long filename");
        const std::size_t dot = path.rfind('.');
        const std::size_t slash = path.rfind('/');
        // The extension must follow the last '/'. "dir.kml/track" fails because its dot lies in a
        // folder name, and "track." fails because its extension is empty.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
            !same_without_case(std::string_view(path).substr(dot + 1), d_.input_extension)) {
            return error("File contains invalid extension");
        }
        char prefix[24];
        // number counts down through the batch, so three files show "(3) ", "(2) ", "(1) ".
        std::snprintf(prefix, sizeof prefix, "(%d) ", number);
        shown_ = prefix + base_name(path);
        app_.ui->set_status(shown_ + ": Reading");
        std::string text;
        if (read(path, text) != 0) return -1;
        // Pauses so that the "Reading" status stays visible for a moment.
        std::this_thread::sleep_for(pacing_.after_read);

        std::string output;
        // The input extension of the direction decides which decoder runs.
        if (std::string_view(d_.input_extension) == "kml") {
            if (kml_to_igc(text, now, output) != 0) return -1;
        } else {
            if (igc_to_kml(text, now, output) != 0) return -1;
        }
        app_.ui->set_status(shown_ + ": Saving");
        // The output goes beside the input with its extension swapped; Replace mode overwrites an
        // output already there.
        const FileResult written =
            write_file_atomically(converted_name(path, d_.output_extension), output, ReplaceMode::Replace, ops_);
        if (!written.ok()) {
            // A failure while creating the file is reported as an open error; a failure at any
            // later stage is reported as a write error.
            return error(written.stage == FileStage::Create ? "File open error" : "File write error");
        }
        return 0;
    }

    // Shows the box under the direction's caption and returns -1, so callers can return its result
    // directly.
    int error(std::string_view text) {
        error_box(app_, text, d_.caption);
        return -1;
    }

private:
    // Maps the read failure to a message: ENOMEM is a memory error, the errors about a missing or
    // unsuitable path are open errors, and any other nonzero code is a read error. A file that
    // reads but is empty is refused too.
    int read(const std::string& path, std::string& text) {
        const int failure = read_whole_file(path, text);
        if (failure == ENOMEM) return error(kMemoryError);
        if (failure == ENOENT || failure == EACCES || failure == EISDIR || failure == ENOTDIR ||
            failure == kErrorNotRegularFile) {
            return error("File open error");
        }
        if (failure != 0) return error("File read error");
        if (text.empty()) return error("Empty file");
        return 0;
    }

    int kml_to_igc(const std::string& text, uint32_t now, std::string& output) {
        KmlTrackRead track;
        // A result of 0 from read_kml_track means the text did not decode.
        if (read_kml_track(app_, text, true, track) == 0) return error("File decode error");
        IgcEncodeRequest request;
        request.points = track.points;
        request.download_time = date_from_timestamp(now);
        IgcEncoded encoded;
        // A result of 0 or below from the encoder is reported as a memory error.
        if (igc_encode(request, encoded) <= 0) return error(kMemoryError);
        output = std::move(encoded.text);
        return 0;
    }

    int igc_to_kml(const std::string& text, uint32_t now, std::string& output) {
        IgcParseResult parsed;
        // A result of 0 from igc_parse means the text did not decode.
        if (igc_parse(text, parsed) == 0) return error("File decode error");
        app_.ui->set_status(shown_ + ": Analysing");
        FlightStats stats;
        // The analysis shows its own box with the given message and caption, so only -1 is
        // returned here.
        if (analyse_track_for_kml(app_, parsed.points, stats, kMemoryError, d_.caption) != 0) return -1;
        KmlFolderInput input = kml_input_from_stats(stats, kml_gap_setting(app_));
        // Output made by conversion gets this batch's time as its download time and carries no
        // signature, no pilot ids and no UTC mark. Pressure altitudes are always written.
        input.download_time = now;
        input.sign = false;
        input.ids_present = false;
        input.utc = false;
        input.pressure_altitude = true;
        TextBuffer buffer;
        // The folder gets an empty description and no instrument.
        if (buffer.append(kLogbookHeader) != 0 ||
            kml_track_folder(buffer, input, {}, std::nullopt, kml_key_constant(app_.settings)) != 0 ||
            buffer.append(kLogbookTrailer) != 0) {
            return error(kMemoryError);
        }
        output = buffer.take();
        return 0;
    }

    App& app_;
    const Direction& d_;
    const ConvertPacing& pacing_;
    const FileOps& ops_;
    std::string shown_;
};

const Direction& direction_of(int direction) {
    // Any value other than kConvertKmlToIgc selects igc to kml.
    return kDirections[direction == kConvertKmlToIgc ? 0 : 1];
}

// The pause between files, cut short by a cancel.
template <typename Cancelled>
void pause_unless_cancelled(std::chrono::milliseconds pause, const Cancelled& cancelled) {
    // Sleeps in 50 ms steps and checks the cancel flag before each step, so a cancel ends the
    // pause within about one step. A 120 ms pause sleeps 50, 50 and then 20 ms.
    constexpr std::chrono::milliseconds kStep{50};
    for (std::chrono::milliseconds left = pause; left.count() > 0 && !cancelled(); left -= kStep) {
        std::this_thread::sleep_for(std::min(left, kStep));
    }
}

}  // namespace

// Keeps the path up to and including its last '.' anywhere in the path, or adds one when there is
// none. "a.kml" with "igc" gives "a.igc", and "a" gives "a.igc".
std::string converted_name(const std::string& path, std::string_view extension) {
    const std::size_t dot = path.rfind('.');
    return path.substr(0, dot == std::string::npos ? path.size() : dot + 1) +
           (dot == std::string::npos ? "." : "") + std::string(extension);
}

std::optional<std::vector<std::string>> choose_files_to_convert(App& app, int direction) {
    const Direction& d = direction_of(direction);
    FileRequest request;
    request.title = d.title;
    request.type_name = "Log files";
    request.extension = std::string(".") + d.input_extension;
    // The dialog opens in the folder stored under the TrackLogDir setting.
    request.folder = app.settings.text("TrackLogDir");
    return app.ui->choose_open_files(request);
}

int convert_chosen_files(App& app, int direction, const std::vector<std::string>& files, const ConvertPacing& pacing,
                         const FileOps& ops, const ConvertControl& control) {
    const Direction& d = direction_of(direction);
    // Taken once, so every file of the batch records the same download time.
    const uint32_t now = timestamp_from_date(system_time_now());
    Converter converter(app, d, pacing, ops);
    // An empty list shows a box and returns -1, unlike a cancelled dialog in convert_files.
    if (files.empty()) {
        return converter.error("No file(s) selected");
    }
    // A null cancel pointer means the batch can never be cancelled.
    const auto cancelled = [&control] { return control.cancel != nullptr && control.cancel->load(); };
    const int total = static_cast<int>(files.size());
    int converted = 0;
    for (const std::string& path : files) {
        if (cancelled()) break;
        // progress receives the number already converted, so the first call reports 0 of total.
        if (control.progress) control.progress(converted, total, base_name(path));
        // The first failing file returns at once; outputs already written stay, and no final
        // status is set.
        if (converter.convert(path, total - converted, now) != 0) {
            return -1;
        }
        ++converted;
        // No pause follows the last file.
        if (converted < total) pause_unless_cancelled(pacing.between_files, cancelled);
    }
    char status[64];
    // Errors return early, so fewer converted than total here can only come from a cancel.
    if (converted < total) {
        std::snprintf(status, sizeof status, "Cancelled: %d file(s) converted", converted);
    } else {
        std::snprintf(status, sizeof status, "%d file(s) converted", converted);
    }
    app.ui->set_status(status);
    return converted;
}

int convert_files(App& app, int direction, const ConvertPacing& pacing, const FileOps& ops) {
    const std::optional<std::vector<std::string>> chosen = choose_files_to_convert(app, direction);
    // A cancelled dialog returns -1 without a box.
    if (!chosen) {
        return -1;  // cancelled
    }
    return convert_chosen_files(app, direction, *chosen, pacing, ops);
}

}  // namespace zk
