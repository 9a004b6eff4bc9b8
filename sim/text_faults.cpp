/*
 * Sends a multi-line text over an emulator link and applies the faults a test has armed, and reads
 * those faults from prefixed environment variables. The text is split after each newline and
 * counted from 0. One line can have its first digit replaced, a pause can come before one line,
 * and a byte budget can end the transfer early. Whole lines are gathered into a buffer that is
 * sent once it reaches 4096 bytes, before a stall, at a hang-up and at the end. Every fault
 * setting defaults to -1, which turns it off; stall_ms defaults to 2500.
 */
#include "sim/text_faults.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace zk::sim {

bool send_text_with_faults(Emulator& link, std::string_view text, const TextFaults& faults) {
    // A negative budget means the link is never hung up.
    const long budget = faults.hang_up_after_bytes;
    long sent = 0;
    std::string out;
    auto flush = [&] {
        if (out.empty()) return;
        link.send(out);
        sent += static_cast<long>(out.size());
        out.clear();
    };
    int line_no = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        // A last line without a newline runs to the end of the text; the other lines keep their
        // '\n'.
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string line(text.substr(from, end - from));
        from = end;
        // line_no starts at 0 and only counts up, so the default of -1 never matches.
        if (line_no == faults.corrupt_line) {
            const auto digit = std::find_if(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (digit != line.end()) *digit = 'x';
        }
        if (line_no == faults.stall_before_line) {
            // The buffered lines are sent before the pause, so the receiver has everything up to
            // this line while it waits.
            flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(faults.stall_ms));
        }
        // The check counts the bytes already sent, the buffer and this line. With budget 1500,
        // sent 1024, a buffer of 400 and a 100-byte line, the total of 1524 reaches the budget.
        // Then keep = 1500 - 1024 - 400 = 76, so exactly 1500 bytes go out in all.
        if (budget >= 0 && sent + static_cast<long>(out.size() + line.size()) >= budget) {
            const long keep = std::max(0L, budget - sent - static_cast<long>(out.size()));
            out.append(line, 0, static_cast<std::size_t>(keep));
            // The link is told how many bytes the final piece holds before that piece is sent.
            link.hang_up_after(out.size());
            flush();
            return false;
        }
        out += line;
        ++line_no;
        // Lines go out in pieces of at least 4096 bytes of whole lines, except for the last piece
        // and any piece cut short by a stall or a hang-up.
        if (out.size() >= 4096) flush();
    }
    flush();
    return true;
}

TextFaults text_faults_from_env(std::string_view prefix) {
    auto number = [&](const char* name, long fallback) {
        const std::string key = std::string(prefix) + name;
        const char* value = std::getenv(key.c_str());
        // An unset or empty variable gives the fallback, and text that is not a number gives 0
        // through atol.
        return value != nullptr && *value != '\0' ? std::atol(value) : fallback;
    };
    TextFaults faults;
    faults.corrupt_line = static_cast<int>(number("CORRUPT_LINE", -1));
    faults.stall_before_line = static_cast<int>(number("STALL_LINE", -1));
    faults.stall_ms = static_cast<int>(number("STALL_MS", 2500));
    faults.hang_up_after_bytes = number("HANG_UP_AFTER", -1);
    return faults;
}

}  // namespace zk::sim
