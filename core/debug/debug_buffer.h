// The debug buffer: every byte exchanged with an instrument, kept for the user
// to save as a .log file. Appending never fails; it stops at the end.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace zk {

class DebugBuffer {
public:
    static constexpr std::size_t kCapacity = 100000;

    void append_text(std::string_view text);
    void append_byte(uint8_t byte);
    // Each byte as a blank and two upper-case hex digits, CR LF after every 16th
    // byte and after a final partial line; nothing more once fewer than 4 bytes are free.
    void append_hex(std::span<const uint8_t> bytes);
    void append_word(uint32_t value);  // eight hex digits
    void clear();

    std::string contents() const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }

private:
    void put(std::string_view bytes);  // caller holds the lock

    mutable std::mutex mutex_;
    std::string data_;
};

}  // namespace zk
