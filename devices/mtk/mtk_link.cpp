/*
 * Drives an MTK logger over the serial port from two threads. open starts a reader thread that
 * assembles each '$'…newline sentence and passes it to take_sentence. take_sentence stores the
 * parsed values under mutex_ and signals arrived_cv_ when the answer kind equals expect_. The
 * worker calls ask, which sets the expectation before writing, then waits in wait_for. Calls go
 * open, prepare, then read_memory or erase, then restore_logging and finish. prepare records
 * whether logging was on so that restore_logging can restart it.
 */
#include "devices/mtk/mtk_link.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/app/app.h"
#include "core/geodesy/nmea.h"
#include "core/geodesy/text.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/link_timing.h"
#include "core/relay/relay.h"
#include "core/serial/serial_port.h"
#include "core/serial/serial_reader.h"
#include "devices/mtk/mtk_log.h"

namespace zk::mtk {

namespace {

constexpr std::string_view kFirmwareQuery = "$PMTK605*31\r\n";
constexpr std::string_view kStatusQuery = "$PMTK182,2,7*3C\r\n";
constexpr std::string_view kStopLogging = "$PMTK182,5*20\r\n";
constexpr std::string_view kUsedQuery = "$PMTK182,2,8*33\r\n";
constexpr std::string_view kStartLogging = "$PMTK182,4*21\r\n";
constexpr std::string_view kEraseCommand = "$PMTK182,6,1*3E\r\n";
// Every read request asks for 256 bytes; read_memory rounds its end up to this size and rejects a
// chunk of any other length.
constexpr std::size_t kChunkSize = 256;
// 0x4000000 bytes is 64 MiB, the limit named in read_memory's error text.
constexpr unsigned long kMemoryMax = 0x4000000;
// A sentence longer than this is dropped entirely.
constexpr int kSentenceMax = 1200;
constexpr std::string_view kReadCaption = "Read log data";

// Splits at every comma and keeps empty fields, so "a,,b" gives three parts. Text with no comma
// gives one part, so the result is never empty, and take_sentence relies on that when it reads
// f[0].
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(',', from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

// The PMTK182 sub-command of a command ("$PMTK182,4*21" gives "4"). The
// logger acknowledges every command alike, so a late acknowledge of the
// previous command must not pass for the answer to this one.
std::string sub_command(std::string_view command) {
    constexpr std::string_view kHead = "$PMTK182,";
    // Commands outside PMTK182, such as the firmware query, give an empty string.
    if (command.substr(0, kHead.size()) != kHead) return {};
    command.remove_prefix(kHead.size());
    return std::string(command.substr(0, command.find_first_of(",*")));
}

bool parse_hex(std::string_view text, unsigned long& value) {
    // Empty text and more than eight digits are rejected, so the value fits 32 bits; value is left
    // untouched on failure.
    if (text.empty() || text.size() > 8) return false;
    unsigned long v = 0;
    for (const char c : text) {
        const int d = hex_digit_value(c);
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned long>(d);
    }
    value = v;
    return true;
}

// Offset and length go out as eight upper-case hex digits, with the checksum computed over the
// text between '$' and '*'. Offset 0x100 gives "$PMTK182,7,00000100,00000100*", then two checksum
// digits and CRLF; tail holds "*XX\r\n" plus the terminator.
std::string read_command(std::size_t offset) {
    char body[40];
    std::snprintf(body, sizeof body, "PMTK182,7,%08zX,%08zX", offset, kChunkSize);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", nmea_checksum(body));
    return std::string("$") + body + tail;
}

}  // namespace

MtkLink::MtkLink(DeviceJob& job) : job_(job) {}

// stop_ is set under the mutex the reader checks, so the reader leaves within about one 50 ms byte
// timeout and the join does not hang.
MtkLink::~MtkLink() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    if (reader_.joinable()) reader_.join();
}

int MtkLink::open() {
    report_detail(job_, "");
    // A parameter of zero or less falls back to 115200.
    const int speed = job_.parameter > 0 ? job_.parameter : 115200;
    if (serial_connect(job_, speed, false) != 0) return -1;
    // The thread starts only after the port is connected; it uses this, so the destructor must
    // join it before members go away.
    reader_ = std::thread([this] { read_loop(); });
    return 0;
}

void MtkLink::read_loop() {
    SerialReader reader(job_, 400);
    std::string sentence;
    bool in_sentence = false;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
        }
        uint8_t byte = 0;
        // The 50 ms byte timeout keeps the stop_ check running even while the line is idle.
        const ReadStatus status = reader.read_byte(byte, 50);
        if (status == ReadStatus::Timeout) continue;
        if (status != ReadStatus::Ok) {
            // A failed read or an abort ends the reading; the worker sees why.
            std::lock_guard lock(mutex_);
            read_failed_ = true;
            arrived_cv_.notify_all();
            return;
        }
        // Every '$' starts a new sentence and drops any partial one, so a line cut by noise never
        // merges with the next. Bytes before the first '$' are ignored.
        if (byte == '$') {
            sentence.assign(1, '$');
            in_sentence = true;
            continue;
        }
        if (!in_sentence) continue;
        if (byte == '\n') {
            in_sentence = false;
            if (!sentence.empty() && sentence.back() == '\r') sentence.pop_back();
            take_sentence(sentence);
            continue;
        }
        // After an overlong sentence, bytes are ignored until the next '$'.
        if (sentence.size() >= static_cast<std::size_t>(kSentenceMax)) {
            in_sentence = false;
            continue;
        }
        sentence += static_cast<char>(byte);
    }
}

