// DSX downloads end to end: the real worker and serial code against the
// emulated instrument on a pseudo-terminal, with the speed change on the line.
#include <gtest/gtest.h>

#include "sim/dsx/dsx_instrument.h"
#include "tests/common/instrument_fixture.h"

namespace zk {
namespace {

using test::igc_positions;
using test::read_file;
using test::shared_flight;

class DsxEmulatedTest : public test::InstrumentTest {
protected:
    // Numbers the named flights from 7 upwards, in the order given.
    static sim::DsxConfig config_with(const std::vector<std::string>& names) {
        sim::DsxConfig config;
        int number = 7;
        for (const std::string& name : names) {
            config.flights.push_back(sim::make_dsx_flight(read_file(shared_flight(name)), number++));
        }
        return config;
    }
};

// d3p.igc becomes flight 7 and marcourt.igc flight 8; the list shows the newest first, so row 1
// selects flight 7. The command log checks V1 and V4 at 9600, the switch to 38400 before FL, the
// download F007 and the closing V0. After that the emulator line must be back at 9600.
TEST_F(DsxEmulatedTest, WakesSlowDownloadsFastAndKeepsTheRawText) {
    const std::string igc = read_file(shared_flight("d3p.igc"));
    // Paced at whatever speed the program set on the line.
    auto* instrument = start(std::make_unique<sim::DsxInstrument>(config_with({"d3p.igc", "marcourt.igc"})), -1);
    answer_dialog({1});  // newest first: row 1 is the older flight 7
    EXPECT_EQ(run(kAccessReadTrackLog, kProtocolDsx, &complete_track_download), 1) << last_error();

    // Both the parsed points and the raw text must match the served file exactly.
    EXPECT_EQ(app.track.points, igc_positions(igc));
    EXPECT_TRUE(app.track.raw_igc.bytes == igc) << "raw text differs";
    EXPECT_EQ(app.track.source_kind, SourceKind::Dsx);
    EXPECT_EQ(app.track.instrument_name, "DSX");
    ASSERT_EQ(ui.track_list_requests.size(), 1U);
    // Each row carries the flight number and its fix count, newest first.
    const std::vector<std::string> rows = {"008       " + std::to_string(igc_positions(read_file(shared_flight("marcourt.igc"))).size()),
                                           "007       " + std::to_string(igc_positions(igc).size())};
    EXPECT_EQ(ui.track_list_requests[0].rows, rows);

    const std::vector<sim::DsxCommand> commands = instrument->commands();
    ASSERT_GE(commands.size(), 5U);
    EXPECT_EQ(commands[0].text, "V1");
    EXPECT_EQ(commands[0].line_speed, 9600);
    EXPECT_EQ(commands[1].text, "V4");
    EXPECT_EQ(commands[1].line_speed, 9600);
    EXPECT_EQ(commands[2].text, "FL");
    EXPECT_EQ(commands[2].line_speed, 38400);
    EXPECT_EQ(commands[3].text, "F007");
    EXPECT_EQ(commands.back().text, "V0");
    EXPECT_EQ(commands.back().line_speed, 38400);
    EXPECT_EQ(emulator->line_speed(), 9600);  // restored at the end
}

TEST_F(DsxEmulatedTest, FaultsEndTheJobWithTheirMessageAndStillSayGoodbye) {
    struct Case {
        const char* name;
        int corrupt_line;
        long hang_up;
        const char* list_tail;
        const char* error;
    };
    const Case cases[] = {
        {"corrupted line", 25, -1, "", "E206 Format error"},
        {"hang-up", -1, 4000, "", "E203 COM port read error | Read GPS track log"},
        {"bad list line", -1, -1, "009 recs x\r\n", "E505 Format error 3 | Read GPS track list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DsxConfig config = config_with({"marcourt.igc"});
        config.faults.corrupt_line = c.corrupt_line;
        config.faults.hang_up_after_bytes = c.hang_up;
        config.list_tail = c.list_tail;
        auto* instrument = start(std::make_unique<sim::DsxInstrument>(std::move(config)));
        answer_dialog({0});
        EXPECT_LT(run(kAccessReadTrackLog, kProtocolDsx, &complete_track_download), 0);
        EXPECT_NE(last_error().find(c.error), std::string::npos) << last_error();
        EXPECT_TRUE(app.track.points.empty());
        // After a hang-up V0 cannot reach the instrument, so only the other cases check the
        // goodbye.
        if (c.hang_up < 0) {
            EXPECT_EQ(instrument->commands().back().text, "V0");
        }
        // Drops this case's emulator before the next case starts another.
        emulator.reset();
    }
}

// The instrument never answers. With a batch record whose timeout is 2, the run must fail with the
// connection error.
TEST_F(DsxEmulatedTest, ASilentInstrumentIsNotWoken) {
    app.batch = BatchRecord{};
    app.batch->timeout = 2;
    sim::DsxConfig config;
    config.silent = true;
    start(std::make_unique<sim::DsxInstrument>(config));
    EXPECT_LT(run(kAccessReadTrackLog, kProtocolDsx, &complete_track_download), 0);
    EXPECT_EQ(last_error(), "No valid response from GPS | Opening connection to DSX");
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

TEST_F(DsxEmulatedTest, PilotDataSendsOnlyWhatChanged) {
    sim::DsxConfig config;
    config.pilot_lines = {"Jo Bloggs", "123", "CIVL-4711", "Glider X", "Sponsor"};
    auto* instrument = start(std::make_unique<sim::DsxInstrument>(config));
    DsxPilotDataFields answer;
    answer.lines = {"Jo Bloggs-Smith", "123", "", "Glider Y", "Sponsor"};
    answer.telephone = "+41 79 000 00 00";
    ui.dsx_pilot_data_answers.push_back(answer);
    EXPECT_EQ(run(kAccessWritePilotData, kProtocolDsx, [](DeviceJob&) {}), 0) << last_error();

    ASSERT_EQ(ui.dsx_pilot_data_requests.size(), 1U);
    EXPECT_EQ(ui.dsx_pilot_data_requests[0].lines, config.pilot_lines);
    std::vector<std::string> writes;
    // Only H and C commands are writes; V1, V0 and the others are left out.
    for (const sim::DsxCommand& c : instrument->commands()) {
        if (c.text[0] == 'H' || c.text[0] == 'C') writes.push_back(c.text);
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"H1Jo Bloggs-Smith", "H4Glider Y", "C1+41 79 000 00 00"}));
    EXPECT_EQ(instrument->pilot_lines()[2], "CIVL-4711");  // an emptied field is not sent
    EXPECT_EQ(instrument->telephone(), "+41 79 000 00 00");
    EXPECT_EQ(instrument->commands().back().text, "V0");
    EXPECT_EQ(ui.last_status(), "Data sent");
    EXPECT_EQ(app.jobs.pilot_data_busy.load(), 0);

    // Another pilot-data job holds the driver.
    app.jobs.pilot_data_busy = 1;
    EXPECT_LT(run(kAccessWritePilotData, kProtocolDsx, [](DeviceJob&) {}), 0);
    EXPECT_EQ(last_error(), "Busy GPS driver | Set DSX pilot data");
    app.jobs.pilot_data_busy = 0;
}

}  // namespace
}  // namespace zk
