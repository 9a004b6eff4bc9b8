/*
 * Turns the command line into app.batch's BatchRecord. A text that names a file opens that track
 * log. Otherwise the text is fed one character at a time through a small tokenizer that collects
 * "/KEYWORD[=value]" items. Each completed item is matched in a keyword table, and its handler
 * checks the value and fills record fields. After the last item, finish checks that the job has a
 * device target and is supported by the build. IGC and DAT to KML conversions run at once and end
 * the program. Any refusal shows a box under kParseCaption, drops app.batch and sets the refused
 * exit code. command_line_from_args rebuilds one line from argv.
 */
#include "app/batch/command_line.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "app/batch/batch_features.h"
#include "app/batch/conversions.h"
#include "app/batch/job_targets.h"
#include "app/batch/number_forms.h"
#include "competition/pilot_list_file.h"
#include "core/relay/relay.h"

namespace zk {

namespace {

// Tokenizer states.
constexpr int32_t kBetweenItems = 0;
// The keyword runs until a blank, '=' or the final NUL.
constexpr int32_t kInKeyword = 1;
// An unquoted value runs until a blank or the final NUL, so it cannot hold blanks.
constexpr int32_t kInValue = 2;
// A quoted value runs until the closing quote or the end of the text, so it may hold blanks.
constexpr int32_t kInQuotedValue = 3;

// Returning -1 lets a handler end with "return refuse(...)".
int refuse(App& app, std::string_view message) {
    error_box(app, message, kParseCaption);
    return -1;
}

// Cuts text to at most max bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string_view text, std::size_t max) {
    // When the byte at max is a continuation byte, end backs up to the lead byte and the whole
    // sequence is dropped. For 'a',0xC3,0xA9 with max 2, text[2] is 0xA9, end becomes 1 and "a" is
    // kept.
    if (text.size() <= max) {
        return std::string(text);
    }
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
        --end;
    }
    return std::string(text.substr(0, end));
}

// Drops a multi-byte sequence left incomplete at the end of text.
void trim_incomplete_utf8(std::string& text) {
    // Up to four trailing continuation bytes are counted, and lead stops just after their lead
    // byte.
    std::size_t lead = text.size();
    int continuation = 0;
    while (lead > 0 && continuation < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0U) == 0x80U) {
        --lead;
        ++continuation;
    }
    // If the text is empty or holds only continuation bytes, no lead byte exists and nothing is
    // cut.
    if (lead == 0) {
        return;
    }
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    // The lead byte's top bits give how many continuation bytes it needs: 0xF0 and above 3, 0xE0
    // 2, 0xC0 1, ASCII 0. A text ending in 0xE2,0x82 has one but needs two.
    const int expected = first >= 0xF0U ? 3 : first >= 0xE0U ? 2 : first >= 0xC0U ? 1 : 0;
    if (expected > continuation) {
        // Cutting at lead - 1 drops the incomplete lead byte together with the continuation bytes
        // after it.
        text.resize(lead - 1);
    }
}

// Only ASCII letters change; UTF-8 bytes pass through as they are.
std::string upper_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// An empty text is false, and signs or blanks fail, so "/COM=" and "/COM=-1" are refused before
// any number is parsed.
bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string com_name(int32_t number) {
    char name[32];
    // Numbers from 10 up take the \\.\COMn device form and smaller ones the plain form: 3 gives
    // "COM3" and 12 gives "\\.\COM12".
    std::snprintf(name, sizeof name, number < 10 ? "COM%d" : "\\\\.\\COM%d", number);
    return name;
}

