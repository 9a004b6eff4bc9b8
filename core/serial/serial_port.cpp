/*
 * Opens, configures and writes the serial port that a device job talks through. serial_connect
 * makes several attempts, each one resolving the COMn name again and opening the device
 * non-blocking. It takes an exclusive flock and checks for a UUCP lock, then sets raw 8N1 mode and
 * the speed, flushes, raises DTR and RTS, and leaves the descriptor in job.port. When every
 * attempt fails, the errno of the last open picks the advice shown to the user. serial_set_speed,
 * serial_write and serial_purge act on the port serial_connect left open, and writes wait in poll
 * against a deadline scaled to the byte count.
 */
#include "core/serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/jobs/device_job.h"
#include "core/jobs/dispatch.h"
#include "core/serial/port_access.h"
#include "core/serial/serial_speed.h"

namespace zk {

namespace {

constexpr int kSettleMs = 100;        // pause after opening and after configuring
constexpr int kSpeedChangeMs = 200;   // pause after a speed change
constexpr int kWriteFloorMs = 20;     // scheduling slack for very short writes
constexpr int kDeniedAttempts = 3;    // refused opens in a row before giving up
constexpr cc_t kXon = 0x11;
constexpr cc_t kXoff = 0x13;

// 8N1, raw, no hardware flow control, reads that return at once (the 50 ms
// slices come from poll), optional XON/XOFF.
int apply_line_settings(int fd, int speed, bool flow_control) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return -1;
    }
    ::cfmakeraw(&tio);
    // Clearing CSIZE, PARENB and CSTOPB before setting CS8 gives 8 data bits, no parity and one
    // stop bit. CLOCAL ignores carrier, and clearing HUPCL keeps the modem lines up when the port
    // is closed.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNBRK | BRKINT | PARMRK);
    if (flow_control) {
        tio.c_iflag |= IXON | IXOFF;
    }
    tio.c_cc[VSTART] = kXon;
    tio.c_cc[VSTOP] = kXoff;
    // VMIN and VTIME of 0 make read return at once with whatever is queued, possibly nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        return -1;
    }
    return set_line_speed(fd, speed);
}

// DTR and RTS on. Pseudo-terminals have no modem lines; that is not an error.
void raise_modem_lines(int fd) {
    int bits = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIS, &bits);
}

// Opens device for this job alone. A port another program holds (flock, or a
// UUCP lock file naming a live process) counts as busy: error is EBUSY then,
// else the errno of what failed.
int open_exclusive(const std::string& device, int& error) {
    error = 0;
    if (device.empty()) {
        error = ENOENT;
        return -1;
    }
    // O_NONBLOCK keeps open from waiting for carrier, and writes then rely on poll in write_all.
    // O_NOCTTY keeps the port from becoming the controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // EWOULDBLOCK from a non-blocking flock means another descriptor holds the lock. It is
    // reported as EBUSY, the same as a live UUCP lock file.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    } else if (::isatty(fd) == 0) {
        // Anything that is not a terminal is refused, since the termios calls that follow need a
        // tty.
        error = ENOTTY;
    } else if (uucp_lock_holder(device)) {
        error = EBUSY;
    }
    if (error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the user can do about the last failed open, on the lines after the message.
std::string open_failure_advice(const std::string& device, int error) {
    if (error == EACCES || error == EPERM) {
        return port_denied_advice(device);
    }
    if (error == EBUSY) {
        return port_busy_advice(device);
    }
    return {};
}

int connect_attempts(const App& app) {
    // A batch record with a positive timeout sets the number of attempts, each one followed by a
    // pause of kSerialRetryPauseMs.
    if (app.batch && app.batch->timeout > 0) {
        return app.batch->timeout;
    }
    return kSerialConnectAttempts;
}

int write_all(int fd, std::span<const uint8_t> bytes, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // EAGAIN means the output queue is full, and a zero-byte write is treated the same way:
        // both wait in poll for room until the deadline.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return -1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        // An interrupted poll just goes round the loop again. POLLERR, POLLHUP or POLLNVAL means
        // the port is gone.
        if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
            return -1;
        }
        if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return -1;
        }
    }
    return 0;
}

int write_timeout_ms(const SerialPort& port, std::size_t count) {
    // Allows 2 ms per byte, or 3 ms at 4800, with a 20 ms floor: 100 bytes at 9600 get 200 ms and
    // 5 bytes get 20 ms. The 2^30 cap keeps the result within int.
    const int per_byte = port.speed() == 4800 ? 3 : 2;
    const long long total = static_cast<long long>(count) * per_byte;
    return static_cast<int>(std::min<long long>(std::max<long long>(total, kWriteFloorMs), 1 << 30));
}

}  // namespace

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        // close() first releases this object's own descriptor. release() sets other's fd to -1, so
        // other no longer owns the moved descriptor.
        close();
        speed_ = other.speed_;
        fd_ = other.release();
    }
    return *this;
}

void SerialPort::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // speed_ is reset even when the port was already closed, so speed() reads 0 for any closed
    // port.
    speed_ = 0;
}

// Hands the descriptor to the caller without closing it; speed_ is left as it was.
int SerialPort::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

std::string com_port_name(int number) {
    // Names from 10 up carry the device prefix and print as \\.\COM10. com_port_number strips that
    // prefix again.
    return (number < 10 ? "COM" : "\\\\.\\COM") + std::to_string(number);
}