void MtkLink::take_sentence(const std::string& text) {
    std::array<std::string_view, 1> whole{};
    // Only the validity check is used; of the failures, only -4 is logged, as a bad checksum.
    const int split_result = nmea_split(text, whole);
    if (split_result < 0) {
        if (split_result == -4) job_.app->debug.append_text("Bad checksum\r\n");
        return;
    }
    // The body is the text between '$' and the last '*'; "$PMTK001,182,4,3*xx" gives
    // "PMTK001,182,4,3".
    const std::string_view body(text.data() + 1, text.rfind('*') - 1);
    const std::vector<std::string_view> f = split(body);
    std::lock_guard lock(mutex_);
    Answer got = Answer::None;
    if (f[0] == "PMTK705" && f.size() >= 3) {
        // Release and model are kept to 80 characters each.
        release_ = std::string(f[1].substr(0, 80));
        model_ = std::string(f[2].substr(0, 80));
        got = Answer::Firmware;
    } else if (f[0] == "PMTK182" && f.size() >= 4 && f[1] == "3" && f[2] == "7") {
        // The log status is sent as decimal, unlike the memory-used value and chunks, which are
        // hex.
        log_status_ = std::strtoul(std::string(f[3]).c_str(), nullptr, 10);
        got = Answer::LogStatus;
    } else if (f[0] == "PMTK182" && f.size() >= 4 && f[1] == "3" && f[2] == "8") {
        // An unparsable value drops the sentence without waking the worker, so its wait ends in a
        // timeout.
        if (!parse_hex(f[3], used_)) return;
        got = Answer::MemoryUsed;
    } else if (f[0] == "PMTK001" && f.size() >= 3 && f[1] == "182" && f.back() == "3" &&
               (f.size() < 4 || f[2] == done_for_)) {
        got = Answer::Done;
    } else if (f[0] == "PMTK182" && f.size() >= 4 && f[1] == "8") {
        unsigned long offset = 0;
        // An odd count of hex digits, or any bad digit, drops the whole chunk.
        if (!parse_hex(f[2], offset) || f[3].size() % 2 != 0) return;
        std::vector<uint8_t> bytes(f[3].size() / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const int hi = hex_digit_value(f[3][2 * i]);
            const int lo = hex_digit_value(f[3][2 * i + 1]);
            if (hi < 0 || lo < 0) return;
            bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
        }
        chunk_offset_ = offset;
        chunk_ = std::move(bytes);
        got = Answer::Chunk;
    }
    // Values are stored even when no one waits for them, but only the expected kind wakes the
    // worker; arrived_ stays set until wait_for consumes it.
    if (got != Answer::None && got == expect_) {
        arrived_ = true;
        arrived_cv_.notify_all();
    }
}

WaitResult MtkLink::wait_for(int wait_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    std::unique_lock lock(mutex_);
    for (;;) {
        // An arrival is checked before read_failed_, so an answer that came just before a read
        // failure still counts.
        if (arrived_) {
            arrived_ = false;
            expect_ = Answer::None;
            return WaitResult::Arrived;
        }
        // read_failed_ is never cleared, so every later wait returns at once.
        if (read_failed_) return job_.aborted() ? WaitResult::Aborted : WaitResult::ReadError;
        if (job_.aborted()) return WaitResult::Aborted;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            // Clearing expect_ on timeout keeps a late answer from setting arrived_.
            expect_ = Answer::None;
            return WaitResult::Timeout;
        }
        // Short slices so that an abort is seen within 50 ms.
        arrived_cv_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
}

