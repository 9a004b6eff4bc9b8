/*
 * Runs an instrument model behind a pseudo-terminal: start() opens the pair, links the terminal
 * side and launches run() on its own thread, which reads the program's bytes, records them for
 * received()/wait_received() and hands them to the Instrument. Output from any thread goes through
 * send(), which holds out_mutex_ for the whole call, applies each armed fault once and lets
 * write_all() pace the bytes at ten bits per byte. After a hang-up, send() writes nothing more,
 * and run() closes both descriptors and ends after a grace period. stop() joins the thread before
 * closing and unlinking, and the destructor calls it.
 */
#include "sim/emulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <filesystem>

#include "core/serial/serial_speed.h"

namespace zk::sim {

namespace {

constexpr int kPollMs = 10;
constexpr std::size_t kLineMax = 4096;

using Clock = std::chrono::steady_clock;

}  // namespace

// The checksum covers only the body, not the '$'; for body "A" the XOR is 0x41 and the result is
// "$A*41\r\n". The eight-byte buffer holds the five characters of "*XX\r\n" plus the terminator.
std::string nmea_sentence(std::string_view body) {
    uint8_t sum = 0;
    for (const char c : body) {
        sum ^= static_cast<uint8_t>(c);
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + std::string(body) + tail;
}

// pending_ lives across calls, so a line split over two reads is joined before on_line sees it.
// Only a CR right before the LF is dropped; a bare "\r\n" gives an empty line, which is still
// handed over.
void LineInstrument::on_bytes(Emulator& link, std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) {
        if (b == '\n') {
            // line views pending_, so the copy is taken before pending_ is cleared.
            std::string_view line = pending_;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const std::string copy(line);
            pending_.clear();
            on_line(link, copy);
            continue;
        }
        pending_ += static_cast<char>(b);
        // A piece cut at 4096 bytes keeps any CR it holds, and the rest of the line arrives as
        // further pieces.
        if (pending_.size() >= kLineMax) {
            const std::string copy = std::move(pending_);
            // A moved-from string has unspecified content, so it is cleared to start the next
            // piece empty.
            pending_.clear();
            on_line(link, copy);
        }
    }
}

// Nothing is opened here; the terminal and the link exist only after start() succeeds.
Emulator::Emulator(std::unique_ptr<Instrument> instrument, std::string link_path, EmulatorOptions options)
    : instrument_(std::move(instrument)),
      link_path_(std::move(link_path)),
      baud_(options.baud),
      pace_input_(options.pace_input) {}

Emulator::~Emulator() { stop(); }

int Emulator::start() {
    char name[256] = {};
    int master = -1;
    int slave = -1;
    // name receives the terminal's path, which is published through the link below.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        error_ = std::string("openpty: ") + std::strerror(errno);
        return -1;
    }
    // The master is made non-blocking so run() and write_all() never block on it, and both
    // descriptors are marked close-on-exec so child processes do not inherit them.
    master_ = master;
    slave_ = slave;
    slave_path_ = name;
    // No echo, no line editing, no CR/LF translation until the program sets its own.
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // A symlink left at the path is replaced, but any other file there stays and makes symlink()
    // fail, which closes the terminal again and reports the reason.
    std::error_code ec;
    if (std::filesystem::is_symlink(link_path_, ec)) {
        std::filesystem::remove(link_path_, ec);
    }
    if (::symlink(slave_path_.c_str(), link_path_.c_str()) != 0) {
        error_ = "symlink " + link_path_ + ": " + std::strerror(errno);
        close_terminal();
        return -1;
    }
    // stopping_ is cleared before the thread starts, so start() after a stop() runs the loop
    // again.
    stopping_ = false;
    thread_ = std::thread(&Emulator::run, this);
    return 0;
}

// Joining first means run() no longer touches the descriptors; closing under out_mutex_ waits for
// a send() in progress on another thread. The link is removed only if it still points at this
// terminal, so a link since replaced by another emulator stays. A second call finds nothing to
// join or close.
void Emulator::stop() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    const std::lock_guard lock(out_mutex_);
    close_terminal();
    if (!slave_path_.empty()) {
        std::error_code ec;
        if (std::filesystem::is_symlink(link_path_, ec) &&
            std::filesystem::read_symlink(link_path_, ec) == slave_path_) {
            std::filesystem::remove(link_path_, ec);
        }
    }
}

void Emulator::close_terminal() {
    // exchange hands each descriptor to exactly one caller, so run()'s hang-up and stop() never
    // close the same number twice.
    const int master = master_.exchange(-1);
    const int slave = slave_.exchange(-1);
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
}

