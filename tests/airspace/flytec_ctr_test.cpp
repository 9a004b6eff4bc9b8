// Flytec / Braeuniger CTR transfer: the sentences, the acknowledge and list
// parsers, and upload and read back end to end through the emulator.
#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>

#include <sys/wait.h>

#include <any>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../common/test_support.h"
#include "airspace/openair_reader.h"
#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/ui/scripted_ui.h"
#include "devices/flytec/ctr_sentences.h"
#include "devices/flytec/pbr_sentences.h"
#include "sim/emulator.h"
#include "sim/flytec/flytec_instrument.h"

namespace zk::flytec {
namespace {

using namespace zk::test;

// Same helper as in the airspace tests. Parse failures are recorded without stopping the test.
std::vector<Ctr> parse(const std::string& text) {
    std::vector<Ctr> ctrs;
    std::string message;
    EXPECT_GE(airspace::parse_openair(text, ctrs, message), 0) << message;
    return ctrs;
}

// Takes what lies between the leading '$' and the '*' before the checksum; for example,
// "$PBRANS,1*hh" gives "PBRANS,1".
std::string body_of(const std::string& sentence) { return sentence.substr(1, sentence.find('*') - 1); }

TEST(FlytecCtrSentences, CountsNamesAndPositions) {
    const std::vector<Ctr> ctrs = parse(
        "AN Twenty characters!\nAL Floor remark that is long\nV X=46:30:00 N 007:15:30 E\nDC 2km\n"
        "AN Abc\nAL GND\nDP 45:00:00 S 006:00:00 W\nDP 45:10:00 S 006:00:00 W\n"
        "V D=-\nV X=45:05:00 S 006:05:00 W\nDB 45:10:00 S 006:00:00 W,45:00:00 S 006:00:00 W\n");
    ASSERT_EQ(ctrs.size(), 2U);
    // The circle needs name, remark and circle: 3 sentences. The outline needs name, remark, two
    // points and three for the DB arc (centre X, start T, end Z): 7.
    EXPECT_EQ(ctr_sentence_count(ctrs[0]), 3);
    EXPECT_EQ(ctr_sentence_count(ctrs[1]), 7);
    // The name field is fixed at 17 characters. "Twenty characters!" loses its last character;
    // "Abc" is padded with spaces. The last field is the warning distance, 0200.
    EXPECT_EQ(body_of(ctr_name_sentence(ctrs[0], 3)), "PBRCTRW,003,000,Twenty characters,0200");
    EXPECT_EQ(body_of(ctr_name_sentence(ctrs[1], 7)), "PBRCTRW,007,000,Abc              ,0200");
    // The remark is cut to 17 characters, with no padding.
    EXPECT_EQ(body_of(ctr_remark_sentence(ctrs[0], 3)), "PBRCTRW,003,001,Floor remark that");
    const std::vector<CtrSentence> circle = ctr_segment_sentences(ctrs[0].segments[0], 3, 2);
    ASSERT_EQ(circle.size(), 1U);
    // Positions are written as ddmm.mmm and dddmm.mmm, so 7:15:30 becomes 00715.500. The 2 km
    // radius becomes 02000.
    EXPECT_EQ(circle[0].text, pbr_sentence("PBRCTRW,003,002,C,4630.000,N,00715.500,E,02000"));
    // An arc uses three sentences numbered from the given start, 4 to 6. The direction is carried
    // on the start and end sentences.
    const std::vector<CtrSentence> arc = ctr_segment_sentences(ctrs[1].segments[2], 7, 4);
    ASSERT_EQ(arc.size(), 3U);
    EXPECT_EQ(body_of(arc[0].text), "PBRCTRW,007,004,X,4505.000,S,00605.000,W");
    EXPECT_EQ(body_of(arc[1].text), "PBRCTRW,007,005,T,4510.000,S,00600.000,W,-");
    EXPECT_EQ(body_of(arc[2].text), "PBRCTRW,007,006,Z,4500.000,S,00600.000,W,-");
    // The pause after each sentence is 200 ms after the centre and 100 ms after the arc end.
    EXPECT_EQ(arc[0].pause_ms, 200);
    EXPECT_EQ(arc[2].pause_ms, 100);
    Ctr separators = ctrs[1];
    separators.name = "A,B*C$D";
    // The characters ',', '*' and '$' would split or end a sentence, so they become spaces.
    EXPECT_EQ(body_of(ctr_name_sentence(separators, 7)), "PBRCTRW,007,000,A B C D          ,0200");
}

TEST(FlytecCtrSentences, ArcByAnglesEndsLieOnTheBearings) {
    // On the zone's central meridian grid north is true north.
    const Ctr ctr = parse("AN a\nV X=46:00:00 N 009:00:00 E\nDA 1km,0,90\n").at(0);
    double slat = 0.0, slon = 0.0, elat = 0.0, elon = 0.0;
    // Computes the start and end points of a DA arc from its centre, radius and bearings.
    arc_end_points(ctr.segments[0], slat, slon, elat, elon);
    const auto& g = GeographicLib::Geodesic::WGS84();
    double s = 0.0, azi1 = 0.0, azi2 = 0.0;
    g.Inverse(46.0, 9.0, slat, slon, s, azi1, azi2);
    EXPECT_NEAR(s, 1000.0, 1.5);  // the UTM scale near the zone's middle
    EXPECT_NEAR(azi1, 0.0, 0.05);
    g.Inverse(46.0, 9.0, elat, elon, s, azi1, azi2);
    EXPECT_NEAR(s, 1000.0, 1.5);
    EXPECT_NEAR(azi1, 90.0, 0.05);
}

TEST(FlytecCtrAck, ParserTable) {
    struct Case {
        const char* bytes;
        int result;  // of the last byte
        char status;
    };
    const std::string good = pbr_sentence("PBRANS,1");
    const std::string three = pbr_sentence("PBRANS,3");
    std::string bad_sum = good;
    // Flips the checksum digit just before the CR LF between '0' and '1', so the sum no longer
    // matches.
    bad_sum[bad_sum.size() - 3] = bad_sum[bad_sum.size() - 3] == '0' ? '1' : '0';
    // The final results: noise before '$' is skipped. A whole ack of any status gives 1, and a
    // different sentence gives -1. Checksum characters that are not hex give -2 or -3, LF where CR
    // is due gives -4, a wrong sum gives -5, and a wrong last byte gives -6.
    const std::string cases[][2] = {
        {"noise" + good, "1"}, {three, "1"},          {pbr_sentence("PBRWPS,1"), "-1"},
        {"$PBRANS,1*g", "-2"}, {"$PBRANS,1*0g", "-3"}, {"$PBRANS,1*0A\n", "-4"},
        {bad_sum, "-5"},       {good.substr(0, good.size() - 1) + "x", "-6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        CtrAckParser parser;
        int result = 0;
        for (const char b : c[0]) {
            result = parser.feed(static_cast<uint8_t>(b));
            // Stops at the first byte that ends parsing.
            if (result != 0) break;
        }
        EXPECT_EQ(result, std::stoi(c[1]));
    }
    CtrAckParser parser;
    for (const char b : three) parser.feed(static_cast<uint8_t>(b));
    // The status character of the last acknowledge stays readable after parsing.
    EXPECT_EQ(parser.status(), '3');
    EXPECT_EQ(ctr_ack_status_text('3'), "No further memory");
    EXPECT_EQ(ctr_ack_status_text('9'), "Unknown ack. status");
}

TEST(FlytecCtrList, StateMachineTable) {
    struct Case {
        const char* name;
        std::vector<std::string> bodies;
        int last;  // result of the last sentence
        int code;
    };
    const std::string name0 = "PBRCTR,003,000,Zone,0200";
    const std::string remark = "PBRCTR,003,001,GND";
    // Only the completed list ending with PBRANS,1 gives 3. Each other case stops with -2 and the
    // listed code.
    const Case cases[] = {
        {"a circle", {name0, remark, "PBRCTR,003,002,C,4630.000,N,00715.500,E,02000", "PBRANS,1"}, 3, 0},
        {"end with a bad status", {"PBRANS,0"}, -2, 2},
        {"another sentence", {"PBRWPS,1"}, -2, 3},
        {"count not a number", {"PBRCTR,x,000,Z,1"}, -2, 5},
        {"count below 3", {"PBRCTR,002,000,Z,1"}, -2, 8},
        {"first not number 0", {"PBRCTR,003,001,Z,1"}, -2, 9},
        {"missing distance", {"PBRCTR,003,000,Z"}, -2, 10},
        {"distance not a number", {"PBRCTR,003,000,Z,x"}, -2, 11},
        {"remark skips a number", {name0, "PBRCTR,003,002,GND"}, -2, 13},
        {"segment skips a number", {name0, remark, "PBRCTR,003,003,P,4630.000,N,00715.500,E"}, -2, 14},
        {"unknown type", {name0, remark, "PBRCTR,003,002,Q,4630.000,N,00715.500,E"}, -2, 16},
        {"latitude 90", {name0, remark, "PBRCTR,003,002,P,9000.000,N,00715.500,E"}, -2, 18},
        {"latitude without point", {name0, remark, "PBRCTR,003,002,P,4630,N,00715.500,E"}, -2, 19},
        {"bad hemisphere", {name0, remark, "PBRCTR,003,002,P,4630.000,X,00715.500,E"}, -2, 22},
        {"longitude 180", {name0, remark, "PBRCTR,003,002,P,4630.000,N,18000.000,E"}, -2, 24},
        {"circle without radius", {name0, remark, "PBRCTR,003,002,C,4630.000,N,00715.500,E"}, -2, 27},
        {"circle in a longer CTR", {"PBRCTR,004,000,Zone,0200", "PBRCTR,004,001,GND",
                                    "PBRCTR,004,002,C,4630.000,N,00715.500,E,02000"}, -2, 35},
        {"arc start without centre", {name0, remark, "PBRCTR,003,002,T,4630.000,N,00715.500,E,+"}, -2, 38},
        {"bad direction", {"PBRCTR,005,000,Zone,0200", "PBRCTR,005,001,GND",
                           "PBRCTR,005,002,X,4630.000,N,00715.500,E",
                           "PBRCTR,005,003,T,4630.000,N,00715.500,E,x"}, -2, 30},
        {"arc end expected", {"PBRCTR,006,000,Zone,0200", "PBRCTR,006,001,GND",
                              "PBRCTR,006,002,X,4630.000,N,00715.500,E",
                              "PBRCTR,006,003,T,4630.000,N,00715.500,E,+",
                              "PBRCTR,006,004,P,4630.000,N,00715.500,E"}, -2, 41},
        {"bad longitude hemisphere", {name0, remark, "PBRCTR,003,002,P,4630.000,N,00715.500,Q"}, -2, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CtrListParser parser;
        int result = 0;
        for (const std::string& body : c.bodies) {
            for (const char b : pbr_sentence(body)) {
                result = parser.feed(static_cast<uint8_t>(b));
                // Feeding stops at the first negative result, so the code belongs to the first
                // fault.
                if (result < 0) break;
            }
            if (result < 0) break;
        }
        EXPECT_EQ(result, c.last);
        if (c.last < 0) {
            EXPECT_EQ(parser.code(), c.code);
        }
    }
    // Sentence assembly errors.
    const std::string too_long = "$" + std::string(82, 'A') + "*00\r\n";
    // Assembly errors give kSentenceError with codes 1 to 5, in the order the faults occur within
    // a sentence.
    const std::pair<std::string, int> broken[] = {
        {too_long, 1}, {"$PBRANS,1*x", 2}, {"$PBRANS,1*0x", 3}, {"$PBRANS,1*00x", 4}, {"$PBRANS,1*00\r", 5}};
    for (const auto& [bytes, code] : broken) {
        CtrListParser parser;
        int result = 0;
        for (const char b : bytes) {
            result = parser.feed(static_cast<uint8_t>(b));
            if (result != 0) break;
        }
        EXPECT_EQ(result, CtrListParser::kSentenceError) << bytes;
        EXPECT_EQ(parser.code(), code) << bytes;
    }
}

// The program in headless batch mode uploads an OpenAir file; the CTRs are
// then read back from the instrument by the list download worker.
class FlytecCtrTransfer : public ::testing::Test {
protected:
    // dispatch_job looks jobs up in this table.
    void SetUp() override { app.jobs.table = &standard_dispatch_table(); }
    void TearDown() override { emulator.reset(); }

    // Keeps a plain pointer to the instrument before the emulator takes ownership, so tests can
    // inspect what it received. The emulator's link becomes the program's port.
    void start(sim::FlytecConfig config) {
        auto made = std::make_unique<sim::FlytecInstrument>(std::move(config));
        instrument = made.get();
        emulator = std::make_unique<sim::Emulator>(std::move(made), folder.file("link"));
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
        app.settings.set_text("PortName", emulator->link_path());
    }

    // Runs the built program headless with its own config folder, pointed at the emulator's link,
    // to write the CTR file and exit. The output is logged. Returns the exit status, or -1 if the
    // program did not exit normally.
    int upload(const std::string& openair) {
        const std::string program = std::string(ZK_BINARY_DIR) + "/shell/zentrak";
        write_file(folder.file("ctrs.txt"), openair);
        const std::string command = "XDG_CONFIG_HOME='" + folder.file("config") + "' QT_QPA_PLATFORM=offscreen '" +
                                    program + "' /GPS=IQCOMPEO '/COM=" + emulator->link_path() + "' '/WR_CTR=" +
                                    folder.file("ctrs.txt") + "' /EXIT /WIN=0 > '" + folder.file("run.log") +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string log() const { return read_file(folder.file("run.log")); }

    // Starts with -99 so a callback that never runs is visible. The completion fills app.ctrs.
    // run_posted then runs UI work posted by the job, so boxes and statuses can be checked.
    int read_back() {
        int result = -99;
        app.jobs.transfer_busy = 1;
        EXPECT_EQ(dispatch_job(app, kAccessReadCtrList, kProtocolFlytec, 0,
                               [&result](DeviceJob& job) {
                                   result = job.result;
                                   complete_ctr_download(job);
                               }),
                  0);
        EXPECT_TRUE(wait_for_job_end(app, 120000));
        ui.run_posted();
        return result;
    }

    TempFolder folder;
    ScriptedUi ui;
    App app{ui};
    sim::FlytecInstrument* instrument = nullptr;
    std::unique_ptr<sim::Emulator> emulator;
};

// The second CTR needs name, remark, two points, then three sentences for the DB arc and three for
// the DA arc: 10 in all.
const char* const kUpload =
    "AC D\nAN Circle zone\nAL 1500ft\nAH FL 95\nV X=46:30:00 N 007:15:30 E\nDC 2km\n"
    "AC R\nAN Outline with arcs\nAL GND\nAH 2000 m\nDP 45:00:00 S 006:00:00 W\nDP 45:10:00 S 006:00:00 W\n"
    "V D=-\nV X=45:05:00 S 006:05:00 W\nDB 45:10:00 S 006:00:00 W,45:00:00 S 006:00:00 W\n"
    "V X=45:05:00 S 006:05:00 W\nDA 3km,90,180\n";

TEST_F(FlytecCtrTransfer, UploadThenReadBack) {
    if (!std::filesystem::exists(std::string(ZK_BINARY_DIR) + "/shell/zentrak")) GTEST_SKIP() << "not built";
    start(sim::FlytecConfig{});
    ASSERT_EQ(upload(kUpload), 0) << log();
    EXPECT_NE(log().find("CTR transfer ok"), std::string::npos) << log();
    ASSERT_EQ(instrument->ctrs().size(), 2U);
    EXPECT_EQ(instrument->ctrs()[1].size(), 10U);  // 2 + 1 + 1 + 3 + 3 sentences

    ASSERT_EQ(read_back(), 0);
    const std::vector<Ctr> sent = parse(kUpload);
    ASSERT_EQ(app.ctrs.count(), 2);
    const Ctr& circle = app.ctrs.items[0];
    EXPECT_EQ(circle.name, "Circle zone");
    EXPECT_EQ(circle.floor_text, "1500ft");
    EXPECT_EQ(circle.warning_distance, 200);
    ASSERT_EQ(circle.segments.size(), 1U);
    EXPECT_EQ(circle.segments[0].kind, kCtrCircle);
    EXPECT_EQ(circle.segments[0].radius, 2000);
    EXPECT_NEAR(circle.segments[0].longitude, 7.0 + 15.5 / 60.0, 1e-9);
    const Ctr& outline = app.ctrs.items[1];
    // 17 characters, exactly the size of the name field.
    EXPECT_EQ(outline.name, "Outline with arcs");  // 17 characters: the whole name fits
    ASSERT_EQ(outline.segments.size(), 4U);
    EXPECT_EQ(outline.segments[2].kind, kCtrArcByEnds);
    EXPECT_EQ(outline.segments[2].direction, '-');
    EXPECT_NEAR(outline.segments[2].start_latitude, -(45.0 + 10.0 / 60.0), 1e-9);
    EXPECT_EQ(outline.segments[3].kind, kCtrArcByEnds);  // an arc by angles travels as end points
    EXPECT_EQ(outline.segments[3].direction, '-');  // V D=- holds until a DP, DC or new CTR
    double slat = 0, slon = 0, elat = 0, elon = 0;
    arc_end_points(sent[1].segments[3], slat, slon, elat, elon);
    // 1/60000 degree is 0.001 minute, the resolution of the ddmm.mmm fields.
    EXPECT_NEAR(outline.segments[3].start_latitude, slat, 1.0 / 60000.0);
    EXPECT_NEAR(outline.segments[3].end_longitude, elon, 1.0 / 60000.0);
    EXPECT_EQ(ui.statuses.back(), "2 CTR(s) received");
}

TEST_F(FlytecCtrTransfer, AcknowledgeFaultsFailTheRun) {
    if (!std::filesystem::exists(std::string(ZK_BINARY_DIR) + "/shell/zentrak")) GTEST_SKIP() << "not built";
    struct Case {
        const char* name;
        void (*arm)(sim::FlytecConfig&);
        const char* message;
    };
    const Case cases[] = {
        {"bad checksum", [](sim::FlytecConfig& c) { c.ctr_ack_bad_checksum = true; },
         "CTR upload acknowledge status: E600 Format error 5"},
        {"instrument full", [](sim::FlytecConfig& c) { c.ctr_ack_status = '3'; },
         "CTR upload acknowledge status: No further memory"},
        {"hang-up", [](sim::FlytecConfig& c) { c.ctr_hang_up_at_ack = true; },
         "CTR upload acknowledge status: E601 COM port read error"},
        {"missing acknowledge", [](sim::FlytecConfig& c) { c.ctr_ack_missing = true; },
         "CTR upload acknowledge status: Missing CTR upload ack."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::FlytecConfig config;
        c.arm(config);
        start(std::move(config));
        EXPECT_EQ(upload(kUpload), 1) << log();
        EXPECT_NE(log().find(c.message), std::string::npos) << log();
        // The upload stops at the first CTR: the second is never sent.
        for (const std::string& request : instrument->requests()) {
            // "010" is the sentence count of the second CTR. No request carrying it means that CTR
            // was never sent.
            EXPECT_EQ(request.find("PBRCTRW,010,"), std::string::npos) << request;
        }
        // Each case starts with a fresh emulator.
        emulator.reset();
    }
}

TEST_F(FlytecCtrTransfer, ListDownloadErrorsFreeThePartialList) {
    sim::FlytecConfig config;
    config.ctrs = {{"Good,0200", "GND", "C,4630.000,N,00715.500,E,02000"},
                   {"Bad,0200", "GND", "P,4630.000,N,00715.500,E"}};  // announces 3, has 3, but P then end
    config.ctrs[1].push_back("P,4630.000,N,00715.500,E");              // 4 sentences: P P
    config.ctrs[1][2] = "C,4630.000,N,00715.500,E,02000";              // a circle in a CTR of 4: error 35
    start(std::move(config));
    // A list that is already loaded must survive the failed download.
    app.ctrs.items = parse("AN Kept\nDP 1 N 1 E\n");
    EXPECT_EQ(read_back(), -1);
    ASSERT_FALSE(ui.boxes.empty());
    // The circle in a CTR that announces 4 sentences gives format error 35, as in the list parser
    // table.
    EXPECT_EQ(ui.boxes.back().text, "E702 Format error 35");
    EXPECT_EQ(ui.boxes.back().caption, "Read CTR list");
    ASSERT_EQ(app.ctrs.count(), 1);
    EXPECT_EQ(app.ctrs.items[0].name, "Kept");
}

}  // namespace
}  // namespace zk::flytec
