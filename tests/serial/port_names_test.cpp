// Port names, the port map and the port list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/serial/serial_port.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

TEST(PortNames, ComNamesAndNumbers) {
    EXPECT_EQ(com_port_name(1), "COM1");
    EXPECT_EQ(com_port_name(9), "COM9");
    EXPECT_EQ(com_port_name(10), "\\\\.\\COM10");
    EXPECT_EQ(com_port_name(20), "\\\\.\\COM20");

    const std::pair<const char*, int> numbers[] = {
        {"COM1", 1}, {"COM9", 9}, {"\\\\.\\COM10", 10}, {"com3", 3}, {"COM", 0},
        {"COMX", 0}, {"COM1a", 0}, {"/dev/ttyUSB0", 0}, {"", 0}, {"\\\\.\\", 0},
    };
    for (const auto& [name, number] : numbers) {
        EXPECT_EQ(com_port_number(name), number) << name;
    }
}

TEST(PortNames, ResolvesThroughMapThenPortList) {
    const std::vector<std::string> ports = {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"};
    const std::string map = " com2 = /dev/ttyACM0 ;COM12=/tmp/sim-link;broken;COM3=";
    struct Case {
        const char* name;
        const char* device;
    };
    const Case cases[] = {
        {"/dev/ttyUSB7", "/dev/ttyUSB7"},  // a path is taken as it is
        {"COM2", "/dev/ttyACM0"},          // the map wins over the list
        {"\\\\.\\COM12", "/tmp/sim-link"},
        {"COM1", "/dev/ttyS0"},            // not in the map: n-th port
        {"COM3", "/dev/ttyUSB1"},          // empty map entry is ignored
        {"COM4", ""},                      // beyond the list
        {"nonsense", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_port_name(c.name, map, ports), c.device) << c.name;
    }
}

class PortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/zk-ports-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        root = templ;
    }
    void TearDown() override { fs::remove_all(root); }

    // /sys/class/tty/<name>, with a device whose subsystem is the given bus ("" = no device).
    void tty(const std::string& name, const std::string& bus) {
        const fs::path entry = root / "class" / name;
        fs::create_directories(entry);
        if (bus.empty()) return;
        const fs::path device = root / "devices" / name;
        fs::create_directories(device);
        fs::create_directories(root / "bus" / bus);
        fs::create_directory_symlink(root / "bus" / bus, device / "subsystem");
        fs::create_directory_symlink(device, entry / "device");
    }

    fs::path root;
};

TEST_F(PortListTest, KeepsRealDevicesInNaturalOrderThenById) {
    tty("tty0", "");             // virtual console: no device
    tty("ttyS0", "platform");    // placeholder of a legacy port
    tty("ttyS1", "pnp");         // a real on-board port
    tty("ttyUSB10", "usb-serial");
    tty("ttyUSB2", "usb-serial");
    tty("ttyACM0", "usb");
    fs::create_directories(root / "by-id");
    std::ofstream(root / "by-id" / "usb-FTDI_Cable-if00-port0").put('x');

    const auto ports = enumerate_serial_ports((root / "class").string(), (root / "by-id").string(), "/dev");
    const std::vector<std::string> expected = {
        "/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyUSB2", "/dev/ttyUSB10",
        (root / "by-id" / "usb-FTDI_Cable-if00-port0").string(),
    };
    EXPECT_EQ(ports, expected);

    EXPECT_TRUE(enumerate_serial_ports((root / "none").string(), (root / "none").string(), "/dev").empty());
}

}  // namespace
}  // namespace zk
