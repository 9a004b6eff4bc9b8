// The competition save: time checks, file names, the batch rule that an
// existing file is never replaced, and the relayed lines.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "competition/competition_save.h"
#include "competition/pilot_choice.h"
#include "core/app/app.h"
#include "core/geodesy/time_base.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Builds one fix whose position and altitudes move a little with the index i. Latitude rises 2000
// per index, longitude swings within ±3000 of its base along a sine, GPS altitude rises 3 per
// index, and pressure altitude rises 1 every third index. For example, i = 30 gives latitude
// 550060000, GPS altitude 10090 and pressure altitude 1010.
TrackPoint point(uint32_t time, int i) {
    TrackPoint p{};
    p.time = time;
    // A slow climb and drift, well inside every filter's limits.
    p.latitude = 550000000 + i * 2000;
    p.longitude = 100000000 + static_cast<int32_t>(std::lround(3000.0 * std::sin(i * 0.05)));
    p.gps_altitude = 10000 + i * 3;
    p.pressure_altitude = 1000 + i / 3;
    return p;
}

// Returns count fixes spaced two seconds apart from start, so the last one lies at start +
// 2·(count − 1).
std::vector<TrackPoint> flight(uint32_t start, int count) {
    std::vector<TrackPoint> points;
    for (int i = 0; i < count; ++i) points.push_back(point(start + static_cast<uint32_t>(i) * 2, i));
    // Only the first fix gets flags = 1. count must be at least 1, because front() on an empty
    // vector is undefined.
    points.front().flags = 1;
    return points;
}

// Receives the relayed lines of a batch record.
class RelayListener {
public:
    // Binds a Unix datagram socket at the given path, so the code under test can send its relayed
    // lines there.
    explicit RelayListener(const fs::path& path) : path_(path.string()) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most size − 1 bytes into the zero-filled address keeps sun_path terminated; a
        // longer path is cut short.
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    // Unlinking removes the socket file that bind created, so it does not stay behind at the path.
    ~RelayListener() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    // Drains every queued datagram without blocking and returns one string per datagram, with the
    // first four bytes of each dropped. A 30-byte datagram yields a 26-character line.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        char buffer[2048];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            // recv returns −1 once the queue is empty, so n < 4 ends the loop both then and for a
            // datagram too short to hold the four-byte prefix.
            if (n < 4) break;
            out.emplace_back(buffer + 4, static_cast<std::size_t>(n - 4));
        }
        return out;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

class CompetitionSaveTest : public ::testing::Test {
protected:
    // Each test gets its own fresh directory from mkdtemp, and competition output goes there. Zero
    // start and stop leave the time window open: the 0–0 case in BadTimestampsAndLimits removes
    // nothing by window. The log filter is also zeroed.
    void SetUp() override {
        char templ[] = "/tmp/zk-comp-save-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        app.settings.set_text("CompDir", dir.string());
        app.settings.set_number("CompTimeStart", 0);
        app.settings.set_number("CompTimeStop", 0);
        app.settings.set_number("LogFilter", 0);
        app.track.utc_times = 1;
    }
    // Deletes the per-test directory with everything the saves wrote into it.
    void TearDown() override { fs::remove_all(dir); }

    // Lists only the top level of the test directory and matches the extension with its dot, as in
    // ".kml".
    std::vector<fs::path> files(const std::string& extension) const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == extension) out.push_back(entry.path());
        }
        return out;
    }

    // ui must be declared before app: members are built in declaration order, and app is built
    // from ui.
    ScriptedUi ui;
    App app{ui};
    fs::path dir;
};

