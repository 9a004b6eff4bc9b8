// The growing output text of the file writers. Lines are printed into a
// 256-byte scratch area and appended; the buffer doubles when full.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zk {

class TextBuffer {
public:
    static constexpr std::size_t kFirstCapacity = 10000;
    static constexpr std::size_t kLineRoom = 256;

    // max_capacity limits the growth (the allocation fails beyond it); 0 = no limit.
    explicit TextBuffer(std::size_t first_capacity = kFirstCapacity, std::size_t max_capacity = 0);

    // Appends text. Returns 0, or -1 when the buffer could not grow: the buffer
    // is then emptied and every later append fails too.
    int append(std::string_view text);
    // Prints one line (at most 255 bytes) and appends it; 0 or -1 as append.
    int appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::string_view view() const { return data_; }
    std::size_t length() const { return data_.size(); }
    std::size_t capacity() const { return capacity_; }
    bool failed() const { return failed_; }
    // Overwrites bytes already written (a placeholder filled in later).
    void overwrite(std::size_t offset, std::string_view text);
    // Hands the text over and leaves the buffer empty.
    std::string take();

private:
    std::string data_;
    std::size_t capacity_;
    std::size_t max_capacity_;
    bool failed_ = false;
};

// "%.*f" in the C locale, whatever locale the program runs in.
std::string format_fixed(double value, int decimals);

}  // namespace zk
