// The Garmin USB transport driven by a scripted device in place of the
// hardware: session start, packets on the interrupt and bulk pipes, and the
// same application layer as on the serial line.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/app/app.h"
#include "core/ui/scripted_ui.h"
#include "devices/garmin/packet.h"
#include "devices/garmin/records.h"
#include "devices/garmin/register.h"
#include "devices/garmin/usb_session.h"
#include "sim/garmin/garmin_instrument.h"

namespace zk::garmin {
namespace {

using Bytes = std::vector<uint8_t>;

// Plays back prepared reads on each pipe and records what is written.
class ScriptedUsbDevice : public UsbDevice {
public:
    // Each element is one read returned by interrupt_in, taken in queue order. Once the queue is
    // empty, interrupt_in returns 0, a read of no bytes.
    std::deque<Bytes> interrupt;
    // Each element is one bulk_in read. Once the queue is empty, bulk_in returns kUsbTimeout
    // instead of a byte count.
    std::deque<Bytes> bulk;
    // Holds every bulk_out call in call order, so tests can check what went out by index.
    std::vector<Bytes> written;

    // The timeout argument is ignored, and every write reports all of its bytes as sent.
    int bulk_out(std::span<const uint8_t> bytes, int) override {
        written.emplace_back(bytes.begin(), bytes.end());
        return static_cast<int>(bytes.size());
    }
    int bulk_in(std::span<uint8_t> buffer, int) override { return play(bulk, buffer, kUsbTimeout); }
    int interrupt_in(std::span<uint8_t> buffer, int) override { return play(interrupt, buffer, 0); }
    // Reports version 7 and returns 0 on every call.
    int api_version(uint32_t& version) override {
        version = 7;
        return 0;
    }