int com_port_number(std::string_view name) {
    constexpr std::string_view kDevicePrefix = "\\\\.\\";
    if (name.starts_with(kDevicePrefix)) {
        name.remove_prefix(kDevicePrefix.size());
    }
    // Accepts only "COM" or "com" followed by at least one digit. Mixed case such as "Com1" gives
    // 0, as does any non-digit.
    if (name.size() < 4 || (name.substr(0, 3) != "COM" && name.substr(0, 3) != "com")) {
        return 0;
    }
    int number = 0;
    for (const char c : name.substr(3)) {
        // A number already past 100000 that is followed by more digits gives 0, which keeps the
        // value within int.
        if (c < '0' || c > '9' || number > 100000) {
            return 0;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

int serial_connect(DeviceJob& job, int speed, bool flow_control) {
    App& app = *job.app;
    const int attempts = connect_attempts(app);
    std::string failure = "Could not open serial port (sure it's the right one ?)";
    std::string device;
    int error = 0;
    int denied_in_a_row = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // The abort is checked before each attempt, so the user can stop the retries during the
        // pauses.
        if (job.aborted()) {
            report_status(job, "Transfer aborted");
            return -1;
        }
        // The name is resolved again on each attempt, so a port plugged in during the retries is
        // found.
        device = resolve_port_name(app.settings, job.port_name);
        const int fd = open_exclusive(device, error);
        if (fd < 0) {
            // Waiting does not grant a permission; a few attempts cover udev
            // still setting up a port that was just plugged in.
            denied_in_a_row = (error == EACCES || error == EPERM) ? denied_in_a_row + 1 : 0;
            if (denied_in_a_row >= kDeniedAttempts) {
                break;
            }
            // The countdown shows the attempts left: 10, 9, … for ten attempts.
            report_status(job, "Connecting to GPS (%)", {attempts - attempt});
            job.sleep_ms(kSerialRetryPauseMs);
            continue;
        }
        job.port = SerialPort(fd);
        // From here job.port owns the descriptor, so the failure path below closes it through
        // job.port. The pause comes before the port is configured.
        job.sleep_ms(kSettleMs);
        // The flush drops anything queued before the new line settings took effect.
        if (apply_line_settings(fd, speed, flow_control) != 0 || ::tcflush(fd, TCIOFLUSH) != 0) {
            job.port.close();
            failure = "Error while initialising port";
            break;
        }
        job.port.set_speed(speed);
        raise_modem_lines(fd);
        job.sleep_ms(kSettleMs);
        return 0;
    }
    // A job aborted during the last pause still reports the abort rather than a failure.
    if (job.aborted()) {
        report_status(job, "Transfer aborted");
        return -1;
    }
    const std::string caption = "Connecting to GPS on " + job.port_name;
    // The advice uses the device and errno of the last attempt. It goes to an explained error box
    // only when there is advice and the job has no remote; otherwise report_error gets the plain
    // message.
    if (const std::string advice = open_failure_advice(device, error); !advice.empty() && job.remote == nullptr) {
        error_box_explained(app, failure, caption, advice);
        return -1;
    }
    report_error(job, failure, caption);
    return -1;
}

int serial_set_speed(DeviceJob& job, int speed) {
    constexpr std::string_view kCaption = "Initialising COM port";
    const int fd = job.port.fd();
    termios probe{};
    if (fd < 0 || ::tcgetattr(fd, &probe) != 0) {
        report_error(job, "Error getting COM port state", kCaption);
        return -1;
    }
    const int p = job.protocol;
    // These four protocols get XON/XOFF flow control; every other protocol has it cleared.
    const bool flow_control = p == kProtocolFlytec || p == kProtocolXcTrainer ||
                              p == kProtocolXcTrainerMxp || p == kProtocolFlytecAllTracks;
    if (apply_line_settings(fd, speed, flow_control) != 0) {
        report_error(job, "Error setting COM port state", kCaption);
        return -1;
    }
    job.port.set_speed(speed);
    if (::tcflush(fd, TCIOFLUSH) != 0) {
        report_error(job, "Error purging COM port buffers", kCaption);
        return -1;
    }
    // Waits kSpeedChangeMs after the flush before the caller goes on.
    job.sleep_ms(kSpeedChangeMs);
    return 0;
}

int serial_write(DeviceJob& job, std::span<const uint8_t> bytes) {
    // Every write is logged to the debug text first, even when the port is closed and -1 is
    // returned.
    job.app->debug.append_hex(bytes);
    if (!job.port.is_open()) {
        return -1;
    }
    return write_all(job.port.fd(), bytes, write_timeout_ms(job.port, bytes.size()));
}

int serial_write_text(DeviceJob& job, std::string_view text) {
    job.app->debug.append_text(text);
    if (!job.port.is_open()) {
        return -1;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return write_all(job.port.fd(), bytes, write_timeout_ms(job.port, bytes.size()));
}

void serial_purge(DeviceJob& job) {
    if (job.port.is_open()) {
        ::tcflush(job.port.fd(), TCIOFLUSH);
    }
}

int serial_current_speed(const SerialPort& port) {
    // Returns -1 for a closed port; otherwise the speed read back from the line.
    return port.is_open() ? get_line_speed(port.fd()) : -1;
}

}  // namespace zk
