// Reading from a job's serial port with a deadline.
//
// The reader keeps one receive chunk (the protocol's chunk size). Bytes left
// from the previous chunk are consumed first; otherwise it waits for data in
// slices of 50 ms, checking the deadline and the job's abort flag after each
// slice. Every byte received is appended to the debug buffer once, when it
// arrives. A deadline counts from the start of the call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zk {

struct DeviceJob;

enum class ReadStatus {
    Ok,       // the wanted unit is complete
    Timeout,  // the deadline passed first; the driver reports its "Timeout while waiting for ..."
    Aborted,  // abort requested; the status line already says "Transfer aborted"
    Error,    // the read failed (device gone); the driver reports its "COM port read error"
};

class SerialReader {
public:
    // chunk_size: bytes asked for per read (100, 200, 300 or 400 by protocol).
    explicit SerialReader(DeviceJob& job, std::size_t chunk_size = 400);

    // One byte.
    ReadStatus read_byte(uint8_t& byte, int deadline_ms);

    // Feeds bytes one at a time to parser until it returns true (a complete unit);
    // the rest of the chunk stays for the next call.
    ReadStatus read_until(const std::function<bool(uint8_t)>& parser, int deadline_ms);

    // Exactly count bytes, appended to out.
    ReadStatus read_exact(std::vector<uint8_t>& out, std::size_t count, int deadline_ms);

    // Bytes up to and including the next LF, appended to line (CR LF kept).
    ReadStatus read_line(std::string& line, int deadline_ms);

    // Forgets the bytes left over from the previous chunk.
    void discard() { used_ = filled_ = 0; }
    std::size_t buffered() const { return filled_ - used_; }

private:
    // Waits for the next chunk; Ok when at least one byte is buffered.
    ReadStatus fill(std::chrono::steady_clock::time_point deadline);

    DeviceJob& job_;
    std::vector<uint8_t> chunk_;
    std::size_t filled_ = 0;
    std::size_t used_ = 0;
};

}  // namespace zk