bool is_regular_file(const std::string& path) {
    // stat must succeed and report a regular file, so a directory or a missing path gives false.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A text that names a file rather than keyword items.
bool is_file_name(std::string_view text) {
    // Any text not starting with '/' is a file name, e.g. "track.igc"; an empty text counts as one
    // too.
    if (text.empty() || text[0] != '/') {
        return true;
    }
    // A leading '/' may begin an absolute path or a keyword. A second '/' in the first word, as in
    // "/home/a.kml", marks a path. Otherwise, "/KML_LOG=x" is read as keywords unless the whole
    // text names an existing regular file.
    const std::string_view first_word = text.substr(0, text.find_first_of(" ="));
    return first_word.find('/', 1) != std::string_view::npos || is_regular_file(std::string(text));
}

// ---- keyword handlers: each reads record.value; 0 = accepted, -1 = refused ----

using Handler = int (*)(App&, BatchRecord&);

// Each job keyword overwrites r.job, so the last one on the line wins. The name is cut to
// kBatchFileNameMax bytes on a UTF-8 boundary.
int file_job(App& app, BatchRecord& r, int32_t job, std::string_view missing) {
    if (r.value.empty()) {
        return refuse(app, missing);
    }
    r.job = job;
    r.file_name = cut_utf8(r.value, kBatchFileNameMax);
    return 0;
}

// Turns a parse failure into a refusal with the caller's message.
int unsigned_into(App& app, std::string_view value, int32_t& out, std::string_view bad) {
    return parse_unsigned_value(value, out) == 0 ? 0 : refuse(app, bad);
}

int signed_into(App& app, std::string_view value, int32_t& out, std::string_view bad) {
    return parse_signed_value(value, out) == 0 ? 0 : refuse(app, bad);
}

int on_com(App& app, BatchRecord& r) {
    // A value beginning with '/' is taken as a device path as it stands, only cut to the port name
    // limit.
    if (!r.value.empty() && r.value[0] == '/') {  // a device path
        r.port_name = cut_utf8(r.value, kBatchPortNameMax);
        return 0;
    }
    int32_t number = 0;
    // all_digits is checked first, so signs or blanks are refused; zero is refused after parsing.
    if (!all_digits(r.value) || parse_unsigned_value(r.value, number) != 0 || number <= 0) {
        return refuse(app, "Bad COM port");
    }
    r.port_name = com_name(number);
    return 0;
}

int on_gps(App& app, BatchRecord& r) {
    // Matching the upper-cased value means "/GPS=garmin" is accepted like "GARMIN".
    const int gps = gps_type_from_name(upper_case(r.value));
    if (gps < 0) {
        return refuse(app, "Bad GPS type");
    }
    r.gps = gps;
    return 0;
}

int on_win(App& app, BatchRecord& r) {
    // Only the exact texts "0", "1" and "2" are accepted; "02" or an empty value is refused.
    if (r.value == "0") {
        r.window_mode = kWindowHidden;
    } else if (r.value == "1") {
        r.window_mode = kWindowMinimised;
    } else if (r.value == "2") {
        r.window_mode = kWindowNormal;
    } else {
        return refuse(app, "Bad window size");
    }
    return 0;
}

int on_comp_log(App& app, BatchRecord& r) {
    // comp_file_type is 0 for KML and 1 for IGC, in any letter case, and the keyword also selects
    // the competition job.
    const std::string type = upper_case(r.value);
    if (type == "KML") {
        r.comp_file_type = 0;
    } else if (type == "IGC") {
        r.comp_file_type = 1;
    } else {
        return refuse(app, "Bad competition fle type");
    }
    r.job = kJobCompLog;
    return 0;
}

int on_filter(App& app, BatchRecord& r) {
    uint32_t time = 0;
    if (parse_batch_time(r.value, time) != 0) {
        return refuse(app, "Bad track log start filter time");
    }
    // The stop time is checked only when it was already given, i.e. it is nonzero. Whichever of
    // FILTER and FILTEREND comes second is compared, and equal times are refused.
    if (r.filter_stop != 0 && time >= r.filter_stop) {
        return refuse(app, "Comp. stop time before start time");
    }
    r.filter_start = time;
    return 0;
}

int on_filter_end(App& app, BatchRecord& r) {
    uint32_t time = 0;
    if (parse_batch_time(r.value, time) != 0) {
        return refuse(app, "Bad track log stop filter time");
    }
    // This mirrors on_filter: a stop equal to or before an already given start is refused.
    if (r.filter_start != 0 && time <= r.filter_start) {
        return refuse(app, "Comp. start time after end time");
    }
    r.filter_stop = time;
    return 0;
}

int on_notify(App& app, BatchRecord& r) {
    if (r.value.empty()) {
        return refuse(app, "Missing window class name");
    }
    r.notify_class = cut_utf8(r.value, kBatchNotifyMax);
    // Whether the listener exists is recorded now, with the tick time; finish refuses FLIGHTLIST
    // when it was not found.
    r.notify_found = relay_listener_exists(r.notify_class);
    r.notify_stamp = tick_count_ms();
    return 0;
}

int on_session(App& app, BatchRecord& r) {
    if (r.value.empty()) {
        return refuse(app, "Missing session number");
    }
    if (unsigned_into(app, r.value, r.session, "Bad session number") != 0) {
        return -1;
    }
    // has_session records that a number was given, since 0 parses as a valid session.
    r.has_session = 1;
    return 0;
}

int on_send_log(App& app, BatchRecord& r) {
    int32_t seconds = 0;
    if (unsigned_into(app, r.value, seconds, "Bad SENDLOG value") != 0) {
        return -1;
    }
    r.send_log_interval = static_cast<uint32_t>(seconds);
    return 0;
}

int on_timeout(App& app, BatchRecord& r) {
    int32_t seconds = 0;
    if (signed_into(app, r.value, seconds, "Bad TIMEOUT value") != 0) {
        return -1;
    }
    // Out-of-range values are clamped, not refused: -5 becomes 0 and anything above
    // kBatchTimeoutMax becomes that maximum.
    r.timeout = seconds < 0 ? 0 : (seconds > kBatchTimeoutMax ? kBatchTimeoutMax : seconds);
    return 0;
}

int on_track(App& app, BatchRecord& r) {
    // An absent list and a malformed one give different messages.
    switch (parse_track_list(r.value, r.track_list)) {
    case TrackListResult::Ok:
        return 0;
    case TrackListResult::Missing:
        return refuse(app, "Missing TRACK list");
    case TrackListResult::Bad:
        break;
    }
    return refuse(app, "Bad TRACK value");
}

int on_comp_fs(App& app, BatchRecord& r) {
    if (r.value.empty()) {
        return refuse(app, "Missing flight score file name");
    }
    // The list is read at once; its failure has shown its message and ends the parse.
    return read_pilot_list(app, r.value, false) == 0 ? 0 : -1;
}

// One row of the keyword table: the upper-cased keyword and the handler that reads r.value.
struct KeywordRow {
    std::string_view keyword;
    Handler handler;
};

// Flag keywords ignore any value. RD_LOG selects the same job as OZI_LOG, and PILOT or ID with an
// empty value is skipped rather than refused.
const std::array kKeywords{
    KeywordRow{"COM", on_com},
    KeywordRow{"USB", [](App&, BatchRecord& r) { r.usb = 1; return 0; }},
    KeywordRow{"GPS", on_gps},
    KeywordRow{"KML_LOG", [](App& a, BatchRecord& r) { return file_job(a, r, kJobKmlLog, "Missing log file name"); }},
    KeywordRow{"MPS_LOG", [](App& a, BatchRecord& r) { return file_job(a, r, kJobMpsLog, "Missing log file name"); }},
    KeywordRow{"OZI_LOG", [](App& a, BatchRecord& r) { return file_job(a, r, kJobOziLog, "Missing log file name"); }},
    KeywordRow{"RD_LOG", [](App& a, BatchRecord& r) { return file_job(a, r, kJobOziLog, "Missing log file name"); }},
    KeywordRow{"IGC_LOG", [](App& a, BatchRecord& r) { return file_job(a, r, kJobIgcLog, "Missing log file directory name"); }},
    KeywordRow{"PILOT", [](App&, BatchRecord& r) {
        if (!r.value.empty()) r.pilot = cut_utf8(r.value, kBatchPilotMax);
        return 0; }},
    KeywordRow{"ID", [](App&, BatchRecord& r) {
        if (!r.value.empty()) r.glider_id = cut_utf8(r.value, kBatchGliderIdMax);
        return 0; }},
    KeywordRow{"RD_WPT", [](App& a, BatchRecord& r) { return file_job(a, r, kJobReadWaypoints, "Missing wpt file name"); }},
    KeywordRow{"RD_GEO_WPT", [](App& a, BatchRecord& r) { return file_job(a, r, kJobReadGeoWaypoints, "Missing wpt file name"); }},
    KeywordRow{"WR_WPT", [](App& a, BatchRecord& r) { return file_job(a, r, kJobWriteWaypoints, "Missing wpt file name"); }},
    KeywordRow{"WR_WPT2", [](App& a, BatchRecord& r) { return file_job(a, r, kJobWriteWaypoints2, "Missing wpt file name"); }},
    KeywordRow{"WR_CTR", [](App& a, BatchRecord& r) { return file_job(a, r, kJobWriteCtr, "Missing CTR file name"); }},
    KeywordRow{"EXIT", [](App&, BatchRecord& r) { r.exit_when_done = true; return 0; }},
    KeywordRow{"OVERWRITE", [](App&, BatchRecord& r) { r.overwrite = 1; return 0; }},
    KeywordRow{"WIN", on_win},
    KeywordRow{"CHKKML", [](App& a, BatchRecord& r) { return file_job(a, r, kJobCheckKml, "Missing file name"); }},
    KeywordRow{"IGC2KML", [](App& a, BatchRecord& r) { return file_job(a, r, kJobIgcToKml, "Missing IGC/KML file name"); }},
    KeywordRow{"DAT2KML", [](App& a, BatchRecord& r) { return file_job(a, r, kJobDatToKml, "Missing DAT/KML file name"); }},
    KeywordRow{"LOGFILE", [](App& a, BatchRecord& r) { return file_job(a, r, kJobOpenLog, "Missing track log file name"); }},
    KeywordRow{"COMP_LOG", on_comp_log},
    KeywordRow{"COMP_SPECIAL", [](App&, BatchRecord& r) { r.comp_special = 1; return 0; }},
    KeywordRow{"COMP_DIR", [](App& a, BatchRecord& r) {
        if (r.value.empty()) return refuse(a, "Missing competition directory name");
        r.comp_dir = cut_utf8(r.value, kBatchFileNameMax);
        return 0; }},
    KeywordRow{"COMP_FS", on_comp_fs},
    KeywordRow{"COMPID", [](App& a, BatchRecord& r) { return unsigned_into(a, r.value, r.comp_id, "Bad COMPID value"); }},
    KeywordRow{"CIVLID", [](App& a, BatchRecord& r) { return unsigned_into(a, r.value, r.civl_id, "Bad CIVLID value"); }},
    KeywordRow{"FILTER", on_filter},
    KeywordRow{"FILTEREND", on_filter_end},
    KeywordRow{"NOTIFY", on_notify},
    KeywordRow{"NOSPLIT", [](App&, BatchRecord& r) { r.no_split = 1; return 0; }},
    KeywordRow{"SESSION", on_session},
    KeywordRow{"NOCHECK", [](App&, BatchRecord& r) { r.no_check = 1; return 0; }},
    KeywordRow{"PWROFF", [](App&, BatchRecord& r) { r.power_off = 1; return 0; }},
    KeywordRow{"SENDLOG", on_send_log},
    KeywordRow{"POSX", [](App& a, BatchRecord& r) { return signed_into(a, r.value, r.pos_x, "Bad POSX value"); }},
    KeywordRow{"POSY", [](App& a, BatchRecord& r) { return signed_into(a, r.value, r.pos_y, "Bad POSY value"); }},
    KeywordRow{"USERNAME", [](App& a, BatchRecord& r) {
        // USERNAME is a job of its own and stores the name in the pilot field.
        if (r.value.empty()) return refuse(a, "Missing username");
        r.job = kJobUserName;
        r.pilot = cut_utf8(r.value, kBatchPilotMax);
        return 0; }},
    KeywordRow{"TIMEOUT", on_timeout},
    KeywordRow{"NOLOOPOPT", [](App&, BatchRecord& r) { r.no_loop_opt = 1; return 0; }},
    KeywordRow{"FLIGHTLIST", [](App&, BatchRecord& r) { r.job = kJobFlightList; return 0; }},
    KeywordRow{"TRACK", on_track},
};

int handle_item(App& app, BatchRecord& r) {
    // A value cut at its limit must not end inside a UTF-8 sequence.
    if (r.value.size() >= kBatchValueMax) {
        trim_incomplete_utf8(r.value);
    }
    // The keyword must match a row exactly, after upper-casing. A repeated keyword runs its
    // handler again, and the later value overwrites the earlier one.
    for (const KeywordRow& row : kKeywords) {
        if (row.keyword == r.keyword) {
            return row.handler(app, r);
        }
    }
    return refuse(app, "Unrecognized command");
}

// Feeds one character (NUL at the end of the text). Returns 0, 1 when the
// character was refused, or -1 when a completed item was refused.
int feed(App& app, BatchRecord& r, char c) {
    // The state returns to between items before the handler runs, and any refusal maps to -1.
    const auto complete = [&] {
        r.token_state = kBetweenItems;
        return handle_item(app, r) == 0 ? 0 : -1;
    };
    // Characters past max are dropped silently, so an overlong keyword or value is cut rather than
    // refused.
    const auto append = [&](std::string& field, std::size_t max) {
        if (field.size() < max) {
            field += c;
        }
        r.token_length = static_cast<int32_t>(field.size());
    };
    switch (r.token_state) {
    case kBetweenItems:
        // Blanks and the final NUL between items are skipped; any other character than '/' is
        // refused at its position.
        if (c == '\0' || c == ' ') {
            return 0;
        }
        if (c != '/') {
            return 1;
        }
        r.token_state = kInKeyword;
        r.keyword.clear();
        r.value.clear();
        r.token_length = 0;
        return 0;
    case kInKeyword:
        // A keyword ended without '=' completes with an empty value, as "/EXIT" needs.
        if (c == '\0' || c == ' ') {
            return complete();
        }
        if (c == '=') {
            r.token_state = kInValue;
            r.token_length = 0;
            return 0;
        }
        // Keywords are upper-cased as they are collected, so "/exit" matches "EXIT".
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        append(r.keyword, kBatchKeywordMax);
        return 0;
    case kInValue:
        if (c == '\0' || c == ' ') {
            return complete();
        }
        // A quote opens a quoted value only as the value's first character; later quotes are kept
        // literally.
        if (c == '"' && r.value.empty()) {
            r.token_state = kInQuotedValue;
            return 0;
        }
        append(r.value, kBatchValueMax);
        return 0;
    default:  // quoted value
        // Reaching the end of the text also closes a quoted value, so an unclosed quote at the end
        // is accepted. The next character after a closing quote may be '/' with no blank.
        if (c == '\0' || c == '"') {
            return complete();
        }
        append(r.value, kBatchValueMax);
        return 0;
    }
}

// The checks after the last item, and the jobs the parser runs itself.
int finish(App& app, BatchRecord& r) {
    // The checks run in order: the job needs a valid device target, FLIGHTLIST needs the listener
    // found at NOTIFY time, and the build must support the job.
    JobTarget target;
    std::string_view message;
    if (batch_job_target(r, target, message) != 0) {
        return refuse(app, message);
    }
    if (r.job == kJobFlightList && !r.notify_found) {
        return refuse(app, "Missing notify window for flightlist download");
    }
    if (const std::string_view missing = missing_batch_feature(r.job); !missing.empty()) {
        return refuse(app, missing);
    }
    return 0;
}

}  // namespace

