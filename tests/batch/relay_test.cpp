// The relay of batch progress to the caller's datagram socket.
#include <gtest/gtest.h>

#include "core/app/app.h"
#include "app/batch/command_line.h"
#include "core/relay/relay.h"
#include "core/ui/scripted_ui.h"
#include "tests/batch/relay_listener.h"

namespace zk {
namespace {

using testing::RelayListener;

// Datagrams arrive in the order sent, each carrying the session word, and a byte count is written
// as "Byte count N".
TEST(Relay, TextCarriesTheSessionWord) {
    RelayListener caller;
    ASSERT_TRUE(caller.bound());
    ScriptedUi ui;
    App app(ui);
    // The whole command line goes in as one string, and a result of 0 means it was accepted.
    // notify_found records that a socket answered at the /NOTIFY path when the line was parsed.
    ASSERT_EQ(parse_command_line(app, "/NOTIFY=" + caller.path() + " /SESSION=4711"), 0);
    ASSERT_TRUE(app.batch->notify_found);
    relay_text(app, "Transfer started");
    relay_byte_count(app, 1234);
    auto first = caller.receive();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->word, 4711U);
    EXPECT_EQ(first->text, "Transfer started");
    auto second = caller.receive();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text, "Byte count 1234");
}

// Without /SESSION, each datagram's word is the notify_stamp chosen at parse time.
TEST(Relay, WithoutSessionTheWordIsTheNotifyStamp) {
    RelayListener caller;
    ScriptedUi ui;
    App app(ui);
    ASSERT_EQ(parse_command_line(app, "/NOTIFY=" + caller.path()), 0);
    relay_text(app, "x");
    auto message = caller.receive();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->word, app.batch->notify_stamp);
}

TEST(Relay, NothingIsSentWhenNobodyListenedAtParseTime) {
    ScriptedUi ui;
    App app(ui);
    RelayListener late;
    // Nothing is bound at the "-other" path, so notify_found stays false and the listener at the
    // real path must stay silent.
    ASSERT_EQ(parse_command_line(app, "/NOTIFY=" + late.path() + "-other"), 0);
    EXPECT_FALSE(app.batch->notify_found);
    relay_text(app, "Transfer started");  // must neither block nor fail
    EXPECT_FALSE(late.receive(100));
}

// With /SENDLOG=10, a position is sent only once 10 s have passed since the last one sent. Of
// 1000, 1005, 1010, 1019 and 1020, the 1005 is 5 s after 1000 and the 1019 is 9 s after 1010, so
// three are sent.
TEST(Relay, PositionsFollowTheSendLogInterval) {
    RelayListener caller;
    ScriptedUi ui;
    App app(ui);
    ASSERT_EQ(parse_command_line(app, "/NOTIFY=" + caller.path() + " /SENDLOG=10"), 0);
    // Angles are in semicircles, where 2^31 is 180 degrees, and altitude is in decimetres.
    TrackPoint point;
    point.latitude = 1 << 29;    // 45 degrees
    point.longitude = -(1 << 28);  // -22.5 degrees
    point.gps_altitude = 12345;  // 1234.5 m, rounded half away from zero
    const uint32_t times[] = {1000, 1005, 1010, 1019, 1020};
    for (const uint32_t t : times) {
        point.time = t;
        relay_position(app, point);
    }
    std::vector<std::string> received;
    // Receiving stops at the first gap of 200 ms.
    while (auto message = caller.receive(200)) {
        received.push_back(message->text);
    }
    ASSERT_EQ(received.size(), 3U);  // 1000, 1010, 1020
    EXPECT_EQ(received[0], "Pos=45.000000,-22.500000,1235");
}

TEST(Relay, PositionsAreOffWithoutSendLog) {
    RelayListener caller;
    ScriptedUi ui;
    App app(ui);
    ASSERT_EQ(parse_command_line(app, "/NOTIFY=" + caller.path()), 0);
    // The second field is the time. Without /SENDLOG no position is relayed at all.
    relay_position(app, TrackPoint{0, 5000, 0, 0, 0, 0, 0.0F});
    EXPECT_FALSE(caller.receive(100));
}

TEST(Relay, WaypointCountAtMostOncePerSecond) {
    RelayListener caller;
    ScriptedUi ui;
    App app(ui);
    ASSERT_EQ(parse_command_line(app, "/NOTIFY=" + caller.path()), 0);
    // Starting the clock opens the first second, during which counts are held back.
    relay_start_waypoint_clock(app);
    relay_waypoint_count(app, 1);  // within the first second: held back
    EXPECT_FALSE(caller.receive(100));
    // Moving the clock back stands for a second passing, with no real wait.
    app.batch->waypoint_clock_ms -= 1000;  // a second has passed
    relay_waypoint_count(app, 7);
    relay_waypoint_count(app, 8);
    auto message = caller.receive();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, "Waypoint count 7");
    // Count 8 comes within the same second as 7, so it is never sent.
    EXPECT_FALSE(caller.receive(100));
}

}  // namespace
}  // namespace zk
