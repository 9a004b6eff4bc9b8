// The serial port layer: naming and resolving ports, opening a job's port with
// retries, line settings and speed changes, writing with time-outs.
//
// Reading is done with SerialReader (core/serial/serial_reader.h).
// Only the job's worker thread touches the port.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

struct App;
struct DeviceJob;
class Settings;

// An open serial device. Closes itself; move-only.
class SerialPort {
public:
    SerialPort() = default;
    explicit SerialPort(int fd) : fd_(fd) {}
    SerialPort(SerialPort&& other) noexcept : speed_(other.speed_), fd_(other.release()) {}
    SerialPort& operator=(SerialPort&& other) noexcept;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort() { close(); }

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();
    int release();  // gives up ownership, returns the descriptor

    int speed() const { return speed_; }  // the line speed last set, 0 when none
    void set_speed(int speed) { speed_ = speed; }

private:
    int speed_ = 0;
    int fd_ = -1;
};

inline constexpr int kSerialReadSliceMs = 50;        // one read waits at most this long
inline constexpr int kSerialConnectAttempts = 30;    // unless the batch TIMEOUT says otherwise
inline constexpr int kSerialRetryPauseMs = 1000;

// "COM%d" for 1-9, "\\.\COM%d" for 10 and above.
std::string com_port_name(int number);
// The number of a "COMn" or "\\.\COMn" name, 0 when the name is not of that form.
int com_port_number(std::string_view port_name);

// The ports of this machine: tty devices under /sys/class/tty that have a real
// device behind them, then the /dev/serial/by-id names, each once, in a stable
// order. Returns the device paths (empty when none).
std::vector<std::string> enumerate_serial_ports();
// The same, from other roots (for tests): sys_class_tty like "/sys/class/tty",
// by_id like "/dev/serial/by-id", dev_dir like "/dev".
std::vector<std::string> enumerate_serial_ports(const std::string& sys_class_tty,
                                                const std::string& by_id,
                                                const std::string& dev_dir);

// The device path a configured port name stands for. A path (starting with "/")
// is taken as it is; "COMn" is looked up in the PortMap setting
// ("COM1=/dev/ttyUSB0;COM2=/dev/ttyS0"), else it is the n-th entry of ports
// (1-based). Empty when nothing matches.
std::string resolve_port_name(std::string_view port_name, std::string_view port_map,
                              const std::vector<std::string>& ports);
// The same with the PortMap setting and enumerate_serial_ports().
std::string resolve_port_name(const Settings& settings, std::string_view port_name);

// Opens job.port_name with retries (attempts: the batch TIMEOUT when above 0,
// else 30; a pause of 1000 ms between attempts that an abort cuts short) and
// applies the line settings with the given speed and software flow control.
// Returns 0, or -1 after reporting ("Transfer aborted" as status, otherwise an
// error box captioned "Connecting to GPS on <port name>").
int serial_connect(DeviceJob& job, int speed, bool flow_control);

// Reconfigures the open port for a new speed (any speed, 128000 included);
// software flow control is on for protocols 4, 7, 10 and 11. Purges both
// directions and waits 200 ms. Returns 0, or -1 after an error box with the
// caption "Initialising COM port".
int serial_set_speed(DeviceJob& job, int speed);

// Writes all bytes within the write time-out (2 ms per byte, 3 ms at 4800 baud).
// The bytes go to the debug buffer as a hex dump. Returns 0, or -1 (not reported:
// the caller reports with its own numbered message).
int serial_write(DeviceJob& job, std::span<const uint8_t> bytes);
// The same for a text command; the debug buffer gets the text as it is.
int serial_write_text(DeviceJob& job, std::string_view text);

// Drops whatever waits in either direction.
void serial_purge(DeviceJob& job);

// The speed the open port is set to, -1 when it cannot be read (for tests and
// diagnostics).
int serial_current_speed(const SerialPort& port);

}  // namespace zk
