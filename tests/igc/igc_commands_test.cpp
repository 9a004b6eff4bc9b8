// The IGC commands end to end through a scripted user: the two save dialogs,
// the verify command, the readers and the batch save.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <deque>

#include "core/app/app.h"
#include "core/model/list_cells.h"
#include "core/ui/scripted_ui.h"
#include "formats/igc/igc_batch.h"
#include "formats/igc/igc_commands.h"
#include "formats/igc/igc_parse.h"
#include "formats/igc/igc_verify.h"
#include "igc_test_support.h"

namespace zk {
namespace {

using igc_test::read_file;
using igc_test::TempFolder;

// Answers the IGC dialogs with queued field sets; each is offered to the
// dialog's check until one is accepted. An exhausted queue cancels.
class IgcUi : public ScriptedUi {
public:
    // Offered in order to igc_format_dialog; answers that the dialog's check refuses are used up.
    std::deque<IgcFormatFields> format_answers;
    std::deque<IgcRawSaveFields> raw_answers;
    // The field values each dialog opened with, recorded before answering, so tests can see what
    // was prefilled.
    std::vector<IgcFormatFields> format_shown;
    std::vector<IgcRawSaveFields> raw_shown;
    std::deque<int> filter_answers;  // filter chosen with each file answer, 1 when none queued
    // Every filtered save request, including those answered with cancel.
    std::vector<FilteredFileRequest> save_requests;

    // Cancels when no file answer is queued. Otherwise it takes the next name with filter 1,
    // unless a filter answer is queued.
    std::optional<FilteredFileAnswer> choose_save_file_filtered(const FilteredFileRequest& request) override {
        save_requests.push_back(request);
        if (file_answers.empty()) return std::nullopt;
        FilteredFileAnswer answer{file_answers.front(), 1};
        file_answers.pop_front();
        if (!filter_answers.empty()) {
            answer.filter_index = filter_answers.front();
            filter_answers.pop_front();
        }
        return answer;
    }

    bool igc_format_dialog(IgcFormatFields& fields,
                           const std::function<bool(const IgcFormatFields&)>& accept) override {
        format_shown.push_back(fields);
        return answer(format_answers, fields, accept);
    }
    bool igc_raw_save_dialog(IgcRawSaveFields& fields,
                             const std::function<bool(const IgcRawSaveFields&)>& accept) override {
        raw_shown.push_back(fields);
        return answer(raw_answers, fields, accept);
    }

    std::vector<std::string> box_texts() const {
        std::vector<std::string> out;
        for (const Shown& b : boxes) out.push_back(b.caption + ": " + b.text);
        return out;
    }

private:
    // Pops answers until the check accepts one, then copies it into fields. Refused answers are
    // consumed. An empty queue returns false and leaves fields as they were shown.
    template <class Fields>
    static bool answer(std::deque<Fields>& queue, Fields& fields, const std::function<bool(const Fields&)>& accept) {
        while (!queue.empty()) {
            Fields typed = queue.front();
            queue.pop_front();
            if (accept(typed)) {
                fields = typed;
                return true;
            }
        }
        return false;
    }
};

// Field values that pass every check listed in DialogChecksKeepTheDialogOpen.
IgcFormatFields good_fields() {
    IgcFormatFields f;
    f.pilot = "Jo Pilot";
    f.flight_number = "12";
    f.fr_serial = "ABC";
    f.glider_type = "Rush";
    f.glider_id = "D-1";
    f.site = "Hill";
    f.competition_class = "Sport";
    f.long_name = true;
    return f;
}

struct Fixture {
    IgcUi ui;
    App app{ui};
    TempFolder folder;