// Of the seven times, only 100, 200, 300 and 400 survive as valid; 0, 2147483647 and 4294967295 go
// as bad, so bad_removed is expected every time. Both limits are inclusive: 200–300 keeps 200 and
// 300. The window is applied only when start < stop or one side is zero. 300–200 and 300–300 keep
// all four and report no window removal.
TEST(CompetitionWindow, BadTimestampsAndLimits) {
    std::vector<TrackPoint> points;
    for (const uint32_t t : {0U, 100U, 200U, 2147483647U, 300U, 4294967295U, 400U}) points.push_back(point(t, 0));
    struct Case {
        uint32_t start, stop;
        std::size_t kept;
        bool window_removed;
    };
    const Case cases[] = {
        {0, 0, 4, false},     {200, 0, 3, true},     {0, 300, 3, true},
        {200, 300, 2, true},  {300, 200, 4, false},  {300, 300, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.stop));
        const TimeCut cut = cut_to_competition_window(points, c.start, c.stop);
        EXPECT_EQ(cut.points.size(), c.kept);
        EXPECT_TRUE(cut.bad_removed);
        EXPECT_EQ(cut.window_removed, c.window_removed);
        // Whatever the limits, no fix with time 0 may come through.
        for (const TrackPoint& p : cut.points) EXPECT_NE(p.time, 0U);
    }
}

// The base path is directory, name, date-time as YYYYMMDD-HHMMSS, CIVL ID and competition ID,
// joined by dots. An empty name or an ID of −1 becomes a bracketed placeholder. A trailing slash
// on the directory is not doubled, and each '/' in the name becomes '_', so the name cannot add
// directory levels.
TEST(CompetitionFileName, UnknownPartsAndSeparators) {
    const SystemTime now{2024, 7, 0, 5, 9, 8, 7, 0};
    EXPECT_EQ(competition_base_path("/out", "", -1, -1, now), "/out/[pilot name].20240705-090807.[CIVLID].[COMPID]");
    EXPECT_EQ(competition_base_path("/out/", "Ann Alp", 4711, 12, now), "/out/Ann Alp.20240705-090807.4711.12");
    EXPECT_EQ(competition_base_path("/out", "../x/y", 1, 2, now), "/out/.._x_y.20240705-090807.1.2");
}

// CompMode alone gives the long suffix; adding CompSpecial switches it to the short one.
TEST(CompetitionTitle, Suffixes) {
    Settings settings;
    EXPECT_EQ(competition_title_suffix(settings), "");
    settings.set_number("CompMode", 1);
    EXPECT_EQ(competition_title_suffix(settings), ", Competition mode");
    settings.set_number("CompSpecial", 1);
    EXPECT_EQ(competition_title_suffix(settings), ", Comp. mode");
}