int parse_command_line(App& app, std::string_view line) {
    // An empty line means no batch job at all, which is interactive use.
    if (line.empty()) {
        app.batch.reset();
        return 0;
    }
    app.batch.emplace();
    BatchRecord& record = *app.batch;
    // Drops the half-filled record so no batch job runs, and marks the run as refused.
    const auto stop = [&app] {
        app.batch.reset();
        app.jobs.last_transfer_failed.store(kExitRefused);
        return -1;
    };

    std::string_view text = line;
    // Only the text up to the first closing quote is kept, and anything after it is ignored.
    if (text.front() == '"') {
        const std::size_t close = text.find('"', 1);
        if (close == std::string_view::npos) {
            refuse(app, "Bad double apostrophe (\") balance");
            return stop();
        }
        text = text.substr(1, close - 1);
    }
    // A bare file name opens that log as a Garmin track. bare_file_name lets batch_start drop the
    // batch afterwards.
    if (is_file_name(text)) {
        record.job = kJobOpenLog;
        record.gps = kGpsGarmin;
        record.bare_file_name = true;
        record.file_name = cut_utf8(text, kBatchFileNameMax);
        return 0;
    }

    // The appended NUL completes the last item through the same path as a blank.
    const std::string fed = std::string(text) + '\0';
    for (std::size_t i = 0; i < fed.size(); ++i) {
        const int fed_result = feed(app, record, fed[i]);
        if (fed_result > 0) {
            char message[48];
            // Positions are 1-based within the text after any surrounding quotes are removed.
            // "KML_LOG=a" is refused at position 1.
            std::snprintf(message, sizeof message, "Error at position %d", static_cast<int>(i + 1));
            refuse(app, message);
            return stop();
        }
        if (fed_result < 0) {
            return stop();
        }
    }
    if (finish(app, record) != 0) {
        return stop();
    }
    // The conversions finish here and always return -1 to end the program. The exit code is 0 on
    // success, refused when the input cannot be read, and failed otherwise.
    if (record.job == kJobIgcToKml || record.job == kJobDatToKml) {
        const int converted = run_parser_conversion(app, record);
        app.jobs.last_transfer_failed.store(converted == 0                    ? 0
                                            : converted == kConversionInputUnreadable ? kExitRefused
                                                                                    : kExitFailed);
        app.batch.reset();
        return -1;
    }
    return 0;
}

