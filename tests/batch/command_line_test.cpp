// The command line parser: every refusal with its message, and the records
// that accepted lines produce.
#include <gtest/gtest.h>

#include <string>

#include "core/app/app.h"
#include "app/batch/command_line.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

// One parse outcome: the return code and the text of the last box, so each refusal can be matched
// to its message.
struct Parsed {
    int result;
    std::string box;  // the last box text, "" when none
};

// Reads the box text after parsing, so it is the message of the fault that stopped the parse.
Parsed parse(std::string_view line, App& app, ScriptedUi& ui) {
    const int result = parse_command_line(app, line);
    return {result, ui.last_box_text()};
}

struct Refusal {
    const char* line;
    const char* message;
};

// Each line holds one fault. Parsing must stop at it with -1, show a box captioned "Parsing
// command line", make no batch record and set the failure flag to 2.
TEST(CommandLine, RefusesWithTheMessageOfEachFault) {
    // Positions count from 1: in "/EXIT x" the stray x is the 7th character, and in "/OVERWRITE
    // =" the '=' is the 13th. FILTER times take exactly 14 digits (13 is refused), and month 13,
    // day 32, hour 24 and minute 60 are refused. Equal start and stop are refused too, with the
    // message of whichever keyword came second. For /COM, a blank before the digits is refused,
    // unlike for COMPID.
    const Refusal cases[] = {
        {"/KML_LOG", "Missing log file name"},
        {"/KML_LOG=", "Missing log file name"},
        {"/OZI_LOG", "Missing log file name"},
        {"/GPS=XYZ", "Bad GPS type"},
        {"/FOO", "Unrecognized command"},
        {"/KML_LOGX=a.kml", "Unrecognized command"},
        {"\"/GPS=GARMIN", "Bad double apostrophe (\") balance"},
        {"/EXIT x", "Error at position 7"},
        {"/OVERWRITE  =", "Error at position 13"},
        {"/COM=0", "Bad COM port"},
        {"/COM=", "Bad COM port"},
        {"/COM=3a", "Bad COM port"},
        {"/COM= 3", "Bad COM port"},
        {"/IGC_LOG", "Missing log file directory name"},
        {"/RD_WPT", "Missing wpt file name"},
        {"/WR_WPT2=", "Missing wpt file name"},
        {"/WR_CTR", "Missing CTR file name"},
        {"/WIN=3", "Bad window size"},
        {"/WIN", "Bad window size"},
        {"/CHKKML", "Missing file name"},
        {"/IGC2KML", "Missing IGC/KML file name"},
        {"/DAT2KML", "Missing DAT/KML file name"},
        {"/LOGFILE", "Missing track log file name"},
        {"/COMP_LOG=TXT", "Bad competition fle type"},
        {"/COMP_DIR", "Missing competition directory name"},
        {"/COMP_FS", "Missing flight score file name"},
        {"/COMPID=12x", "Bad COMPID value"},
        {"/CIVLID=-1", "Bad CIVLID value"},
        {"/FILTER=2007081012000", "Bad track log start filter time"},
        {"/FILTER=20071310120000", "Bad track log start filter time"},
        {"/FILTER=20070832120000", "Bad track log start filter time"},
        {"/FILTER=20070810240000", "Bad track log start filter time"},
        {"/FILTEREND=20070810126000", "Bad track log stop filter time"},
        {"/FILTER=20070810120000 /FILTEREND=20070810110000", "Comp. start time after end time"},
        {"/FILTER=20070810120000 /FILTEREND=20070810120000", "Comp. start time after end time"},
        {"/FILTEREND=20070810110000 /FILTER=20070810120000", "Comp. stop time before start time"},
        {"/NOTIFY", "Missing window class name"},
        {"/SESSION", "Missing session number"},
        {"/SESSION=12a", "Bad session number"},
        {"/SENDLOG=-1", "Bad SENDLOG value"},
        {"/POSX=1-", "Bad POSX value"},
        {"/POSY=x", "Bad POSY value"},
        {"/USERNAME", "Missing username"},
        {"/TIMEOUT=5s", "Bad TIMEOUT value"},
        {"/TIMEOUT=99999999999", "Bad TIMEOUT value"},
        {"/TRACK=a", "Bad TRACK value"},
        {"/TRACK=100", "Bad TRACK value"},
        {"/TRACK=1,,2", "Bad TRACK value"},
        {"/TRACK=\"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\"", "Bad TRACK value"},
        {"/TRACK", "Missing TRACK list"},
        // The job against the GPS type.
        {"/GPS=MLR /USB /KML_LOG=a.kml", "USB is not supported"},
        {"/GPS=MLRC /KML_LOG=a.kml", "Unsupported GPS for track log download"},
        {"/GPS=MLRC /COMP_LOG=IGC", "Unsupported GPS for track log download"},
        {"/GPS=TOPNAV /IGC_LOG=a.igc", "Unsupported GPS for IGC track log download"},
        {"/GPS=GRAVITER /IGC_LOG=a.igc", "Unsupported GPS for IGC track log download"},
        {"/GPS=DSX /RD_WPT=a.wpt", "Unsupported GPS for waypoint download"},
        {"/GPS=LOGIT /WR_WPT=a.wpt", "Unsupported GPS for waypoint upload"},
        {"/GPS=FLYMASTER /WR_CTR=a.txt", "Unsupported GPS for CTR upload"},
        {"/GPS=GARMIN /USERNAME=Jo", "Unsupported GPS for username upload"},
        {"/GPS=GARMIN /FLIGHTLIST", "Unsupported GPS for flightlist download"},
        {"/GPS=IQCOMPEO /FLIGHTLIST", "Missing notify window for flightlist download"},
    };
    // A fresh UI and App for each case, so no box or record left from an earlier case can satisfy
    // the checks.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptedUi ui;
        App app(ui);
        const Parsed parsed = parse(c.line, app, ui);
        EXPECT_EQ(parsed.result, -1);
        EXPECT_EQ(parsed.box, c.message);
        ASSERT_FALSE(ui.boxes.empty());
        EXPECT_EQ(ui.boxes.back().caption, "Parsing command line");
        EXPECT_FALSE(app.batch.has_value());
        // 2 marks a refusal during parsing; batch_start sets 1 when a parsed job cannot start.
        EXPECT_EQ(app.jobs.last_transfer_failed.load(), 2);
    }
}

