/*
 * Builds writer output in a std::string whose reserved size is tracked in capacity_, growing by
 * doubling and optionally capped by max_capacity_. Any allocation failure, or growth past the cap,
 * empties the text and sets failed_, after which append and appendf return -1. take hands the text
 * out and resets capacity_ to 0, so the next append starts again from 1.
 */
#include "formats/common/text_buffer.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace zk {

TextBuffer::TextBuffer(std::size_t first_capacity, std::size_t max_capacity)
    : capacity_(first_capacity == 0 ? 1 : first_capacity), max_capacity_(max_capacity) {
    // A first capacity above the cap fails at once, so the buffer starts in the failed state.
    if (max_capacity_ != 0 && capacity_ > max_capacity_) {
        failed_ = true;
        capacity_ = 0;
        return;
    }
    try {
        data_.reserve(capacity_);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        capacity_ = 0;
    }
}

int TextBuffer::append(std::string_view text) {
    if (failed_) {
        return -1;
    }
    // The text stays zero-terminated: room for one more byte is always kept.
    std::size_t wanted = capacity_ == 0 ? 1 : capacity_;
    // Doubles until the text plus the terminator fits strictly: with capacity 10000, length 9990
    // and 12 new bytes, 10003 >= 10000, so wanted becomes 20000.
    while (data_.size() + text.size() + 1 >= wanted) {
        wanted *= 2;
    }
    try {
        if (wanted != capacity_) {
            if (max_capacity_ != 0 && wanted > max_capacity_) {
                throw std::bad_alloc();
            }
            data_.reserve(wanted);
            capacity_ = wanted;
        }
        data_.append(text);
    } catch (const std::bad_alloc&) {
        // Swapping with an empty string releases the storage, not just the length.
        std::string().swap(data_);
        capacity_ = 0;
        failed_ = true;
        return -1;
    }
    return 0;
}

int TextBuffer::appendf(const char* format, ...) {
    char line[kLineRoom];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) {
        return append({});
    }
    // vsnprintf returns the untruncated length, so a longer line keeps only its first 255 bytes.
    const std::size_t length = static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
    return append(std::string_view(line, length));
}

void TextBuffer::overwrite(std::size_t offset, std::string_view text) {
    // Written as a subtraction so that offset plus size cannot overflow; a request out of range is
    // ignored.
    if (offset <= data_.size() && text.size() <= data_.size() - offset) {
        data_.replace(offset, text.size(), text);
    }
}

std::string TextBuffer::take() {
    std::string out;
    out.swap(data_);
    capacity_ = 0;
    return out;
}

std::string format_fixed(double value, int decimals) {
    char text[400];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        return "0";
    }
    return std::string(text, r.ptr);
}

}  // namespace zk