// The expectation is set before the write, so an answer that comes before wait_for starts is still
// caught. Resetting arrived_ drops an earlier arrival nobody consumed.
WaitResult MtkLink::ask(std::string_view command, Answer expect, int wait_ms, bool& write_failed) {
    {
        std::lock_guard lock(mutex_);
        expect_ = expect;
        done_for_ = sub_command(command);
        arrived_ = false;
    }
    write_failed = serial_write_text(job_, command) != 0;
    // A write error is returned as ReadError with write_failed set, so the caller can pick the
    // message.
    if (write_failed) return WaitResult::ReadError;
    return wait_for(wait_ms);
}

// Returns 0 only when the expected answer arrived; every other result is reported under caption
// and gives -1.
int MtkLink::simple_step(std::string_view status, std::string_view command, Answer expect, int wait_ms,
                         std::string_view caption, std::string_view no_answer) {
    report_status(job_, status);
    bool write_failed = false;
    switch (ask(command, expect, wait_ms, write_failed)) {
    case WaitResult::Arrived:
        return 0;
    case WaitResult::Timeout:
        report_error(job_, no_answer, caption);
        return -1;
    case WaitResult::Aborted:
        report_status(job_, "Transfer aborted");
        return -1;
    case WaitResult::ReadError:
        report_error(job_, write_failed ? "COM port write error" : "COM port read error", caption);
        return -1;
    }
    return -1;
}

int MtkLink::prepare() {
    const std::string_view caption = "Get product information";
    report_status(job_, "Get product information");
    // Each round waits 1 s. A timeout starts another round; an abort or port error ends at once.
    const int rounds = connection_rounds(*job_.app);
    bool identified = false;
    for (int k = 0; k < rounds && !identified; ++k) {
        bool write_failed = false;
        switch (ask(kFirmwareQuery, Answer::Firmware, 1000, write_failed)) {
        case WaitResult::Arrived:
            identified = true;
            break;
        case WaitResult::Timeout:
            break;
        case WaitResult::Aborted:
            report_status(job_, "Transfer aborted");
            return -1;
        case WaitResult::ReadError:
            report_error(job_, write_failed ? "COM port write error" : "COM port read error", caption);
            return -1;
        }
    }
    if (!identified) {
        report_error(job_, "No product data received", caption);
        return -1;
    }
    report_status(job_, "Product data read");
    std::string release;
    std::string model;
    {
        std::lock_guard lock(mutex_);
        release = release_;
        model = model_;
    }
    // For example "Pentagram: " + release + "," + model, cut to 50 characters.
    std::string line = "Pentagram: " + release + "," + model;
    line.resize(std::min<std::size_t>(line.size(), 50));
    job_.result_identity.instrument_name = "Pentagram";
    job_.result_identity.instrument_description = "Pentagram";
    job_.result_identity.owner_tag = line;
    report_detail(job_, line);
    // A false result from sleep_ms is treated as an abort.
    if (!job_.sleep_ms(500)) {
        report_status(job_, "Transfer aborted");
        return -1;
    }

    if (simple_step("Get logging status", kStatusQuery, Answer::LogStatus, 500, "Get logging status",
                    "No logging status response") != 0) {
        return -1;
    }
    {
        std::lock_guard lock(mutex_);
        // Bit 1 of the status is taken as logging on: status 6 gives true, status 4 false.
        logging_was_on_ = (log_status_ & 0x2U) != 0;
    }
    if (!job_.sleep_ms(300)) return -1;
    if (simple_step("Turn off logging", kStopLogging, Answer::Done, 1000, "Turn off logging", "No response received") !=
        0) {
        return -1;
    }
    return job_.sleep_ms(300) ? 0 : -1;
}