// Each case makes the save fail with −1 and explain itself in a box, with the lines joined by
// CRLF. When both removals happen, the bad-timestamp line comes first. Three valid fixes two
// seconds apart survive every filter but are still too few for statistics. None of the cases may
// leave a .kml file behind.
TEST_F(CompetitionSaveTest, NothingLeftSaysWhy) {
    struct Case {
        std::vector<uint32_t> times;
        uint32_t start, stop;
        const char* text;
    };
    const Case cases[] = {
        {{0, 0, 4294967295U}, 0, 0, "No positions found\r\nSome removed due to bad timestamp"},
        {{100, 200}, 1000, 2000, "No positions found\r\nSome removed due to time filtering"},
        {{0, 100}, 1000, 0, "No positions found\r\nSome removed due to bad timestamp\r\nSome removed due to time filtering"},
        {{100, 102, 104}, 0, 0, "Too few positions for statistics analysis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // app persists across cases, so each case starts from an empty track.
        app.track.points.clear();
        for (const uint32_t t : c.times) app.track.points.push_back(point(t, 0));
        app.settings.set_number("CompTimeStart", static_cast<int32_t>(c.start));
        app.settings.set_number("CompTimeStop", static_cast<int32_t>(c.stop));
        EXPECT_EQ(save_competition_log(app, true), -1);
        EXPECT_EQ(ui.last_box_text(), c.text);
    }
    EXPECT_TRUE(files(".kml").empty());
}

TEST_F(CompetitionSaveTest, InteractiveSaveWritesKmlAndIgcAndSkipsZeroTimes) {
    // The start time is made by timestamp_from_date from a calendar date, so the fixes carry a
    // real date for the file name.
    const uint32_t start = timestamp_from_date(SystemTime{2023, 6, 0, 3, 12, 0, 0, 0});
    app.track.points = flight(start, 300);
    app.track.points[10].time = 0;  // never saved
    app.track.pilot_name = "Ann Alp";
    app.track.comp_id = 12;
    app.track.civl_id = 4711;
    // With AddIgcToCompOut set, the save writes an IGC file next to the KML.
    app.settings.set_number("AddIgcToCompOut", 1);
    ASSERT_EQ(save_competition_log(app, true), 0) << ui.last_box_text();
    const std::vector<fs::path> kml = files(".kml");
    const std::vector<fs::path> igc = files(".igc");
    ASSERT_EQ(kml.size(), 1U);
    ASSERT_EQ(igc.size(), 1U);
    // Both files share one base path, so only their extensions differ.
    EXPECT_EQ(kml[0].stem(), igc[0].stem());
    const std::string name = kml[0].filename().string();
    EXPECT_TRUE(name.starts_with("Ann Alp.")) << name;
    EXPECT_TRUE(name.ends_with(".4711.12.kml")) << name;
    std::ifstream in(kml[0]);
    std::stringstream text;
    text << in.rdbuf();
    // The KML is written with CRLF line ends, from the XML declaration through the closing
    // Document tag.
    EXPECT_TRUE(text.str().starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document>\r\n<open>1</open>\r\n"));
    EXPECT_NE(text.str().find("Tracklog from Zentrak competition mode"), std::string::npos);
    EXPECT_TRUE(text.str().ends_with("</Document>\r\n"));
    EXPECT_EQ(app.track.saved, 1);
    EXPECT_EQ(ui.last_status(), "File saved, NO signature");
    std::ifstream igc_in(igc[0]);
    std::stringstream igc_text;
    igc_text << igc_in.rdbuf();
    EXPECT_NE(igc_text.str().find("HOCIDCOMPETITIONID: 12"), std::string::npos);
    EXPECT_EQ(igc_text.str().find("B000000"), std::string::npos);  // the time-0 position is gone
}

// In batch mode, a second save that would produce the same names leaves the existing files alone.
// Instead it relays "already processed" for each of them to the socket named by notify_class.
TEST_F(CompetitionSaveTest, BatchNeverReplacesAndRelaysAlreadyProcessed) {
    RelayListener relay(dir / "relay.sock");
    app.batch.emplace();
    app.batch->notify_class = relay.path();
    app.batch->notify_found = true;
    app.batch->no_split = 1;
    app.batch->comp_file_type = 1;
    const uint32_t start = timestamp_from_date(SystemTime{2023, 6, 0, 3, 12, 0, 0, 0});
    app.track.points = flight(start, 200);
    // Two saves in the same second name the same files; retry across a second boundary.
    for (int attempt = 0; attempt < 5; ++attempt) {
        for (const fs::path& f : files(".kml")) fs::remove(f);
        for (const fs::path& f : files(".igc")) fs::remove(f);
        // Drains lines left over from a failed attempt so that only the final pair of saves is
        // compared.
        relay.lines();
        ASSERT_EQ(save_competition_log(app, true), 0) << ui.last_box_text();
        ASSERT_EQ(save_competition_log(app, true), 0) << ui.last_box_text();
        // Two KML files mean the two saves fell in different seconds and got different names, so
        // the attempt is repeated.
        if (files(".kml").size() == 1U) break;
    }
    ASSERT_EQ(files(".kml").size(), 1U);
    ASSERT_EQ(files(".igc").size(), 1U);
    // replace_extension() with no argument strips ".kml", which leaves the shared base path.
    const std::string base = files(".kml")[0].replace_extension().string();
    const std::vector<std::string> lines = relay.lines();
    const std::vector<std::string> expected = {
        "File \"" + base + ".igc\" written", "File \"" + base + ".kml\" written",
        "File \"" + base + ".igc\" already processed", "File \"" + base + ".kml\" already processed"};
    // The expected order is the IGC line before the KML line, first for the writing save and then
    // for the refused one.
    EXPECT_EQ(lines, expected);
    // The batch track has no pilot name or IDs, so placeholders appear. The temp directory path
    // holds no dot, so find('.') lands on the dot after "[pilot name]". The 16 characters taken
    // are ".YYYYMMDD-HHMMSS", that is 1 + 8 + 1 + 6.
    EXPECT_TRUE(base.ends_with("[pilot name]" + base.substr(base.find('.'), 16) + ".[CIVLID].[COMPID]")) << base;
}

// A label shows only the IDs that are not −1, and the list sorts by label: Amy, Bob, Cid, Zed
// gives entries 1, 2, 3, 0. For comp 2 and CIVL 7, entry 1 wins over Bob's CIVL match because it
// comes earlier in the list.
TEST(PilotChoice, MatchLabelsAndTheDialogFields) {
    ScriptedUi ui;
    App app(ui);
    app.pilots.entries = {
        {"Zed", 100, 1, {}}, {"Amy", -1, 2, {}}, {"Bob", 7, -1, {}}, {"Cid", -1, -1, {}},
    };
    EXPECT_EQ(pilot_label(app.pilots.entries[0]), "Zed (comp. 1, CIVL 100)");
    EXPECT_EQ(pilot_label(app.pilots.entries[1]), "Amy (comp. 2)");
    EXPECT_EQ(pilot_label(app.pilots.entries[2]), "Bob (CIVL 7)");
    EXPECT_EQ(pilot_label(app.pilots.entries[3]), "Cid");
    EXPECT_EQ(pilots_in_label_order(app.pilots), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(match_pilot(app.pilots, 2, 7), 1);   // list order decides, CIVL tried first per entry
    EXPECT_EQ(match_pilot(app.pilots, -1, 7), 2);
    EXPECT_EQ(match_pilot(app.pilots, 99, 99), -1);

    app.track.comp_id = 99;
    app.track.civl_id = 7;
    app.track.instrument_name = "Compeo+";
    app.track.owner_tag = "Compeo+: 01234";
    // Track IDs comp 99 and CIVL 7 match only Bob. Choosing him copies his name and both IDs, so
    // the track's 99 becomes Bob's −1.
    ASSERT_EQ(choose_competition_pilot(app), 0);
    EXPECT_EQ(app.track.pilot_name, "Bob");
    EXPECT_EQ(app.track.civl_id, 7);
    EXPECT_EQ(app.track.comp_id, -1);

    CompetitionPilotFields fields;
    app.track.comp_id = 55;
    app.track.civl_id = -1;
    fill_competition_pilot_fields(app, fields);
    EXPECT_EQ(fields.title, "Save competition log (Compeo+, Compeo+: 01234)");
    // row_entries maps a dialog row to an entry index, so the selected row is checked through that
    // map.
    EXPECT_EQ(fields.comp_id, "55");  // no match: the current IDs, no name, the first entry chosen
    EXPECT_EQ(fields.pilot_name, "");
    EXPECT_EQ(fields.row_entries[static_cast<std::size_t>(fields.selected_row)], 0);

    app.pilots.upload_pilot = 2;
    // The six calls record Dev 0 to Dev 4 and then Dev 0 again for entry 2. The expected four
    // slots keep the first four names: the fifth distinct name finds no free slot, and the
    // repeated Dev 0 takes no second slot.
    for (int i = 0; i < 6; ++i) record_upload_device(app.pilots, "Dev " + std::to_string(i % 5));
    EXPECT_EQ(app.pilots.entries[2].devices, (std::array<std::string, 4>{"Dev 0", "Dev 1", "Dev 2", "Dev 3"}));
}

}  // namespace
}  // namespace zk