// /WIN=0 hides only the boxes raised after it. The order on the line decides whether the error is
// shown, and -1 is returned either way.
TEST(CommandLine, ErrorAfterHiddenWindowIsNotShownButStillStops) {
    ScriptedUi ui;
    App app(ui);
    EXPECT_EQ(parse_command_line(app, "/WIN=0 /GPS=XYZ"), -1);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(parse_command_line(app, "/GPS=XYZ /WIN=0"), -1);
    EXPECT_EQ(ui.last_box_text(), "Bad GPS type");
}

// TIMEOUT is clamped to 0..86400, so 100000 gives 86400 and -5 gives 0. A quoted "- 5" still reads
// as negative. File names are cut to 260 bytes, quoted or not.
TEST(CommandLine, ValuesAreCutAndClamped) {
    struct Case {
        std::string line;
        int32_t timeout;
        std::size_t file_name_size;
    };
    const std::string long_name(300, 'a');
    const Case cases[] = {
        {"/TIMEOUT=100000", 86400, 0},
        {"/TIMEOUT=-5", 0, 0},
        {"/TIMEOUT=\"- 5\"", 0, 0},
        {"/TIMEOUT=86400", 86400, 0},
        {"/TIMEOUT=30 /LOGFILE=" + long_name, 30, 260},
        {"/TIMEOUT=1 /LOGFILE=\"" + long_name + "\"", 1, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        ScriptedUi ui;
        App app(ui);
        ASSERT_EQ(parse_command_line(app, c.line), 0) << ui.last_box_text();
        EXPECT_EQ(app.batch->timeout, c.timeout);
        EXPECT_EQ(app.batch->file_name.size(), c.file_name_size);
    }
}

TEST(CommandLine, CutValueDoesNotEndInsideAUtf8Character) {
    ScriptedUi ui;
    App app(ui);
    // 259 ASCII characters, then a two-byte character that straddles the limit.
    ASSERT_EQ(parse_command_line(app, "/LOGFILE=" + std::string(259, 'a') + "\xC3\xA9" "b.igc"), 0);
    // Cutting at 260 bytes would split the two-byte character, so it is dropped whole and 259
    // bytes remain.
    EXPECT_EQ(app.batch->file_name, std::string(259, 'a'));
}

// Cut to 16 characters the word becomes "NOLOOPOPTNOLOOPO", which matches no keyword.
TEST(CommandLine, KeywordsLongerThanSixteenCharactersAreCut) {
    ScriptedUi ui;
    App app(ui);
    // "NOLOOPOPT" padded beyond 16 characters is still not a keyword of the table.
    EXPECT_EQ(parse_command_line(app, "/NOLOOPOPTNOLOOPOPTNOLOOPOPT"), -1);
    EXPECT_EQ(ui.last_box_text(), "Unrecognized command");
}

// A bare or quoted file name, even a path starting with a slash, opens a track log. The quotes
// keep the blanks in the name and are removed, and a following /EXIT is still read.
TEST(CommandLine, BareAndQuotedFileNamesOpenATrackLog) {
    const struct {
        const char* line;
        const char* file;
    } cases[] = {
        {"flight.igc", "flight.igc"},
        {"\"C:\\My Flights\\day one.igc\" /EXIT", "C:\\My Flights\\day one.igc"},
        {"\"/home/jo/my flights/day one.igc\"", "/home/jo/my flights/day one.igc"},
        {"/home/jo/day.igc", "/home/jo/day.igc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptedUi ui;
        App app(ui);
        ASSERT_EQ(parse_command_line(app, c.line), 0) << ui.last_box_text();
        // No /GPS is given, so the record gets the default GPS type checked on the next line.
        EXPECT_EQ(app.batch->job, kJobOpenLog);
        EXPECT_EQ(app.batch->gps, kGpsGarmin);
        EXPECT_EQ(app.batch->file_name, c.file);
    }
}

// When the line starts with a quote, the keywords inside the quotes are parsed and the word after
// the closing quote is ignored.
TEST(CommandLine, QuotedLineWithKeywordsIsParsed) {
    ScriptedUi ui;
    App app(ui);
    ASSERT_EQ(parse_command_line(app, "\"/GPS=MLR /IGC_LOG=a.igc\" dropped"), 0);
    EXPECT_EQ(app.batch->job, kJobIgcLog);
    EXPECT_EQ(app.batch->gps, kGpsMlr);
}

// A /COM value that is not a number is kept unchanged as a device path.
TEST(CommandLine, PortMayBeADevicePath) {
    ScriptedUi ui;
    App app(ui);
    ASSERT_EQ(parse_command_line(app, "/COM=/dev/ttyUSB0"), 0);
    EXPECT_EQ(app.batch->port_name, "/dev/ttyUSB0");
}

// command_line_from_args joins argv after the program name into one line. A blank in a keyword
// value gets quotes from just after the '=', and a file name is quoted whole. An argument that
// already has quotes, or that holds several keywords as in the third case, is passed unchanged.
TEST(CommandLine, ArgumentsAreJoinedWithTheirBlanksQuoted) {
    const char* args[] = {"zentrak", "/PILOT=Jo Bloggs", "/TRACK=0, 2", "/EXIT", "/ID=\"a b\""};
    EXPECT_EQ(command_line_from_args(5, const_cast<char**>(args)),
              "/PILOT=\"Jo Bloggs\" /TRACK=\"0, 2\" /EXIT /ID=\"a b\"");
    const char* file[] = {"zentrak", "/home/jo/my day.igc"};
    EXPECT_EQ(command_line_from_args(2, const_cast<char**>(file)), "\"/home/jo/my day.igc\"");
    const char* whole[] = {"zentrak", "/GPS=MLR /EXIT"};
    EXPECT_EQ(command_line_from_args(2, const_cast<char**>(whole)), "/GPS=MLR /EXIT");
    const char* none[] = {"zentrak"};
    // No arguments after the program name give an empty line.
    EXPECT_EQ(command_line_from_args(1, const_cast<char**>(none)), "");
}

TEST(CommandLine, EmptyLineMakesNoRecord) {
    ScriptedUi ui;
    App app(ui);
    // An empty line is accepted and makes no batch record.
    EXPECT_EQ(parse_command_line(app, ""), 0);
    EXPECT_FALSE(app.batch.has_value());
}

TEST(CommandLine, FilterWindowInEitherOrder) {
    ScriptedUi ui;
    App app(ui);
    // Each time is checked against the other when the second of the two keywords arrives, so the
    // order does not matter.
    ASSERT_EQ(parse_command_line(app, "/FILTEREND=20070810110000 /FILTER=20070810100000"), 0);
    EXPECT_EQ(app.batch->filter_start, 555674400U);  // 2007-08-10 10:00:00
    // Both times count seconds from the same base, so one hour later is start + 3600.
    EXPECT_EQ(app.batch->filter_stop, 555674400U + 3600U);
}

TEST(CommandLine, FlymasterDownloadRecord) {
    ScriptedUi ui;
    App app(ui);
    // Keywords and GPS names match in any letter case. The file name keeps its case and its $date
    // placeholder unreplaced.
    ASSERT_EQ(parse_command_line(app, "/gps=flymaster /igc_log=c:\\logs\\$date.igc /exit /com=12 /win=0"), 0);
    const BatchRecord& r = *app.batch;
    EXPECT_EQ(r.job, kJobIgcLog);
    EXPECT_EQ(r.gps, kGpsFlymaster);
    EXPECT_EQ(r.file_name, "c:\\logs\\$date.igc");
    EXPECT_TRUE(r.exit_when_done);
    EXPECT_EQ(r.port_name, "\\\\.\\COM12");
    EXPECT_EQ(r.window_mode, kWindowHidden);
    // COMPID and CIVLID are -1 when not given, while an empty value gives 0 (see KeywordValues).
    EXPECT_EQ(r.comp_id, -1);
    EXPECT_EQ(r.civl_id, -1);
    EXPECT_FALSE(r.has_track_list());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(CommandLine, KeywordValues) {
    ScriptedUi ui;
    App app(ui);
    // Quoted values keep their inner double blank. Blanks around COMPID's digits and inside a
    // quoted sign are skipped, so "- 7" reads as -7. /WIN=1 gives the minimised window mode.
    ASSERT_EQ(parse_command_line(app,
                                 "/COM=9 /PILOT=\"Jo  Bloggs\" /ID=D-1234 /WIN=1 /OVERWRITE /NOSPLIT /NOCHECK "
                                 "/PWROFF /NOLOOPOPT /COMPID=\" 17 \" /CIVLID= /SESSION=4711 /SENDLOG=30 /POSX=-20 "
                                 "/POSY=\"- 7\" /TRACK=\"0,2, 5\" /GPS=IqCompeo /IGC_LOG=/tmp/out/"),
              0)
        << ui.last_box_text();
    const BatchRecord& r = *app.batch;
    EXPECT_EQ(r.port_name, "COM9");
    EXPECT_EQ(r.pilot, "Jo  Bloggs");
    EXPECT_EQ(r.glider_id, "D-1234");
    EXPECT_EQ(r.window_mode, kWindowMinimised);
    EXPECT_EQ(r.overwrite, 1);
    EXPECT_EQ(r.no_split, 1);
    EXPECT_EQ(r.no_check, 1);
    EXPECT_EQ(r.power_off, 1);
    EXPECT_EQ(r.no_loop_opt, 1);
    EXPECT_EQ(r.comp_id, 17);  // blanks around the digits are allowed
    EXPECT_EQ(r.civl_id, 0);   // an empty number is 0
    EXPECT_EQ(r.session, 4711);
    EXPECT_EQ(r.has_session, 1);
    EXPECT_EQ(r.send_log_interval, 30U);
    EXPECT_EQ(r.pos_x, -20);
    EXPECT_EQ(r.pos_y, -7);
    EXPECT_EQ(r.track_list[0], 0);
    EXPECT_EQ(r.track_list[1], 2);
    EXPECT_EQ(r.track_list[2], 5);
    // The list ends with -1 after its last entry: three numbers fill indexes 0 to 2.
    EXPECT_EQ(r.track_list[3], -1);
    EXPECT_EQ(r.job, kJobIgcLog);
    EXPECT_EQ(r.file_name, "/tmp/out/");
}

}  // namespace
}  // namespace zk