    // Queues a packet on the interrupt pipe in 64-byte reads, as the receiver sends it.
    void interrupt_packet(const Bytes& packet) {
        // Splits the packet into reads of at most 64 bytes: a 100-byte packet becomes one 64-byte
        // read and one 36-byte read.
        for (std::size_t at = 0; at < packet.size(); at += 64) {
            interrupt.emplace_back(packet.begin() + static_cast<long>(at),
                                   packet.begin() + static_cast<long>(std::min(packet.size(), at + 64)));
        }
        // The session keeps reading after a read that fills 64 bytes, so a packet of exactly 64
        // bytes needs this empty read to end it. An empty packet also yields one empty read.
        if (packet.size() % 64 == 0) interrupt.emplace_back();  // a full last read is followed by an empty one
    }

private:
    // Takes the oldest read. On an empty queue it returns when_empty and leaves the buffer alone.
    // Bytes of a read that do not fit the buffer are dropped, not kept for the next call.
    static int play(std::deque<Bytes>& queue, std::span<uint8_t> buffer, int when_empty) {
        if (queue.empty()) return when_empty;
        // Moved out before pop_front, which destroys the front element.
        const Bytes next = std::move(queue.front());
        queue.pop_front();
        const std::size_t n = std::min(next.size(), buffer.size());
        std::copy_n(next.begin(), n, buffer.begin());
        return static_cast<int>(n);
    }
};

// Wraps data in an application-layer USB packet carrying the given packet id.
Bytes app_packet(uint16_t id, const Bytes& data) { return usb_packet(kUsbApplicationLayer, id, data); }
// Little-endian 16 bits: 0x1234 becomes {0x34, 0x12}.
Bytes word(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
// Puts the unit id as four little-endian bytes in a protocol-layer session-started packet. For
// example, 0x12345678 becomes 78 56 34 12, which the session reports as 305419896.
Bytes session_started(uint32_t unit) {
    const Bytes id = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8), static_cast<uint8_t>(unit >> 16),
                      static_cast<uint8_t>(unit >> 24)};
    return usb_packet(kUsbProtocolLayer, kUsbSessionStarted, id);
}
// A protocol-layer data-available packet with no payload.
Bytes data_available() { return usb_packet(kUsbProtocolLayer, kUsbDataAvailable, {}); }

// The payload is two 16-bit words, then the description and a terminating NUL, so 4 + length + 1
// bytes. A 47-character description gives 52 bytes, and with the 12-byte header a 64-byte packet.
Bytes product_data(const std::string& description) {
    Bytes d = word(1095);
    const Bytes version = word(290);
    d.insert(d.end(), version.begin(), version.end());
    d.insert(d.end(), description.begin(), description.end());
    d.push_back(0);
    return app_packet(kPidProductData, d);
}

// Builds eight entries, each a tag letter and a little-endian 16-bit number, 24 bytes in all.
// track and point_type fill the sixth and eighth entries, so protocol_array(301, 301) puts 'A',
// 0x2D, 0x01 and 'D', 0x2D, 0x01 there.
Bytes protocol_array(uint16_t track, uint16_t point_type) {
    Bytes d;
    for (const auto& [tag, n] : std::initializer_list<std::pair<char, uint16_t>>{
             {'P', 0}, {'L', 1}, {'A', 10}, {'A', 100}, {'D', 110}, {'A', track}, {'D', 310}, {'D', point_type}}) {
        d.push_back(static_cast<uint8_t>(tag));
        d.push_back(static_cast<uint8_t>(n));
        d.push_back(static_cast<uint8_t>(n >> 8));
    }
    return app_packet(kPidProtocolArray, d);
}

// The waypoint in a written USB packet (D110).
int decode_waypoint_for_test(const Bytes& packet, Waypoint& out) {
    // The record starts right after the USB header, so the offset passed within it is 0.
    return decode_waypoint(110, packet[4], std::span(packet).subspan(kUsbHeaderSize), 0, out);
}

// Reads a whole IGC file from the shared flights directory. Binary mode keeps its line endings
// unchanged.
std::string read_flight(const std::string& name) {
    std::ifstream in(std::string(ZK_SHARED_DIR) + "/flights/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class GarminUsbTest : public ::testing::Test {
protected:
    // Links the job to the fixture's app, whose ScriptedUi collects the status text and message
    // boxes the session produces.
    void SetUp() override { job.app = &app; }

    // Returns the newest error box as "text | caption", or an empty string when there is none. The
    // boxes are read under the ui's mutex.
    std::string last_error() {
        std::lock_guard lock(ui.mutex());
        for (auto it = ui.boxes.rbegin(); it != ui.boxes.rend(); ++it) {
            if (it->kind == BoxKind::Error) return it->text + " | " + it->caption;
        }
        return "";
    }

    // Declared before app because app is built from ui.
    ScriptedUi ui;
    App app{ui};
    DeviceJob job;
    ScriptedUsbDevice device;
};

TEST_F(GarminUsbTest, SessionStartsAfterDataAvailableAndTheWholeTrackComesOnTheBulkPipe) {
    // Session start: data available on the interrupt pipe, the session-started
    // packet on the bulk pipe; from then on everything comes on the bulk pipe.
    device.interrupt.push_back(data_available());
    // After data available arrives on the interrupt pipe, every further read in this test comes
    // from the bulk queue.
    device.bulk.push_back(session_started(0x12345678));
    device.bulk.push_back(product_data("eTrex Vista HCx Software Version 2.90"));
    device.bulk.push_back(app_packet(kPidExtProductData, {'x', 0}));
    device.bulk.push_back(protocol_array(301, 301));

    std::vector<TrackPoint> flight = sim::track_from_igc(read_flight("marcourt.igc"));
    // The record count covers the header plus one record per point.
    device.bulk.push_back(app_packet(kPidRecords, word(static_cast<uint16_t>(flight.size() + 1))));
    device.bulk.push_back(app_packet(kPidTrkHdr, {1, 0, 'T', 0}));
    for (std::size_t i = 0; i < flight.size(); ++i) {
        // The last argument is true only for the first point.
        device.bulk.push_back(app_packet(kPidTrkData, sim::GarminInstrument::track_record(301, flight[i], i == 0)));
    }
    // Transfer complete carries the track-transfer command word.
    device.bulk.push_back(app_packet(kPidXferCmplt, word(kCmndTransferTrk)));

    UsbSession session(job, device);
    ASSERT_EQ(usb_read_track_log(job, session), 0) << last_error();
    EXPECT_EQ(session.unit_id(), 0x12345678U);
    EXPECT_EQ(job.data.points, flight);
    EXPECT_EQ(job.result_source_kind, SourceKind::Garmin);
    // The owner tag shows the unit id in decimal: 0x12345678 is 305419896.
    EXPECT_EQ(job.result_identity.owner_tag, "Garmin USB: 305419896");
    EXPECT_EQ(job.result_identity.instrument_description, "eTrex Vista HCx Software Version 2.90");
    EXPECT_EQ(ui.last_status(), std::to_string(flight.size()) + " track positions read");

    // What went out: start session, product request, track request.
    ASSERT_EQ(device.written.size(), 3U);
    EXPECT_EQ(device.written[0], usb_packet(kUsbProtocolLayer, kUsbStartSession, {}));
    // Twelve header bytes and no payload.
    EXPECT_EQ(device.written[0], (Bytes{0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(device.written[1], app_packet(kPidProductRqst, {}));
    EXPECT_EQ(device.written[2], app_packet(kPidCommandData, word(kCmndTransferTrk)));
    const std::string debug = app.debug.contents();
    // Debug lines end in CRLF.
    EXPECT_NE(debug.find("Session started\r\n"), std::string::npos);
    EXPECT_NE(debug.find("Unit ID = 305419896\r\n"), std::string::npos);
    EXPECT_NE(debug.find("Bulk OUT pipe:\r\n"), std::string::npos);
}

TEST_F(GarminUsbTest, SixtyFourByteReadsContinueAndAnEmptyLogSucceeds) {
    device.interrupt_packet(session_started(42));
    // 12 + 52 bytes of product data: exactly 64, so the read is continued.
    const Bytes product = product_data(std::string(52 - 5, 'G'));
    ASSERT_EQ(product.size(), 64U);
    // Plays as one full 64-byte read followed by an empty read.
    device.interrupt_packet(product);
    device.interrupt_packet(protocol_array(301, 301));
    // A record count of zero: no points follow, and the read still succeeds.
    device.interrupt_packet(app_packet(kPidRecords, word(0)));
    device.interrupt_packet(app_packet(kPidXferCmplt, word(kCmndTransferTrk)));

    UsbSession session(job, device);
    ASSERT_EQ(usb_read_track_log(job, session), 0) << last_error();
    EXPECT_EQ(session.product().description, std::string(47, 'G'));
    EXPECT_TRUE(job.data.points.empty());
    EXPECT_EQ(ui.last_status(), "0 track positions read");
    // Every packet came on the interrupt pipe and no data-available packet was sent, so the
    // session never moved to the bulk pipe.
    EXPECT_FALSE(session.bulk_pipe());

    // A packet longer than 64 bytes arrives in two reads and forms one packet.
    ScriptedUsbDevice second;
    second.interrupt_packet(session_started(42));
    // 57 characters make a 74-byte packet, played as reads of 64 and 10 bytes.
    second.interrupt_packet(product_data("A description long enough to need a second interrupt read"));
    second.interrupt_packet(protocol_array(301, 301));
    // Uses a job of its own so the first session's points stay apart. It shares app, so last_error
    // still sees its boxes.
    DeviceJob job2;
    job2.app = &app;
    UsbSession session2(job2, second);
    // read_product_data on its own runs session start, product data and protocol array.
    ASSERT_EQ(session2.read_product_data(), 0) << last_error();
    EXPECT_EQ(session2.product().description, "A description long enough to need a second interrupt read");
}

TEST_F(GarminUsbTest, WaypointsAndUploadsUseTheSameRecords) {
    device.interrupt_packet(session_started(1));
    device.interrupt_packet(product_data("GPSMAP"));
    device.interrupt_packet(protocol_array(302, 302));
    Waypoint w;
    // The lower-case letters and the '*' come back as "AB 1" after the round trip below.
    w.set_id("ab*1");
    w.set_comment("Top-1");
    w.latitude = 12345678;
    w.longitude = -87654321;
    w.time = 99;
    const std::vector<Waypoint> list = {w, w};

    UsbSession session(job, device);
    // The waypoints only need to be in place before usb_send_waypoints runs.
    job.data.waypoints = list;
    ASSERT_EQ(usb_send_waypoints(job, session), 0) << last_error();
    // start, product request, records, two waypoints, transfer complete
    ASSERT_EQ(device.written.size(), 6U);
    // The record count equals the list size, with no header record.
    EXPECT_EQ(device.written[2], app_packet(kPidRecords, word(2)));
    Waypoint back;
    const Bytes& sent = device.written[3];
    // Index 3 is the first of the two waypoint packets.
    ASSERT_EQ(decode_waypoint_for_test(sent, back), 0);
    EXPECT_EQ(back.id_text(), "AB 1");
    EXPECT_EQ(back.comment_text(), "TOP-1");
    EXPECT_EQ(back.time, 99U);
    EXPECT_EQ(device.written[5], app_packet(kPidXferCmplt, word(kCmndTransferWpt)));
    EXPECT_EQ(ui.last_status(), "Transfer completed");
}

TEST_F(GarminUsbTest, TrackUploadAnnouncesTheHeader) {
    device.interrupt_packet(session_started(1));
    device.interrupt_packet(product_data("GPSMAP"));
    device.interrupt_packet(protocol_array(301, 301));
    Waypoint w;
    w.set_id("FIRST");
    // Three waypoints are uploaded as a track, and the first one's id names the track header.
    job.data.waypoints = {w, w, w};
    UsbSession session(job, device);
    ASSERT_EQ(usb_upload_track_log(job, session), 0) << last_error();
    // Start session, product request, record count, header, three points, transfer complete.
    ASSERT_EQ(device.written.size(), 2U + 1 + 1 + 3 + 1);
    // Three points plus the header make 4 records.
    EXPECT_EQ(device.written[2], app_packet(kPidRecords, word(4)));
    // The header payload is 1, 0 and the NUL-terminated name, the same layout as the header read
    // in the first test.
    EXPECT_EQ(device.written[3], app_packet(kPidTrkHdr, {1, 0, 'F', 'I', 'R', 'S', 'T', 0}));
    // A 12-byte USB header and a 21-byte point record.
    EXPECT_EQ(device.written[4].size(), 12U + 21);
    EXPECT_EQ(device.written.back(), app_packet(kPidXferCmplt, word(kCmndTransferTrk)));
}

TEST_F(GarminUsbTest, FailuresNameTheStep) {
    struct Case {
        const char* name;
        void (*script)(ScriptedUsbDevice&);
        const char* message;
    };
    const Case cases[] = {
        {"no answer to the session start", [](ScriptedUsbDevice&) {}, "E002 Start session error | Read GPS product data"},
        {"session started of a wrong length",
         [](ScriptedUsbDevice& d) { d.interrupt_packet(usb_packet(kUsbProtocolLayer, kUsbSessionStarted, Bytes{1})); },
         "E004 Start session error | Read GPS product data"},
        {"something else than product data",
         [](ScriptedUsbDevice& d) {
             d.interrupt_packet(session_started(1));
             // A record count arrives where product data should be.
             d.interrupt_packet(app_packet(kPidRecords, word(1)));
         },
         "E114 Bad product data packet | Read GPS product data"},
        {"product data never comes on the bulk pipe",
         [](ScriptedUsbDevice& d) {
             d.interrupt_packet(session_started(1));
             // After data available the session reads from the bulk queue, which is empty, so the
             // product-data read fails.
             d.interrupt_packet(data_available());
         },
         "E107 Packet read error | Read GPS product data"},
        {"a bad protocol array",
         [](ScriptedUsbDevice& d) {
             d.interrupt_packet(session_started(1));
             d.interrupt_packet(product_data("X GPS"));
             // Ten 'A' bytes do not split into whole 3-byte entries of the kind protocol_array
             // builds.
             d.interrupt_packet(app_packet(kPidProtocolArray, Bytes(10, 'A')));
         },
         "E125 Bad protocol data packet | Read GPS product data"},
        {"the track ends early",
         [](ScriptedUsbDevice& d) {
             d.interrupt_packet(session_started(1));
             d.interrupt_packet(product_data("X GPS"));
             d.interrupt_packet(protocol_array(301, 301));
             d.interrupt_packet(app_packet(kPidRecords, word(3)));
             // Transfer complete comes before any of the three announced records.
             d.interrupt_packet(app_packet(kPidXferCmplt, word(6)));
         },
         "E226 Bad data packet | Read track log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device and job per case keep queues and points from carrying over. All cases
        // share app, so last_error reads the newest box.
        ScriptedUsbDevice scripted;
        c.script(scripted);
        DeviceJob one;
        one.app = &app;
        UsbSession session(one, scripted);
        EXPECT_EQ(usb_read_track_log(one, session), -1);
        EXPECT_EQ(last_error(), c.message);
        // A failed read leaves no points behind.
        EXPECT_TRUE(one.data.points.empty());
    }
}

}  // namespace
}  // namespace zk::garmin

namespace zk::garmin {
namespace {

// A UsbOpener that fails with kError. It sets detail to "LIBUSB_ERROR_X" and a device name that is
// empty only for NotFound, and returns no device.
template <UsbOpenError kError>
std::unique_ptr<UsbDevice> failing_open(UsbOpenError& error, std::string& detail, std::string& name) {
    error = kError;
    detail = "LIBUSB_ERROR_X";
    name = kError == UsbOpenError::NotFound ? "" : "usb:001:004 (091e:0003)";
    return nullptr;
}

TEST(GarminUsbOpen, ClearMessagesWhenNoReceiverCanBeOpened) {
    struct Case {
        UsbOpener open;
        const char* message;
    };
    const Case cases[] = {
        {&failing_open<UsbOpenError::NotFound>, "No Garmin USB receiver connected | Searching for USB device names"},
        {&failing_open<UsbOpenError::Denied>,
         "No permission for the Garmin USB receiver: install packaging/51-zentrak-garmin.rules | Connecting to GPS"},
        {&failing_open<UsbOpenError::NoAccess>,
         "No USB access on this system (LIBUSB_ERROR_X) | Searching for USB device names"},
        {&failing_open<UsbOpenError::Busy>, "Garmin USB receiver is busy (used by another program) | Connecting to GPS"},
    };
    for (const Case& c : cases) {
        ScriptedUi ui;
        App app{ui};
        app.batch.emplace();
        app.batch->timeout = 2;  // two passes for the busy receiver
        DeviceJob job;
        job.app = &app;
        // Each failure makes usb_connect return null and show exactly one box, even after two
        // passes for the busy receiver.
        EXPECT_EQ(usb_connect(job, c.open), nullptr);
        ASSERT_EQ(ui.boxes.size(), 1U);
        // The caption names the step: searching for NotFound and NoAccess, connecting for Denied
        // and Busy.
        EXPECT_EQ(ui.boxes[0].text + " | " + ui.boxes[0].caption, c.message);
    }
}

}  // namespace
}  // namespace zk::garmin