std::string command_line_from_args(int argc, char** argv) {
    if (argc <= 1) {
        return {};
    }
    // A single argument that names a file is wrapped in quotes, so blanks in its path survive the
    // quote handling of parse_command_line. An argument holding a quote is joined as it stands.
    if (argc == 2) {
        const std::string_view only = argv[1];
        if (is_file_name(only) && only.find('"') == std::string_view::npos) {
            return '"' + std::string(only) + '"';
        }
    }
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!line.empty()) {
            line += ' ';
        }
        const std::size_t equals = arg.find('=');
        // A /KEY=value argument whose value holds a blank is re-quoted, e.g. "/PILOT=Jo Bloggs"
        // becomes /PILOT="Jo Bloggs". This is skipped when it already holds a quote or contains "
        // /".
        const bool quote_value = !arg.empty() && arg[0] == '/' && equals != std::string_view::npos &&
                                 arg.find(' ', equals) != std::string_view::npos &&
                                 arg.find('"') == std::string_view::npos &&
                                 arg.find(" /") == std::string_view::npos;
        if (quote_value) {
            line.append(arg.substr(0, equals + 1));
            line += '"';
            line.append(arg.substr(equals + 1));
            line += '"';
        } else {
            line.append(arg);
        }
    }
    return line;
}

