// Instrument emulators on pseudo-terminals.
//
// An Emulator owns a pseudo-terminal pair and publishes the terminal side under
// a path of the caller's choice (a symlink), so the program opens it like any
// serial device. A thread of its own reads what the program sends and hands it
// to the Instrument, which answers through send()/send_line(). Output can be
// paced at the line speed (10 bits per byte) and faults can be injected.
//
// Each instrument family implements Instrument in sim/<family>/ and adds its
// factory to the registry in sim/instrument_registry.cpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zk::sim {

class Emulator;

class Instrument {
public:
    virtual ~Instrument() = default;
    // Once, on the emulator thread, before anything is read.
    virtual void on_start(Emulator& /*link*/) {}
    // Every chunk of bytes the program sent, in order.
    virtual void on_bytes(Emulator& link, std::span<const uint8_t> bytes) = 0;
    // About every 10 ms while nothing arrives (for instruments that talk unasked).
    virtual void on_idle(Emulator& /*link*/) {}
};

// An instrument that speaks in lines: the bytes are cut after each LF (CR LF
// or LF; the line handed over has no line end). Lines longer than 4096 bytes are
// handed over in pieces.
class LineInstrument : public Instrument {
public:
    void on_bytes(Emulator& link, std::span<const uint8_t> bytes) override;
    virtual void on_line(Emulator& link, std::string_view line) = 0;

private:
    std::string pending_;
};

// "$" + body + "*" + two upper-case hex digits of the XOR of body + CR LF.
std::string nmea_sentence(std::string_view body);

struct EmulatorOptions {
    // Pacing of the output: 0 = as fast as the terminal takes it; > 0 = this
    // line speed; -1 = the speed the program set on the line (follows changes).
    int baud = 0;
    // With pacing: the program's bytes reach the instrument no sooner than
    // their time on the line, counted from when the emulator takes them (and
    // after the program's previous bytes), as a request and its answer take
    // turns on a real line. Off by default: most tests want quick commands.
    bool pace_input = false;
};

class Emulator {
public:
    Emulator(std::unique_ptr<Instrument> instrument, std::string link_path,
             EmulatorOptions options = {});
    ~Emulator();  // stops the thread, closes the terminal, removes the link
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Creates the terminal pair and the link and starts the thread.
    // Returns 0, or -1 with the reason in error().
    int start();
    void stop();

    const std::string& link_path() const { return link_path_; }
    const std::string& terminal_path() const { return slave_path_; }  // /dev/pts/N
    const std::string& error() const { return error_; }

    // Output to the program, from the instrument or any other thread.
    // Each call goes out whole (subject to faults) and is paced when asked.
    void send(std::span<const uint8_t> bytes);
    void send(std::string_view text);
    void send_line(std::string_view line);   // line + CR LF
    void send_nmea(std::string_view body);   // nmea_sentence(body), checksum fault applied

    // Pacing; may change while running.
    void set_baud(int baud);
    // The speed the program last set on the line, 0 when unknown.
    int line_speed() const;

    // Faults; each is used once, on the next output.
    void inject_noise(std::vector<uint8_t> bytes);  // sent before the next output
    // Sent in the middle of the output, once the instrument's own bytes (noise
    // not counted) reach offset; any number may wait, each is used once.
    void inject_noise_at(std::size_t offset, std::vector<uint8_t> bytes);
    void corrupt_next_checksum();                    // the next send_nmea gets a wrong checksum
    void stall_next(int ms);                         // the next output waits ms first
    void hang_up_after(std::size_t bytes);           // the line drops after this many more bytes

    // What happened so far.
    std::vector<uint8_t> received() const;  // every byte the program sent
    // Waits until at least count bytes were received, at most timeout_ms; returns them all.
    std::vector<uint8_t> wait_received(std::size_t count, int timeout_ms) const;
    std::size_t bytes_sent() const { return sent_.load(); }
    bool hung_up() const { return hung_up_.load(); }

private:
    void run();
    void write_all(std::span<const uint8_t> bytes, bool paced);
    void close_terminal();
    int pacing_baud() const;

    std::unique_ptr<Instrument> instrument_;
    std::string link_path_;
    std::string slave_path_;
    std::string error_;
    std::atomic<int> baud_;
    const bool pace_input_;
    std::atomic<int> master_{-1};
    std::atomic<int> slave_{-1};  // kept open so the line survives the program closing it

    mutable std::mutex out_mutex_;  // one output at a time; guards the faults
    std::vector<uint8_t> noise_;
    std::multimap<std::size_t, std::vector<uint8_t>> noise_at_;  // by offset
    std::size_t instrument_bytes_ = 0;  // the instrument's own bytes so far
    bool corrupt_checksum_ = false;
    int stall_ms_ = 0;
    long long hang_up_budget_ = -1;  // bytes left before the hang-up, -1 = none

    mutable std::mutex in_mutex_;
    mutable std::condition_variable in_cv_;
    std::vector<uint8_t> received_;

    std::atomic<std::size_t> sent_{0};
    std::atomic<bool> hung_up_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The registry of instruments by name ("echo", and one per family).
std::unique_ptr<Instrument> make_instrument(std::string_view name);
std::vector<std::string> instrument_names();

}  // namespace zk::sim