void Emulator::run() {
    // on_start runs on this thread before the first read, so an instrument may already send from
    // it.
    instrument_->on_start(*this);
    std::vector<uint8_t> buffer(4096);
    std::optional<Clock::time_point> hang_up_seen;
    Clock::time_point input_free{};  // when the program's previous bytes are through
    while (!stopping_) {
        // While hung up, no input is read or passed on; the thread ends from here, and stop()
        // later joins it.
        if (hung_up_) {
            // Let the program take what is already on the line (at most 1 s), then
            // drop both ends so that its next read or write fails.
            // Bytes just written may still be on their way into the terminal's
            // queue, so the queue is trusted only after a short while.
            if (!hang_up_seen) hang_up_seen = Clock::now();
            const auto since = Clock::now() - *hang_up_seen;
            int waiting = 0;
            const bool queue_known = ::ioctl(slave_, FIONREAD, &waiting) == 0;
            // The ends stay open for at least 100 ms, then as long as the program still has unread
            // bytes, up to 1 s; if the program drains the queue by 300 ms the line drops then, and
            // if it never reads, at 1 s.
            if (since < std::chrono::seconds(1) &&
                (since < std::chrono::milliseconds(100) || (queue_known && waiting > 0))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
                continue;
            }
            const std::lock_guard lock(out_mutex_);
            close_terminal();
            return;
        }
        // The 10 ms timeout sets the on_idle rate; a timeout, an error or a read of zero bytes all
        // end in on_idle.
        pollfd p{master_, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        if (ready > 0 && (p.revents & POLLIN) != 0) {
            const ssize_t n = ::read(master_, buffer.data(), buffer.size());
            if (n > 0) {
                const std::span<const uint8_t> bytes(buffer.data(), static_cast<std::size_t>(n));
                const int baud = pace_input_ ? pacing_baud() : 0;
                if (baud > 0) {
                    // Each chunk takes n*10/baud seconds, counted from now or from the end of the
                    // previous chunk, whichever is later; 96 bytes at 9600 baud add 100 ms.
                    input_free = std::max(Clock::now(), input_free) +
                                 std::chrono::microseconds(static_cast<long long>(n) * 10'000'000LL / baud);
                    // The wait is slept in steps of at most 10 ms so that stop() is noticed.
                    for (auto now = Clock::now(); now < input_free && !stopping_; now = Clock::now()) {
                        std::this_thread::sleep_for(std::min<Clock::duration>(input_free - now,
                                                                              std::chrono::milliseconds(kPollMs)));
                    }
                }
                {
                    // The bytes are recorded and waiters woken before the instrument answers, so
                    // wait_received sees them while the answer is still being sent.
                    const std::lock_guard lock(in_mutex_);
                    received_.insert(received_.end(), bytes.begin(), bytes.end());
                }
                in_cv_.notify_all();
                instrument_->on_bytes(*this, bytes);
                continue;
            }
        }
        instrument_->on_idle(*this);
    }
}

int Emulator::line_speed() const {
    const int fd = slave_;
    // After close_terminal the descriptor is -1 and the speed reads as 0; a non-positive result
    // from get_line_speed is reported as 0 too.
    if (fd < 0) return 0;
    const int speed = get_line_speed(fd);
    return speed > 0 ? speed : 0;
}

void Emulator::set_baud(int baud) { baud_ = baud; }

int Emulator::pacing_baud() const {
    const int baud = baud_.load();
    // A negative baud_ means follow the line, where an unknown speed (0) leaves the output
    // unpaced.
    return baud < 0 ? line_speed() : baud;
}

void Emulator::write_all(std::span<const uint8_t> bytes, bool paced) {
    const int baud = paced ? pacing_baud() : 0;
    // Ten bits per byte on the line; slices of about 10 ms keep the pace even.
    const std::size_t slice = baud > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(baud) / 1000) : bytes.size();
    const auto start = Clock::now();
    std::size_t done = 0;
    // The loop also gives up when stopping or once the terminal is closed.
    while (done < bytes.size() && !stopping_ && master_ >= 0) {
        const std::size_t want = std::min(slice, bytes.size() - done);
        const ssize_t n = ::write(master_, bytes.data() + done, want);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            sent_ += static_cast<std::size_t>(n);
            if (baud > 0) {
                // The deadline is counted from the start of the call and the bytes done so far, so
                // oversleeping in one slice shortens the next wait instead of adding up.
                const auto due = start + std::chrono::microseconds(static_cast<long long>(done) * 10'000'000LL / baud);
                std::this_thread::sleep_until(due);
            }
            continue;
        }
        // EAGAIN means the terminal queue is full, as the master is non-blocking; that and a
        // zero-byte write wait up to 10 ms for room. Any other error drops the rest of the output.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        }
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, kPollMs);
    }
}