// The usage text lists the keywords of kKeywords and the exit codes set here and by the batch
// runner; keep them in step when either changes.
std::string command_line_help() {
    return R"(Usage: zentrak [FILE | /KEYWORD[=value] ...]

A single file name opens that track log. Otherwise the keywords describe one
batch job; values with blanks are quoted: /PILOT="Jo Bloggs".

Jobs:
  /KML_LOG=file  /OZI_LOG=file  /RD_LOG=file  /MPS_LOG=file
                         download the track log and save it
  /IGC_LOG=file|dir/     download the track log and save it as IGC
  /RD_WPT=file  /RD_GEO_WPT=file   download waypoints and save them
  /WR_WPT=file  /WR_WPT2=file      upload a waypoint file (only name / ID+name)
  /WR_CTR=file           upload an OpenAir airspace file
  /COMP_LOG=KML|IGC      competition download
  /USERNAME=name         write the user name into a Flymaster
  /FLIGHTLIST            read the flight list and relay it (needs /NOTIFY)
  /LOGFILE=file          open a track log file
  /IGC2KML=file  /DAT2KML=file  /CHKKML=file   convert or check, then stop

Instrument and port:
  /GPS=GARMIN|MLR|TOPNAV|LOGIT|IQCOMPEO|GRAVITER|MAGELLAN|XCTRAINER|XCT_MXP|
       FLYMASTER|DSX|MLRC|IQBASIC|MTK|LEONARDO|ASCENT
  /COM=n or /COM=/dev/ttyUSB0    port for this run   /USB   Garmin over USB
  /TIMEOUT=seconds       connection attempts (0..86400)
  /TRACK=0,2,5           flights to download (zero-based), no selection dialog
  /PWROFF                switch the instrument off after reading

Output and run:
  /OVERWRITE  /NOSPLIT  /NOCHECK  /NOLOOPOPT  /EXIT
  /WIN=0|1|2             hidden (no display needed) / minimised / normal
  /PILOT=name  /ID=glider-id  /COMPID=n  /CIVLID=n
  /COMP_DIR=dir  /COMP_FS=file  /COMP_SPECIAL
  /FILTER=yyyymmddhhmmss  /FILTEREND=yyyymmddhhmmss
  /NOTIFY=socket-path    relay progress to a Unix datagram socket
  /SESSION=n             data word of the relayed texts
  /SENDLOG=seconds       relay positions while downloading
  /POSX=x  /POSY=y       where dialogs appear

Flight files:
  --stats FILE.igc       print the flight statistics and the contest scores
  --score RULES FILE.igc print the best contest course of every type as JSON
                         (RULES: xcontest, ffvl or xcleague)

Exit codes:
  0  the job succeeded
  1  a transfer, save or conversion failed (a download that saved nothing too)
  2  the command line was refused, or its input file cannot be read
/CHKKML= answers 1 when the logbook's signature verifies and 0 when it does not.
)";
}

}  // namespace zk
