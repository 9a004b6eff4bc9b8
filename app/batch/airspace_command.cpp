/*
 * Converts an OpenAir airspace file to GPX, OpenAir or a Google Maps script from the command line,
 * with no window. run_airspace_command checks the arguments and picks the output kind from the
 * extension. It then reads the whole input, parses it into Ctr records and passes them to the
 * chosen writer. Writers that need polygons get a callback that approximates each CTR as waypoints
 * at one fixed current time. The text is written atomically over any existing file, and each
 * failure prints "caption: text" to standard error and returns an exit code.
 */
#include "app/batch/airspace_command.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "airspace/ctr_writers.h"
#include "airspace/openair_reader.h"
#include "airspace/polygon.h"
#include "core/geodesy/time_base.h"
#include "core/model/system_time.h"
#include "formats/common/atomic_file.h"

namespace zk {

namespace {

// The views need not end in NUL, so "%.*s" prints exactly size() bytes of each.
void message(std::string_view caption, std::string_view text) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
}

// Only text is folded: its ASCII capitals are lowered before the comparison, so tail must be given
// in lower case, e.g. "OUT.GPX" matches ".gpx".
bool ends_with(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = text[text.size() - tail.size() + i];
        if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != tail[i]) return false;
    }
    return true;
}

}  // namespace

bool asks_for_airspace(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], "--airspace") == 0; }

int run_airspace_command(int argc, char** argv) {
    constexpr std::string_view kCaption = "Parsing command line";
    std::vector<std::string_view> files;
    bool arcs = true;
    // Scanning starts at 2 because argv[1] is "--airspace"; "--no-arcs" may stand anywhere and
    // every other argument counts as a file name.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-arcs") == 0) {
            arcs = false;
        } else {
            files.emplace_back(argv[i]);
        }
    }
    // Exactly input and output are needed; one or three names are refused with 2 before any file
    // is touched.
    if (files.size() != 2) {
        message(kCaption, "usage: zentrak --airspace IN.txt OUT.gpx|OUT.txt|OUT.js [--no-arcs]");
        return 2;
    }
    const std::string out_path(files[1]);
    enum class Kind { Gpx, OpenAir, Google } kind;
    if (ends_with(out_path, ".gpx")) {
        kind = Kind::Gpx;
    } else if (ends_with(out_path, ".txt")) {
        kind = Kind::OpenAir;
    } else if (ends_with(out_path, ".js")) {
        kind = Kind::Google;
    } else {
        message(kCaption, "The output file must end in .gpx, .txt or .js");
        return 2;
    }

    std::string text;
    const int error = read_whole_file(std::string(files[0]), text);
    if (error != 0) {
        message("Reading CTR file", std::string("Error opening CTR file: ") + std::strerror(error));
        return 2;
    }
    // An empty input is refused before parsing, with its own message.
    if (text.empty()) {
        message("Reading CTR file", "File is empty");
        return 2;
    }
    std::vector<Ctr> ctrs;
    std::string parse_error;
    // DY records are only reported with their starting line, and parsing goes on past them.
    const airspace::DyNotice notice = [](int start_line) {
        message(airspace::kParseCaption, "CTR at line " + std::to_string(start_line) + ":  DY record (not implemented)");
    };
    if (airspace::parse_openair(text, ctrs, parse_error, notice) < 0) {
        message(airspace::kParseCaption, parse_error);
        return 2;
    }

    // now is taken once, so every CTR's polygon is approximated for the same timestamp.
    const uint32_t now = timestamp_from_date(system_time_now());
    const airspace::PolygonSource polygon = [now](const Ctr& ctr, int number, std::vector<Waypoint>& points) {
        return airspace::approximate_ctr(ctr, number, airspace::kDefaultSegmentError, now, points);
    };
    std::string out;
    int made = 0;
    // made stays 0 for OpenAir with arcs, because format_openair returns the text and cannot
    // report a failure.
    switch (kind) {
    case Kind::Gpx:
        made = airspace::format_ctr_gpx(ctrs, polygon, system_time_now(), out);
        break;
    case Kind::Google:
        made = airspace::format_ctr_google(ctrs, polygon, out);
        break;
    case Kind::OpenAir:
        if (arcs) {
            out = airspace::format_openair(ctrs);
        } else {
            made = airspace::format_openair_polygons(ctrs, polygon, out);
        }
        break;
    }
    // Any nonzero result from a writer is reported as an allocation error with exit code 1, and
    // nothing is written.
    if (made != 0) {
        message("Write CTR", "Memory allocation error");
        return 1;
    }
    // result.stage tells a failure to create the file apart from a failure while writing it.
    const FileResult result = write_file_atomically(out_path, out, ReplaceMode::Replace);
    if (!result.ok()) {
        message("Write CTR", std::string(result.stage == FileStage::Create ? "Error opening file: " : "File write error: ") +
                                 std::strerror(result.error));
        return 1;
    }
    std::printf("%zu CTRs written to %s\n", ctrs.size(), out_path.c_str());
    return 0;
}

}  // namespace zk
