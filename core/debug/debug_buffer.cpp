/*
 * Collects debug text in a buffer capped at kCapacity bytes. Each public method takes mutex_, so
 * appends from several threads do not interleave within one call, and put, which expects the lock
 * to be held, drops whatever does not fit.
 */
#include "core/debug/debug_buffer.h"

#include <array>
#include <cstdio>

namespace zk {

void DebugBuffer::put(std::string_view bytes) {
    // room cannot underflow, because put is the only writer shown and it never grows data_ past
    // kCapacity.
    const std::size_t room = kCapacity - data_.size();
    data_.append(bytes.substr(0, room));
}

void DebugBuffer::append_text(std::string_view text) {
    const std::lock_guard lock(mutex_);
    put(text);
}

void DebugBuffer::append_byte(uint8_t byte) {
    const std::lock_guard lock(mutex_);
    const char c = static_cast<char>(byte);
    put(std::string_view(&c, 1));
}

void DebugBuffer::append_hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::lock_guard lock(mutex_);
    std::size_t on_line = 0;
    for (const uint8_t b : bytes) {
        // Each byte needs 3 characters and a line end may follow, so when fewer than 4 remain the
        // dump stops without finishing its line.
        if (kCapacity - data_.size() < 4) {
            return;
        }
        const std::array<char, 3> cell = {' ', kDigits[b >> 4], kDigits[b & 0x0F]};
        put(std::string_view(cell.data(), cell.size()));
        // Each line holds 16 bytes, each written as " XX"; for example, bytes 0x0A and 0xFF give "
        // 0A FF".
        if (++on_line == 16) {
            put("\r\n");
            on_line = 0;
        }
    }
    if (on_line != 0 && kCapacity - data_.size() >= 2) {
        put("\r\n");
    }
}

void DebugBuffer::append_word(uint32_t value) {
    // The value is formatted before the lock is taken; 9 characters hold the 8 hex digits plus the
    // terminator, and only the 8 digits are put.
    std::array<char, 9> text{};
    std::snprintf(text.data(), text.size(), "%08X", value);
    const std::lock_guard lock(mutex_);
    put(std::string_view(text.data(), 8));
}

void DebugBuffer::clear() {
    const std::lock_guard lock(mutex_);
    data_.clear();
}

std::string DebugBuffer::contents() const {
    const std::lock_guard lock(mutex_);
    return data_;
}

std::size_t DebugBuffer::size() const {
    const std::lock_guard lock(mutex_);
    return data_.size();
}

}  // namespace zk
