/*
 * SerialReader reads a job's serial port against a deadline through one reusable chunk buffer.
 * fill refills the chunk only after every buffered byte has been consumed, waiting in poll slices
 * of at most kSerialReadSliceMs so that an abort is noticed between slices. read_until drives a
 * byte parser across as many chunks as it needs. read_byte, read_exact and read_line are small
 * parsers over read_until. Bytes the parser did not take stay in chunk_ for the next call.
 */
#include "core/serial/serial_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "core/app/app.h"
#include "core/jobs/device_job.h"
#include "core/jobs/dispatch.h"
#include "core/serial/serial_port.h"

namespace zk {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Milliseconds until the deadline, rounded up so that a wait never ends early.
int64_t ms_left(Clock::time_point deadline) {
    // Rounding up means a remaining 0.3 ms gives 1, so poll still waits briefly instead of
    // returning at once; a passed deadline stays zero or negative.
    const auto left = deadline - Clock::now();
    return std::chrono::ceil<std::chrono::milliseconds>(left).count();
}

}  // namespace

SerialReader::SerialReader(DeviceJob& job, std::size_t chunk_size)
    : job_(job), chunk_(std::max<std::size_t>(chunk_size, 1)) {}

ReadStatus SerialReader::fill(Clock::time_point deadline) {
    // Leftover bytes are served without waiting and without looking at the deadline or the abort
    // flag.
    if (used_ < filled_) {
        return ReadStatus::Ok;
    }
    used_ = filled_ = 0;
    for (;;) {
        if (job_.aborted()) {
            report_status(job_, "Transfer aborted");
            return ReadStatus::Aborted;
        }
        const int fd = job_.port.fd();
        if (fd < 0) {
            return ReadStatus::Error;
        }
        const int64_t left = ms_left(deadline);
        pollfd p{fd, POLLIN, 0};
        // Timeout is min(left, 50) and never below 0: 120 ms left gives 50, 30 gives 30, and a
        // passed deadline gives a non-blocking check, so data already waiting is still read.
        const int ready = ::poll(&p, 1, static_cast<int>(std::clamp<int64_t>(left, 0, kSerialReadSliceMs)));
        // EINTR counts as an empty slice and falls through to the deadline check.
        if (ready < 0 && errno != EINTR) {
            return ReadStatus::Error;
        }
        if (ready > 0) {
            if ((p.revents & POLLIN) != 0) {
                const ssize_t n = ::read(fd, chunk_.data(), chunk_.size());
                if (n > 0) {
                    filled_ = static_cast<std::size_t>(n);
                    // The debug buffer gets the bytes here, once, whether or not a parser later
                    // takes them.
                    job_.app->debug.append_text(
                        std::string_view(reinterpret_cast<const char*>(chunk_.data()), filled_));
                    return ReadStatus::Ok;
                }
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    return ReadStatus::Error;
                }
                // A line that was hung up reads as end of file.
                if (n == 0 && (p.revents & (POLLERR | POLLHUP)) != 0) {
                    return ReadStatus::Error;
                }
            } else if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return ReadStatus::Error;
            }
        }
        // Checked after the slice, so even a deadline of 0 ms gets one poll.
        if (Clock::now() >= deadline) {
            return ReadStatus::Timeout;
        }
    }
}

ReadStatus SerialReader::read_until(const std::function<bool(uint8_t)>& parser, int deadline_ms) {
    // The deadline is fixed once for the whole call, however many chunks it spans.
    const auto deadline = deadline_after(deadline_ms);
    for (;;) {
        const ReadStatus status = fill(deadline);
        if (status != ReadStatus::Ok) {
            return status;
        }
        while (used_ < filled_) {
            if (parser(chunk_[used_++])) {
                return ReadStatus::Ok;
            }
        }
    }
}

ReadStatus SerialReader::read_byte(uint8_t& byte, int deadline_ms) {
    return read_until([&byte](uint8_t b) { byte = b; return true; }, deadline_ms);
}

ReadStatus SerialReader::read_exact(std::vector<uint8_t>& out, std::size_t count, int deadline_ms) {
    // The parser stops only when got equals count, so a count of 0 would never match and would
    // wait until the deadline.
    if (count == 0) {
        return ReadStatus::Ok;
    }
    std::size_t got = 0;
    // out is appended to, never cleared; on Timeout or Error it keeps the bytes that did arrive.
    return read_until([&](uint8_t b) { out.push_back(b); return ++got == count; }, deadline_ms);
}

ReadStatus SerialReader::read_line(std::string& line, int deadline_ms) {
    return read_until([&line](uint8_t b) { line += static_cast<char>(b); return b == '\n'; }, deadline_ms);
}

}  // namespace zk
