// The program's side of a conversation with an MTK logger. A reader thread
// of its own assembles the logger's sentences and wakes the worker when the
// answer it waits for has come; the worker writes commands and waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/jobs/device_job.h"

namespace zk::mtk {

enum class Answer { None, Firmware, LogStatus, Done, MemoryUsed, Chunk };

enum class WaitResult { Arrived, Timeout, Aborted, ReadError };

class MtkLink {
public:
    explicit MtkLink(DeviceJob& job);
    ~MtkLink();  // tells the reader thread to end and joins it
    MtkLink(const MtkLink&) = delete;
    MtkLink& operator=(const MtkLink&) = delete;

    // Opens the port at the job's speed and starts the reader thread.
    int open();
    // Firmware identification, logging status and stop logging.
    int prepare();
    // The used log memory into image (whole sectors, 0xFF beyond the used part).
    int read_memory(std::vector<uint8_t>& image);
    int erase();
    // Starts logging again when it was on. Quiet: after a failure that is
    // already reported, try once without reporting anything.
    int restore_logging(bool quiet = false);
    void finish();  // the pause after the last command, then the reader ends

private:
    // Writes the command and waits for the answer; the result of the wait, or
    // ReadError after a write error.
    WaitResult ask(std::string_view command, Answer expect, int wait_ms, bool& write_failed);
    WaitResult wait_for(int wait_ms);
    int simple_step(std::string_view status, std::string_view command, Answer expect, int wait_ms,
                    std::string_view caption, std::string_view no_answer);
    void read_loop();
    void take_sentence(const std::string& text);

    DeviceJob& job_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_cv_;
    bool stop_ = false;
    bool read_failed_ = false;
    Answer expect_ = Answer::None;
    std::string done_for_;  // the PMTK182 sub-command a Done answer must acknowledge
    bool arrived_ = false;  // the automatic-reset event

    // What the reader found.
    std::string release_;
    std::string model_;
    unsigned long log_status_ = 0;
    unsigned long used_ = 0;
    unsigned long chunk_offset_ = 0;
    std::vector<uint8_t> chunk_;

    bool logging_was_on_ = false;
};

}  // namespace zk::mtk
