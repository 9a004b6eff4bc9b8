/*
 * Tests a debug buffer that collects text, hex dumps, bytes and words as printable text. Appends
 * stop at a fixed capacity instead of running past it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug/debug_buffer.h"

namespace zk {
namespace {

TEST(DebugBuffer, HexDumpLayout) {
    DebugBuffer d;
    std::vector<uint8_t> bytes(18);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(0xF0 + i);
    }
    d.append_hex(bytes);
    // Each byte is a blank and two upper-case hex digits, and a line break ends every 16 cells and
    // the last partial line: 18 bytes give one 16-cell line and one 2-cell line.
    EXPECT_EQ(d.contents(),
              " F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF\r\n 00 01\r\n");
}

TEST(DebugBuffer, TextBytesAndWords) {
    DebugBuffer d;
    d.append_text("$PBRSNP,*21\r\n");
    d.append_byte(0x41);
    d.append_word(0x12AB);
    EXPECT_EQ(d.contents(), "$PBRSNP,*21\r\nA000012AB");
    d.clear();
    EXPECT_TRUE(d.empty());
}

TEST(DebugBuffer, StopsAtCapacity) {
    DebugBuffer d;
    d.append_text(std::string(DebugBuffer::kCapacity - 5, 'x'));
    d.append_hex(std::vector<uint8_t>(10, 0xAA));
    // One cell fits (3 bytes), then fewer than 4 bytes are free.
    EXPECT_EQ(d.size(), DebugBuffer::kCapacity - 2);
    // Plain text, unlike a hex cell, is cut to fill the buffer to exactly kCapacity.
    d.append_text("more than fits");
    EXPECT_EQ(d.size(), DebugBuffer::kCapacity);
}

}  // namespace
}  // namespace zk