void Emulator::send(std::span<const uint8_t> bytes) {
    // The lock is held through the stall, pacing and writing, so outputs from different threads
    // never interleave.
    const std::lock_guard lock(out_mutex_);
    // After a hang-up every output is dropped.
    if (hung_up_ || master_ < 0) {
        return;
    }
    // Faults apply in this order: the stall, then queued noise ahead of everything, then bursts
    // spliced at their offsets, then the hang-up cut.
    if (stall_ms_ > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::exchange(stall_ms_, 0)));
    }
    std::vector<uint8_t> out = std::exchange(noise_, {});
    std::size_t taken = 0;
    // Offsets count only the instrument's own bytes. With instrument_bytes_ 100, 50 new bytes and
    // a burst at 120, at is 20: bytes 0 to 19, the burst, then the rest. A burst whose offset has
    // already passed gets at 0 and goes first; bursts with equal offsets go out in the order they
    // were injected.
    while (!noise_at_.empty() && noise_at_.begin()->first < instrument_bytes_ + bytes.size()) {
        const auto burst = noise_at_.begin();
        const std::size_t at = std::max(burst->first, instrument_bytes_) - instrument_bytes_;
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(taken),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at));
        out.insert(out.end(), burst->second.begin(), burst->second.end());
        taken = at;
        noise_at_.erase(burst);
    }
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(taken), bytes.end());
    instrument_bytes_ += bytes.size();
    std::span<const uint8_t> part(out);
    if (hang_up_budget_ >= 0) {
        // The budget counts the bytes actually written, noise included: with 30 left and 50 to
        // send, 30 go out and the budget reaches 0.
        const auto keep = std::min<std::size_t>(part.size(), static_cast<std::size_t>(hang_up_budget_));
        part = part.first(keep);
        hang_up_budget_ -= static_cast<long long>(keep);
    }
    write_all(part, true);
    // hung_up_ is set only after the kept bytes are written, so they reach the queue before run()
    // starts its grace period.
    if (hang_up_budget_ == 0) {
        hung_up_ = true;
    }
}

void Emulator::send(std::string_view text) {
    send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The line and its CR LF form one string, so they go out as one output, under one lock and one set
// of faults.
void Emulator::send_line(std::string_view line) { send(std::string(line) + "\r\n"); }

void Emulator::send_nmea(std::string_view body) {
    std::string sentence = nmea_sentence(body);
    {
        const std::lock_guard lock(out_mutex_);
        // The flag is taken under the lock, and the lock is released before send(), which locks
        // the same non-recursive mutex. The sentence ends in "XX\r\n", so index size-3 is the
        // second checksum digit.
        if (std::exchange(corrupt_checksum_, false)) {
            // Flip the last checksum digit to another valid hex digit.
            char& digit = sentence[sentence.size() - 3];
            digit = digit == '0' ? '1' : '0';
        }
    }
    send(sentence);
}

void Emulator::inject_noise(std::vector<uint8_t> bytes) {
    const std::lock_guard lock(out_mutex_);
    // Noise from several calls accumulates and goes out together ahead of the next output.
    noise_.insert(noise_.end(), bytes.begin(), bytes.end());
}

void Emulator::inject_noise_at(std::size_t offset, std::vector<uint8_t> bytes) {
    const std::lock_guard lock(out_mutex_);
    // offset counts from the emulator's start, not from the next output, because instrument_bytes_
    // is never reset.
    noise_at_.emplace(offset, std::move(bytes));
}

void Emulator::corrupt_next_checksum() {
    const std::lock_guard lock(out_mutex_);
    // Only send_nmea consumes the flag; plain send() leaves it set.
    corrupt_checksum_ = true;
}

void Emulator::stall_next(int ms) {
    const std::lock_guard lock(out_mutex_);
    // A later call replaces the pause rather than adding to it.
    stall_ms_ = ms;
}

void Emulator::hang_up_after(std::size_t bytes) {
    const std::lock_guard lock(out_mutex_);
    // The budget starts with the next output; 0 hangs up at once, starting run()'s grace period
    // without sending anything more.
    hang_up_budget_ = static_cast<long long>(bytes);
    if (bytes == 0) {
        hung_up_ = true;
    }
}

std::vector<uint8_t> Emulator::received() const {
    const std::lock_guard lock(in_mutex_);
    return received_;
}

std::vector<uint8_t> Emulator::wait_received(std::size_t count, int timeout_ms) const {
    std::unique_lock lock(in_mutex_);
    // On timeout everything so far is returned, possibly fewer than count bytes, so callers check
    // the size.
    in_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return received_.size() >= count; });
    return received_;
}

}  // namespace zk::sim