    // trusted goes into trusted_download. Every row of the sample track is selected, so the
    // commands act on all of it.
    explicit Fixture(int32_t trusted = 1) {
        app.track.points = igc_test::sample_track();
        app.track.trusted_download = trusted;
        app.track.instrument_description = "Test instrument";
        for (int i = 0; i < app.track.count(); ++i) app.selected_rows.push_back(i);
    }
};

TEST(IgcWriteTrack, SavesSignedFileAndRemembersTheDialog) {
    Fixture f;
    f.ui.format_answers.push_back(good_fields());
    f.ui.file_answers.push_back(f.folder.file("flight"));  // no extension typed
    // Returns the number of positions written. The name typed without an extension ends up as
    // flight.igc, and it is the only file in the folder.
    ASSERT_EQ(write_igc_track(f.app), 40);

    const std::string path = f.folder.file("flight.igc");
    EXPECT_EQ(f.folder.names(), std::vector<std::string>{"flight.igc"});
    const std::string text = read_file(path);
    IgcParseResult parsed;
    EXPECT_EQ(igc_parse(text, parsed), 40);
    EXPECT_NE(text.find("HOPLTPILOT: Jo Pilot\r\n"), std::string::npos);
    EXPECT_NE(text.find("AXZTABC Test instrument\r\n"), std::string::npos);
    // The written file parses back to 40 positions, and its security record checks out under the
    // key held in the app settings.
    EXPECT_EQ(igc_check_security(text, *igc_key_from_settings(f.app.settings)), IgcSecurity::Passed);

    ASSERT_EQ(f.ui.save_requests.size(), 1U);
    const FilteredFileRequest& request = f.ui.save_requests[0];
    // With long_name set, a name is proposed from the track date, the FR serial and the flight
    // number, and only the IGC filter is offered.
    EXPECT_EQ(request.file_name, "2010-04-01-XZT-ABC-12.igc");
    EXPECT_EQ(request.title, "Save track log");
    ASSERT_EQ(request.filters.size(), 1U);  // a proposed name offers IGC files only
    EXPECT_EQ(request.filters[0].label, "IGC track log files (*.igc)");
    EXPECT_EQ(request.filters[0].pattern, "*.igc");
    EXPECT_TRUE(f.ui.boxes.empty()) << f.ui.last_box_text();
    EXPECT_EQ(f.ui.last_status(), "40 positions written");
    EXPECT_EQ(f.app.track.saved, 1);
    const Settings& s = f.app.settings;
    EXPECT_EQ(s.text("IgcPilotName"), "Jo Pilot");
    EXPECT_EQ(s.text("IgcFlightNo"), "12");
    EXPECT_EQ(s.text("IgcContestId"), "ABC");
    EXPECT_EQ(s.text("IgcSite"), "Hill");
    // The dialog's choices and the folder are kept in settings for the next save.
    EXPECT_EQ(s.number("IgcSaveMask"), 3);
    EXPECT_EQ(s.text("IgcDir"), f.folder.path());

    // The next save starts from the remembered values and proposes the short name.
    IgcFormatFields short_name = good_fields();
    short_name.long_name = false;
    short_name.short_name = true;
    short_name.add_enl = true;
    f.ui.format_answers.push_back(short_name);
    f.ui.file_answers.push_back(f.folder.file("second.igc"));
    ASSERT_EQ(write_igc_track(f.app), 40);
    // The second dialog opens with the remembered values, long_name still set from the first save,
    // although this answer switches to the short name.
    EXPECT_EQ(f.ui.format_shown.back().pilot, "Jo Pilot");
    EXPECT_TRUE(f.ui.format_shown.back().long_name);
    EXPECT_EQ(f.ui.save_requests.back().file_name, "041XABCC.igc");
    EXPECT_NE(read_file(f.folder.file("second.igc")).find("I013638ENL\r\n"), std::string::npos);
    EXPECT_EQ(f.app.settings.number("IgcAddEnl"), 1);
}

// Without a proposed name "All Files" is offered too; a name typed under it
// keeps its form.
TEST(IgcWriteTrack, NoNameProposedOffersAllFiles) {
    Fixture f;
    IgcFormatFields fields = good_fields();
    fields.long_name = false;
    f.ui.format_answers.push_back(fields);
    // Filter 2 is the All Files entry, so plain is saved without an extension.
    f.ui.file_answers.push_back(f.folder.file("plain"));
    f.ui.filter_answers.push_back(2);
    ASSERT_EQ(write_igc_track(f.app), 40);
    ASSERT_EQ(f.ui.save_requests.size(), 1U);
    EXPECT_EQ(f.ui.save_requests[0].file_name, "");
    ASSERT_EQ(f.ui.save_requests[0].filters.size(), 2U);
    EXPECT_EQ(f.ui.save_requests[0].filters[1].label, "All Files");
    EXPECT_EQ(f.ui.save_requests[0].filters[1].pattern, "*.*");
    EXPECT_EQ(f.folder.names(), std::vector<std::string>{"plain"});
    EXPECT_EQ(f.app.settings.number("IgcSaveMask"), 1);

    f.ui.format_answers.push_back(fields);
    // A 250-character name inside the folder is refused with an error box, and nothing is written.
    f.ui.file_answers.push_back(f.folder.path() + "/" + std::string(250, 'n'));
    EXPECT_EQ(write_igc_track(f.app), 0);
    EXPECT_EQ(f.ui.box_texts(), std::vector<std::string>{"Error opening file: Too long file name"});
}

TEST(IgcWriteTrack, DialogChecksKeepTheDialogOpen) {
    const struct {
        void (*spoil)(IgcFormatFields&);
        const char* message;
    } cases[] = {
        {[](IgcFormatFields& x) { x.pilot.clear(); }, "Missing pilot name"},
        {[](IgcFormatFields& x) { x.flight_number.clear(); }, "Missing flight number"},
        {[](IgcFormatFields& x) { x.flight_number = "1a"; }, "Bad flight number input"},
        {[](IgcFormatFields& x) { x.flight_number = "0"; }, "Flight number out of range"},
        {[](IgcFormatFields& x) { x.flight_number = "36"; }, "Flight number out of range"},
        {[](IgcFormatFields& x) { x.fr_serial.clear(); }, "Missing FR serial number"},
        {[](IgcFormatFields& x) { x.fr_serial = "AB"; }, "FR serial number needs exactly 3 characters (letters or digits)"},
        {[](IgcFormatFields& x) { x.fr_serial = "1"; }, "FR serial number needs exactly 3 characters (letters or digits)"},
        {[](IgcFormatFields& x) { x.fr_serial = "A-B"; }, "FR serial number not alpha-numeric"},
    };
    // Each case first answers with one spoiled field and then with good fields. The spoiled answer
    // is refused with exactly one box, and the good one lets the write finish with 40. The range
    // cases show that both 0 and 36 are refused.
    for (const auto& c : cases) {
        // A fresh fixture for each case keeps boxes from earlier cases out of the comparison.
        Fixture f;
        IgcFormatFields bad = good_fields();
        c.spoil(bad);
        f.ui.format_answers = {bad, good_fields()};
        f.ui.file_answers.push_back(f.folder.file("x.igc"));
        EXPECT_EQ(write_igc_track(f.app), 40) << c.message;
        EXPECT_EQ(f.ui.box_texts(), std::vector<std::string>{std::string("Checking IGC parameters: ") + c.message});
    }
}

TEST(IgcWriteTrack, UntrustedTrackIsWrittenWithoutSecurityRecord) {
    Fixture f(0);
    f.ui.format_answers.push_back(good_fields());
    f.ui.file_answers.push_back(f.folder.file("x.igc"));
    ASSERT_EQ(write_igc_track(f.app), 40);
    EXPECT_EQ(f.ui.box_texts(),
              std::vector<std::string>{"Security record NOT included: Track log source is not valid for G-record"});
    // A G record would start a line, so the file must contain no newline followed by G.
    EXPECT_EQ(read_file(f.folder.file("x.igc")).find("\nG"), std::string::npos);
}

TEST(IgcWriteTrack, SelectionAndVarioFilter) {
    {
        Fixture f;
        f.app.selected_rows.clear();
        EXPECT_EQ(write_igc_track(f.app), 0);
        EXPECT_EQ(f.ui.box_texts(), std::vector<std::string>{"Write IGC track log file: No position(s) selected"});
    }
    {
        Fixture f;
        // A single row prompts a question about going on. With no box answer queued, the question
        // is cancelled and the format dialog never opens.
        f.app.selected_rows = {3};
        EXPECT_EQ(write_igc_track(f.app), 0);  // "Only one position" answered Cancel
        EXPECT_EQ(f.ui.box_texts(),
                  std::vector<std::string>{"Write IGC track log file: Only one position selected, continue ?"});
        EXPECT_TRUE(f.ui.format_shown.empty());
    }
    {
        Fixture f;
        // One position fails the filter, so 39 are written and a box reports the removal.
        f.app.settings.set_number("VarioFilter", 5);  // drops the position at -3.7 m
        f.ui.format_answers.push_back(good_fields());
        f.ui.file_answers.push_back(f.folder.file("x.igc"));
        EXPECT_EQ(write_igc_track(f.app), 39);
        EXPECT_EQ(f.ui.box_texts(),
                  std::vector<std::string>{
                      "Write IGC track log file: 1 positions have been removed due to vario filtering"});
    }
    {
        Fixture f;
        // A busy transfer job makes the command refuse with a box.
        f.app.jobs.transfer_busy = 1;
        EXPECT_EQ(write_igc_track(f.app), 0);
        EXPECT_EQ(f.ui.box_texts(), std::vector<std::string>{"Write IGC track log file: Busy GPS driver"});
    }
}

TEST(IgcWriteTrack, ExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    Fixture f;
    const std::string path = f.folder.file("x.igc");
    igc_test::write_file(path, "old content");
    // Owner read and write only; after the agreed replacement, the file must keep exactly these
    // permissions.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    f.ui.format_answers.push_back(good_fields());
    f.ui.file_answers.push_back(path);
    // No box answer is queued, so the overwrite question is cancelled: the old content stays and
    // no dialog value reaches the settings.
    EXPECT_EQ(write_igc_track(f.app), 0);  // Cancel
    EXPECT_EQ(read_file(path), "old content");
    EXPECT_EQ(f.ui.box_texts(), std::vector<std::string>{"File creation: File already exists, overwrite ?"});
    EXPECT_EQ(f.app.settings.text("IgcPilotName"), "None");  // nothing remembered

    f.ui.format_answers.push_back(good_fields());
    f.ui.file_answers.push_back(path);
    f.ui.box_answers.push_back(kBoxOk);
    EXPECT_EQ(write_igc_track(f.app), 40);
    EXPECT_EQ(read_file(path).substr(0, 4), "AXZT");
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Only x.igc remains, so the replacement leaves no other file in the folder.
    EXPECT_EQ(f.folder.names(), std::vector<std::string>{"x.igc"});
}

// A write that fails half way leaves neither a truncated file nor a damaged old one.
TEST(IgcWriteTrack, FailedWriteLeavesNothingBehind) {
    Fixture f;
    const std::string path = f.folder.file("x.igc");
    igc_test::write_file(path, "old content");
    f.ui.format_answers = {good_fields(), good_fields()};
    f.ui.file_answers = {path, f.folder.file("new.igc")};
    f.ui.box_answers.push_back(kBoxOk);

    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of ending the
    // process, which produces the File too large message.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 500;  // the header fits, the positions do not
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The first call replaces x.igc after the queued OK, and the second creates new.igc; both hit
    // the 500-byte limit.
    const int replaced = write_igc_track(f.app);
    const int created = write_igc_track(f.app);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(created, 0);
    // The failed replacement leaves the old content, the failed creation leaves no new.igc, and
    // saved stays at 0.
    EXPECT_EQ(read_file(path), "old content");
    EXPECT_EQ(f.folder.names(), std::vector<std::string>{"x.igc"});
    EXPECT_EQ(f.ui.box_texts(), (std::vector<std::string>{"File creation: File already exists, overwrite ?",
                                                          "File write error: File too large",
                                                          "File write error: File too large"}));
    EXPECT_EQ(f.app.track.saved, 0);

    f.ui.boxes.clear();
    f.ui.format_answers.push_back(good_fields());
    // A folder that does not exist fails at opening, with the system's error text.
    f.ui.file_answers.push_back(f.folder.file("missing/x.igc"));
    EXPECT_EQ(write_igc_track(f.app), 0);
    EXPECT_EQ(f.ui.box_texts(), std::vector<std::string>{"Error opening file: No such file or directory"});
}

TEST(IgcSaveRaw, WritesTheInstrumentTextUnchanged) {
    Fixture f;
    {
        // No raw IGC text is stored yet, so the save is refused with -1.
        EXPECT_EQ(save_raw_igc(f.app), -1);
        EXPECT_EQ(f.ui.box_texts(), std::vector<std::string>{"Save IGC log: No raw IGC log stored"});
        f.ui.boxes.clear();
    }
    const std::string original = read_file(igc_test::shared_flight("d3p.igc"));
    // Overwrite answers the question about replacing the track already loaded.
    f.ui.new_track_log_answers.push_back(NewTrackLogChoice::Overwrite);
    // Opening keeps the file's bytes as raw_igc, along with the first position's time; an opened
    // file counts as untrusted.
    ASSERT_EQ(igc_open_track(f.app, original, "d3p.igc"), 2527);
    EXPECT_EQ(f.app.track.raw_igc.bytes, original);
    EXPECT_EQ(f.app.track.raw_igc.start_time, f.app.track.points.front().time);
    EXPECT_EQ(f.app.track.has_pressure_altitude, 1);
    EXPECT_EQ(f.app.track.trusted_download, 0);
    EXPECT_EQ(f.ui.last_status(), "2527 positions read");

    // There are three answers: an empty flight number and 99 are each refused with one box, and 3
    // is accepted and remembered.
    f.ui.raw_answers = {IgcRawSaveFields{"", true, false}, IgcRawSaveFields{"99", true, false},
                        IgcRawSaveFields{"3", true, false}};
    f.ui.file_answers.push_back(f.folder.file("raw.igc"));
    ASSERT_EQ(save_raw_igc(f.app), 0);
    // The saved file is byte for byte the text that was opened.
    EXPECT_EQ(read_file(f.folder.file("raw.igc")), original);
    EXPECT_EQ(f.ui.raw_shown[0].flight_number, "1");
    EXPECT_FALSE(f.ui.raw_shown[0].long_name);
    EXPECT_TRUE(f.ui.raw_shown[0].short_name);  // the default mask 5
    // The proposed name uses the track's date and identifiers, with the accepted flight number
    // written as 03.
    EXPECT_EQ(f.ui.save_requests.back().file_name, "2019-06-15-XSD-GPB-03.igc");
    EXPECT_EQ(f.ui.box_texts(), (std::vector<std::string>{"IGC file parameter check: Missing flight number",
                                                          "IGC file parameter check: Flight number out of range"}));
    EXPECT_EQ(f.app.settings.text("IgcFlightNo"), "3");
    EXPECT_EQ(f.app.settings.number("IgcSaveMask"), 1 | 2);
}

TEST(IgcReaders, FailuresAreReportedOnce) {
    Fixture f;
    // raw_igc is set beforehand so the test can see that the failed open leaves it alone.
    f.app.track.raw_igc.bytes = "kept";
    std::vector<TrackPoint> points;
    // Text without B records gives 0 positions and leaves the loaded track and the raw bytes as
    // they were.
    EXPECT_EQ(igc_open_track(f.app, "AXZT\r\nHFDTE010210\r\n", "x.igc"), 0);
    EXPECT_EQ(f.app.track.raw_igc.bytes, "kept");
    EXPECT_EQ(f.app.track.count(), 40);
    // Names are given without .igc. absent fails to open, while empty.igc exists and is reported
    // as empty, so the extension is added before opening.
    EXPECT_EQ(igc_read_named(f.app, f.folder.file("absent"), points), 0);
    // A 257-character name is refused with File name too long.
    EXPECT_EQ(igc_read_named(f.app, std::string(257, 'x'), points), 0);
    igc_test::write_file(f.folder.file("empty.igc"), "");
    EXPECT_EQ(igc_read_named(f.app, f.folder.file("empty"), points), 0);
    EXPECT_EQ(f.ui.box_texts(), (std::vector<std::string>{"Reading IGC log file: No positions found",
                                                          "Error opening file: No such file or directory",
                                                          "Reading IGC log file: File name too long",
                                                          "Reading IGC log file: File is empty"}));
    const std::string base = igc_test::shared_flight("marcourt");
    // Each failure above shows exactly one box; a shared flight given by its base name reads 221
    // positions.
    EXPECT_EQ(igc_read_named(f.app, base, points), 221);
}

// Fixes the recorder marks invalid with GNSS altitude 0 carry no height, and a
// recorder without a barometer (pressure altitude 0 throughout) gives a track
// without pressure altitudes: its "H (B-G)" cells stay empty.
TEST(IgcReaders, InvalidFixesAndMissingPressureAreNotHeights) {
    Fixture f;
    const std::string text =
        "AXZT001\r\nHFDTE150619\r\n"
        "B1000004600000N00700000EV0000000000\r\n"
        "B1000014600010N00700010EA0000001234\r\n"
        "B1000024600020N00700020EV0000001240\r\n";
    f.ui.new_track_log_answers.push_back(NewTrackLogChoice::Overwrite);
    ASSERT_EQ(igc_open_track(f.app, text, "gps-only.igc"), 3);
    const auto& p = f.app.track.points;
    EXPECT_NE(p[0].flags & kAltitudeMissing, 0);
    EXPECT_EQ(p[1].flags & kAltitudeMissing, 0);
    EXPECT_EQ(p[2].flags & kAltitudeMissing, 0);  // 'V' with a height keeps it
    // Pressure altitude is 0 in every record, so the track has none and cell 5 of row 1 is empty.
    EXPECT_EQ(f.app.track.has_pressure_altitude, 0);
    EXPECT_EQ(track_row_texts(f.app.track, 1, false)[5], "");
}

TEST(IgcVerifyCommand, ShowsTheResult) {
    Fixture f;
    f.ui.format_answers.push_back(good_fields());
    f.ui.file_answers.push_back(f.folder.file("signed.igc"));
    ASSERT_EQ(write_igc_track(f.app), 40);
    std::string text = read_file(f.folder.file("signed.igc"));
    // Flipping the low bit of one character, ten bytes into the first B record, changes the data,
    // so the signature no longer matches.
    text[text.find("\nB") + 10] ^= 1;
    igc_test::write_file(f.folder.file("changed.igc"), text);

    // Each igc_verify call takes the next queued file: the signed file, its changed copy and the
    // shared flight, which also fails under this key.
    f.ui.file_answers = {f.folder.file("signed.igc"), f.folder.file("changed.igc"),
                         igc_test::shared_flight("d3p.igc")};
    igc_verify(f.app);
    igc_verify(f.app);
    igc_verify(f.app);
    EXPECT_EQ(f.ui.box_texts(), (std::vector<std::string>{"Security check: Security check PASSED",
                                                          "Security check: Security check FAILED",
                                                          "Security check: Security check FAILED"}));
}

TEST(IgcBatch, FolderTargetsTakeTheNextFlightNumber) {
    Fixture f;
    const std::string folder = f.folder.path() + "/";
    // A target ending in a slash is a folder. Names are built from the date, the identifiers and
    // the next free flight number, first 01 and then 02.
    IgcBatchSave request{folder, false, "Jo", "D-1", false, false};
    EXPECT_EQ(igc_batch_save(f.app, request, f.app.track.points), kIgcBatchSaved);
    EXPECT_EQ(igc_batch_save(f.app, request, f.app.track.points), kIgcBatchSaved);
    EXPECT_EQ(f.folder.names(),
              (std::vector<std::string>{"2010-04-01-xzt-000-01.igc", "2010-04-01-xzt-000-02.igc"}));
    const std::string text = read_file(f.folder.file("2010-04-01-xzt-000-01.igc"));
    // The file name and the header carry 000 where the dialog path used the FR serial.
    EXPECT_EQ(text.substr(0, 27), "AXZT000 Test instrument\r\nHF");
    EXPECT_NE(text.find("HOPLTPILOT: Jo\r\nHOGTYGLIDERTYPE: \r\nHOGIDGLIDERID: D-1\r\n"), std::string::npos);
    EXPECT_EQ(igc_check_security(text, *igc_key_from_settings(f.app.settings)), IgcSecurity::Passed);
    EXPECT_EQ(f.ui.last_status(), "40 positions written");

    request.overwrite = true;  // always flight 01
    EXPECT_EQ(igc_batch_save(f.app, request, f.app.track.points), kIgcBatchSaved);
    EXPECT_EQ(f.folder.names().size(), 2U);

    // The raw buffer goes out unchanged under its logger identifier.
    std::vector<TrackPoint> points;
    const std::string original = read_file(igc_test::shared_flight("d3p.igc"));
    igc_read_track(f.app, original, points, f.app.track.raw_igc);
    // A backslash also marks a folder. The second field set to true saves the stored raw text, so
    // no points are passed and the file equals the original.
    request = IgcBatchSave{f.folder.path() + "\\", true, "", "", false, false};
    EXPECT_EQ(igc_batch_save(f.app, request, {}), kIgcBatchSaved);
    EXPECT_EQ(read_file(f.folder.file("2019-06-15-xxx-GPB-01.igc")), original);
    EXPECT_TRUE(f.ui.boxes.empty()) << f.ui.last_box_text();
}

TEST(IgcBatch, FileTargetsAndFailures) {
    Fixture f;
    // $date in a file target is replaced by the track date, as dated shows.
    const std::string named = f.folder.file("track-$date.igc");
    const std::string dated = f.folder.file("track-20100401.igc");
    EXPECT_EQ(igc_batch_save(f.app, IgcBatchSave{named, false, "", "", false, true}, f.app.track.points),
              kIgcBatchSaved);
    igc_test::write_file(dated, "old");
    // Hidden runs leave an existing file alone; visible ones ask.
    EXPECT_EQ(igc_batch_save(f.app, IgcBatchSave{named, false, "", "", false, true}, f.app.track.points),
              kIgcBatchNotSaved);
    EXPECT_EQ(igc_batch_save(f.app, IgcBatchSave{named, false, "", "", false, false}, f.app.track.points),
              kIgcBatchNotSaved);
    EXPECT_EQ(read_file(dated), "old");
    // The fifth field set to true lets the batch save replace the existing file.
    EXPECT_EQ(igc_batch_save(f.app, IgcBatchSave{named, false, "", "", true, false}, f.app.track.points),
              kIgcBatchSaved);
    EXPECT_EQ(read_file(dated).substr(0, 4), "AXZT");

    f.ui.boxes.clear();
    const std::string missing = f.folder.file("missing/x.igc");
    // The failures map to distinct results. A missing folder is an open failure, while a too long
    // name, an empty point list and a raw save with no stored log all give kIgcBatchFailed, each
    // with one box.
    EXPECT_EQ(igc_batch_save(f.app, IgcBatchSave{missing, false, "", "", false, false}, f.app.track.points),
              kIgcBatchOpenFailed);
    EXPECT_EQ(igc_batch_save(f.app, IgcBatchSave{f.folder.path() + "/" + std::string(250, 'n'), false, "", "",
                                                 false, false},
                             f.app.track.points),
              kIgcBatchFailed);
    EXPECT_EQ(igc_batch_save(f.app, IgcBatchSave{named, false, "", "", false, false}, {}), kIgcBatchFailed);
    f.app.track.raw_igc.clear();
    EXPECT_EQ(igc_batch_save(f.app, IgcBatchSave{named, true, "", "", false, false}, {}), kIgcBatchFailed);
    EXPECT_EQ(f.ui.box_texts(), (std::vector<std::string>{"File open error: No such file or directory",
                                                          "Save IGC log: Too long file name",
                                                          "Download track log: No positions",
                                                          "Save IGC log: No log stored"}));
}

TEST(IgcBatch, NoFreeFlightNumber) {
    Fixture f;
    // Flight numbers 01 to 35 are all taken for this date, so a folder target has no number left.
    for (int n = 1; n <= 35; ++n) {
        igc_test::write_file(f.folder.file("2010-04-01-xzt-000-" + std::string(n < 10 ? "0" : "") +
                                           std::to_string(n) + ".igc"),
                             "x");
    }
    EXPECT_EQ(igc_batch_save(f.app, IgcBatchSave{f.folder.path() + "/", false, "", "", false, true},
                             f.app.track.points),
              kIgcBatchOpenFailed);
    EXPECT_EQ(f.ui.box_texts(), std::vector<std::string>{"Save IGC log: No free flight number available"});
}

}  // namespace
}  // namespace zk