int MtkLink::read_memory(std::vector<uint8_t>& image) {
    if (simple_step("Get memory used", kUsedQuery, Answer::MemoryUsed, 1000, "Get memory used",
                    "No response received") != 0) {
        return -1;
    }
    unsigned long used = 0;
    {
        std::lock_guard lock(mutex_);
        used = used_;
    }
    if (used == 0) {
        report_error(job_, "Zero used memory", "Get memory used");
        return -1;
    }
    if (used > kMemoryMax) {
        report_error(job_, "More than 64MB....", "Get memory used");
        return -1;
    }
    // Whole sectors, filled with 0xFF: used 0x10001 gives 2 sectors, 0x20000 bytes.
    const std::size_t sectors = (used + kSectorSize - 1) / kSectorSize;
    image.assign(sectors * kSectorSize, 0xFF);
    // The end is rounded up to a whole chunk (0x10001 gives 0x10100). It never passes the image
    // end, because a sector is a multiple of 256 bytes.
    const std::size_t end = (used + kChunkSize - 1) / kChunkSize * kChunkSize;

    const int64_t start = steady_now_ms();
    int64_t last_report = start;
    for (std::size_t offset = 0; offset < end; offset += kChunkSize) {
        char note[40];
        std::snprintf(note, sizeof note, "Request chunk %08zX\r\n", offset);
        job_.app->debug.append_text(note);
        bool got = false;
        // Up to three tries of 500 ms each, with the same request sent again.
        for (int attempt = 0; attempt < 3 && !got; ++attempt) {
            bool write_failed = false;
            switch (ask(read_command(offset), Answer::Chunk, 500, write_failed)) {
            case WaitResult::Arrived:
                got = true;
                break;
            case WaitResult::Timeout:
                break;
            case WaitResult::Aborted:
                report_status(job_, "Transfer aborted");
                return -1;
            case WaitResult::ReadError:
                report_error(job_, write_failed ? "COM port write error" : "COM port read error", kReadCaption);
                return -1;
            }
        }
        if (!got) {
            report_error(job_, "No response for data chunk", kReadCaption);
            return -1;
        }
        std::vector<uint8_t> chunk;
        unsigned long at = 0;
        {
            std::lock_guard lock(mutex_);
            chunk = std::move(chunk_);
            at = chunk_offset_;
        }
        // A chunk is taken only when its offset is the one asked for, its length is 256 and it
        // lies inside the image; otherwise the read fails instead of copying to the wrong place.
        if (at != offset || chunk.size() != kChunkSize || at + chunk.size() > image.size()) {
            report_error(job_, "Chunk data outside used memory", kReadCaption);
            return -1;
        }
        std::copy(chunk.begin(), chunk.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
        const int64_t now = steady_now_ms();
        // At most one report per second. The time left scales the elapsed time by the bytes still
        // to come: after 4000 ms with 0x10000 of 0x40000 done, 4000*0x30000/0x10000/1000 gives 12
        // s.
        if (now - last_report >= 1000) {
            last_report = now;
            const std::size_t done = offset + kChunkSize;
            const long long left = (now - start) * static_cast<int64_t>(end - done) / static_cast<int64_t>(done) / 1000;
            report_status(job_, "Time left (s): %", {left});
            relay_text(*job_.app, fill_numbers("Time left (s): %", left));
        }
    }
    return 0;
}

int MtkLink::restore_logging(bool quiet) {
    // Nothing is sent when prepare saw logging off or did not get that far.
    if (!logging_was_on_) return 0;
    if (quiet) {
        bool write_failed = false;
        return ask(kStartLogging, Answer::Done, 1000, write_failed) == WaitResult::Arrived ? 0 : -1;
    }
    return simple_step("Turn on logging", kStartLogging, Answer::Done, 1000, "Turn on logging", "No response received");
}

// ask is not used because the wait runs as thirty 1 s slices, each with a countdown status.
int MtkLink::erase() {
    report_status(job_, "Erasing (30)");
    {
        std::lock_guard lock(mutex_);
        expect_ = Answer::Done;
        done_for_ = sub_command(kEraseCommand);
        arrived_ = false;
    }
    if (serial_write_text(job_, kEraseCommand) != 0) {
        report_error(job_, "COM port write error", "Erase log");
        return -1;
    }
    for (int left = 29; left >= 0; --left) {
        switch (wait_for(1000)) {
        case WaitResult::Arrived:
            return 0;
        case WaitResult::Timeout:
            report_status(job_, "Erasing (%)", {left});
            {
                std::lock_guard lock(mutex_);
                // The timeout inside wait_for cleared expect_, so it is set again to let a late
                // acknowledgement still wake the next slice.
                expect_ = Answer::Done;
            }
            break;
        case WaitResult::Aborted:
            report_status(job_, "Transfer aborted");
            return -1;
        case WaitResult::ReadError:
            report_error(job_, "COM port read error", "Erase log");
            return -1;
        }
    }
    report_error(job_, "No response received", "Erase log");
    return -1;
}

void MtkLink::finish() {
    // The sleep result is ignored. After stop_ is set, the reader ends on its next loop, and the
    // destructor joins it.
    job_.sleep_ms(200);
    std::lock_guard lock(mutex_);
    stop_ = true;
}

}  // namespace zk::mtk
