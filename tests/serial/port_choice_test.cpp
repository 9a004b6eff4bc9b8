// The port dialog's list and the "&User select" field.
#include <gtest/gtest.h>

#include "core/serial/port_choice.h"

namespace zk {
namespace {

TEST(PortChoice, ListNamesPortsAndSelectsTheConfiguredOne) {
    std::vector<std::string> ports;
    for (int i = 0; i < 25; ++i) ports.push_back("/dev/ttyUSB" + std::to_string(i));
    const PortChoiceList list = port_choice_list(ports, "\\\\.\\COM10");
    ASSERT_EQ(list.entries.size(), 20U) << "at most twenty ports";
    EXPECT_EQ(list.entries[8].name, "COM9");
    EXPECT_EQ(list.entries[9].name, "\\\\.\\COM10");
    EXPECT_EQ(list.entries[9].device, "/dev/ttyUSB9");
    // selected is a zero-based index, so COM10 selects 9.
    EXPECT_EQ(list.selected, 9);
    EXPECT_FALSE(list.only_com1);

    EXPECT_EQ(port_choice_list(ports, "/dev/ttyUSB3").selected, 3) << "a configured path selects its entry";
    // A configured name that matches no entry falls back to index 0.
    EXPECT_EQ(port_choice_list(ports, "COM77").selected, 0);

    // Even with no ports the list keeps one COM1 entry and raises only_com1.
    const PortChoiceList empty = port_choice_list({}, "COM4");
    EXPECT_TRUE(empty.only_com1);
    ASSERT_EQ(empty.entries.size(), 1U);
    EXPECT_EQ(empty.entries[0].name, "COM1");
}

TEST(PortChoice, ByIdEntryKeepsItsStablePath) {
    const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X1-if00-port0";
    const PortChoiceList list = port_choice_list({"/dev/ttyUSB0", by_id}, by_id);
    EXPECT_EQ(list.selected, 1);
    std::string port;
    std::string error;
    // With an empty field the selected entry decides. A by-id entry hands back its device path,
    // while the plain device at index 0 hands back its position name.
    ASSERT_TRUE(user_port_choice("", list, 1, port, error));
    EXPECT_EQ(port, by_id) << "not COM2, which moves when adapters are replugged";
    ASSERT_TRUE(user_port_choice("", list, 0, port, error));
    EXPECT_EQ(port, "COM1");
}

TEST(PortChoice, UserField) {
    const PortChoiceList list = port_choice_list({"/dev/ttyS0", "/dev/ttyUSB0"}, "COM2");
    struct Case {
        const char* field;
        int selected;
        const char* port;   // nullptr = refused
        const char* error;
    };
    // An empty field takes the selected index, and -1 means the dialog failed. Digits, with
    // surrounding spaces trimmed, must lie in 1-20 and are named like the list entries. Zero, 21
    // and an overflowing number are out of range, while a trailing letter or a minus sign is an
    // input error.
    const Case cases[] = {
        {"", 1, "COM2", ""},
        {"", -1, nullptr, "Dialog box error"},
        {"9", 0, "COM9", ""},
        {"10", 0, "\\\\.\\COM10", ""},
        {" 20 ", 0, "\\\\.\\COM20", ""},
        {"0", 0, nullptr, "User port out of range (1-20)"},
        {"21", 0, nullptr, "User port out of range (1-20)"},
        {"99999999999", 0, nullptr, "User port out of range (1-20)"},
        {"3a", 0, nullptr, "User port input error"},
        {"-1", 0, nullptr, "User port input error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The sentinel shows that a refused choice leaves port untouched.
        std::string port = "unchanged";
        std::string error;
        const bool ok = user_port_choice(c.field, list, c.selected, port, error);
        EXPECT_EQ(ok, c.port != nullptr);
        if (c.port != nullptr) {
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(port, "unchanged");
        }
    }
}

}  // namespace
}  // namespace zk
