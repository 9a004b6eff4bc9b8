// A port that exists but may not be opened says why: the group that grants it,
// or the program that holds it. Real pseudo-terminals, real permissions and
// locks held by another process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/jobs/device_job.h"
#include "core/serial/port_access.h"
#include "core/serial/port_choice.h"
#include "core/serial/serial_port.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// These are the usual uid and gid of nobody and nogroup on Debian-like systems.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// A pseudo-terminal whose slave side plays the serial port.
struct Pty {
    Pty() {
        char name[256] = {};
        // openpty writes the slave's path into name. On failure path stays empty, and each test
        // asserts that it is not.
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
        }
    }
    ~Pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // The master stays open so the pseudo-terminal persists, while closing the slave leaves the
    // test itself not holding the port.
    void close_slave() {
        if (slave >= 0) ::close(slave);
        slave = -1;
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

// Another program: a child process with its own name that opens the port,
// optionally locks it, tells the parent, and waits to be killed.
class Holder {
public:
    Holder(const std::string& device, bool lock) {
        int ready[2];
        // The pipe makes the parent wait until the child has opened, and optionally locked, the
        // device before the test goes on.
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::prctl(PR_SET_NAME, "zk-holder");
            const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
            // LOCK_NB keeps the child from blocking on a lock. Any failure sends '0', which makes
            // ready() false.
            const char ok = (fd >= 0 && (!lock || ::flock(fd, LOCK_EX | LOCK_NB) == 0)) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            // The child never returns into the test framework; it keeps its descriptor until the
            // destructor kills it.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char ok = '0';
        // The read blocks until the child reports. ready needs both a successful fork and a '1'.
        ready_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }
    ~Holder() {
        // Reaping after SIGKILL releases the child's descriptor and lock before the checks that
        // follow the Holder's scope.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The error box of a connect to device with the given number of attempts.
std::string connect_failure(const std::string& device, int attempts, int* status_count = nullptr) {
    // ScriptedUi records status lines and message boxes instead of showing them, and the test
    // reads them afterwards.
    ScriptedUi ui;
    App app{ui};
    app.batch.emplace();
    // The batch timeout carries the number of connect attempts.
    app.batch->timeout = attempts;
    DeviceJob job;
    job.app = &app;
    job.port_name = device;
    if (serial_connect(job, 9600, false) == 0) {
        return "opened";
    }
    if (status_count != nullptr) {
        *status_count = static_cast<int>(ui.statuses.size());
    }
    // Only the last box is reported, as caption|text, or an empty string if no box was shown.
    return ui.boxes.empty() ? "" : ui.boxes.back().caption + "|" + ui.boxes.back().text;
}

// Runs connect_failure as the user nobody in a child process (the test runs as
// root) and hands back what it reported.
std::string connect_failure_as_nobody(const std::string& device, int attempts, int* status_count) {
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        std::string said;
        // Supplementary groups and the gid are dropped before the uid, because after setuid the
        // process can no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) {
            said = "could not become nobody";
        } else {
            int count = 0;
            const std::string text = connect_failure(device, attempts, &count);
            // The status count goes first and the newline marks where the box text begins, so the
            // parent can split the two.
            said = std::to_string(count) + "\n" + text;
        }
        (void)!::write(out[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buffer[512];
    // The parent closed its write end, so the read loop ends at EOF once the child exits.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    const std::size_t nl = said.find('\n');
    // No newline means the child could not drop privileges, so that message is returned and
    // status_count is left unchanged.
    if (nl == std::string::npos) return said;
    *status_count = std::stoi(said.substr(0, nl));
    return said.substr(nl + 1);
}

std::string group_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "?";
    const group* g = ::getgrgid(st.st_gid);
    // Falls back to the numeric gid when the group has no name entry.
    return g != nullptr ? g->gr_name : std::to_string(st.st_gid);
}

TEST(PortAccess, DeniedPortNamesTheGroupThatGrantsIt) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    pty.close_slave();
    const bool root = ::geteuid() == 0;
    // As root the port is root's and the connect runs as nobody; otherwise
    // the port is ours and our own mode shuts us out.
    struct Case {
        mode_t mode;
        const char* expected;
    };
    const std::vector<Case> cases = root ? std::vector<Case>{{0660, "belongs to the group"}, {0600, "only its owner (root)"}}
                                         : std::vector<Case>{{0060, "you own it, but its mode (0060)"}};
    if (root) {
        // The group a serial port has on Debian.
        const group* dialout = ::getgrnam("dialout");
        // If there is no dialout entry, a fixed numeric gid is used instead.
        ASSERT_EQ(::chown(pty.path.c_str(), 0, dialout != nullptr ? dialout->gr_gid : 20), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::chmod(pty.path.c_str(), c.mode), 0);
        int statuses = -1;
        const std::string said = root ? connect_failure_as_nobody(pty.path, 10, &statuses)
                                      : connect_failure(pty.path, 10, &statuses);
        EXPECT_NE(said.find("Connecting to GPS on " + pty.path + "|"), std::string::npos) << said;
        EXPECT_NE(said.find("Could not open serial port (sure it's the right one ?)\nPermission denied on " +
                            pty.path),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(c.expected), std::string::npos) << said;
        EXPECT_EQ(statuses, 2) << "a refused port is given up after three attempts, not ten";
        // Only when the group may read the port do the group name and the usermod advice appear.
        if (root && (c.mode & S_IRGRP) != 0) {
            const std::string group = group_of(pty.path);
            EXPECT_NE(said.find("\"" + group + "\""), std::string::npos) << said;
            EXPECT_NE(said.find("sudo usermod -a -G " + group + " "), std::string::npos) << said;
        }
    }
}

TEST(PortAccess, PortLockedByAnotherProgramNamesIt) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    pty.close_slave();
    // The holder locks the port, so the open fails as busy rather than as denied.
    Holder holder(pty.path, true);
    ASSERT_TRUE(holder.ready());
    int statuses = 0;
    const std::string said = connect_failure(pty.path, 2, &statuses);
    EXPECT_EQ(statuses, 2) << "a busy port is retried";
    EXPECT_NE(said.find("Could not open serial port (sure it's the right one ?)\nThe port " + pty.path +
                        " is busy"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("zk-holder (process " + std::to_string(holder.pid()) + ")"), std::string::npos) << said;
}

TEST(PortAccess, HolderFoundByOpenDescriptorAndByLockFile) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    pty.close_slave();
    char dir_template[] = "/tmp/zk-locks-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const fs::path dir = dir_template;
    PortAccessRoots roots;
    // Redirecting lock_dir to a fresh temporary folder keeps the test away from the system lock
    // folder.
    roots.lock_dir = dir.string();
    {
        // Open, not locked: found among its descriptors.
        Holder holder(pty.path, false);
        ASSERT_TRUE(holder.ready());
        const auto found = find_port_holder(pty.path, roots);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->pid, holder.pid());
        EXPECT_EQ(found->name, "zk-holder");
        EXPECT_NE(port_busy_advice(pty.path, roots).find("zk-holder (process "), std::string::npos);
    }
    // With the holder killed, no holder is found and the advice falls back to the generic text.
    EXPECT_FALSE(find_port_holder(pty.path, roots).has_value());
    EXPECT_EQ(port_busy_advice(pty.path, roots),
              "The port " + pty.path + " is busy: another program has it open or locked.");

    // A UUCP lock file: honoured while its process lives, stale ones ignored.
    const fs::path lock = dir / ("LCK.." + fs::path(pty.path).filename().string());
    {
        // The holder on /dev/null only supplies a live, named process whose pid is written into
        // the lock file.
        Holder other("/dev/null", false);
        ASSERT_TRUE(other.ready());
        std::ofstream(lock) << "      " << other.pid() << "\n";
        const auto found = uucp_lock_holder(pty.path, roots);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->pid, other.pid());
        EXPECT_EQ(found->name, "zk-holder");
    }
    // The pid is now dead, so the lock file counts as stale.
    EXPECT_FALSE(uucp_lock_holder(pty.path, roots).has_value()) << "the process that wrote it is gone";
    fs::remove_all(dir);
}

// A fake sysfs: /sys/class/tty/ttyUSB0/device points into a USB device folder
// two levels below the one that carries the product text.
TEST(PortAccess, UsbProductTextOfByIdNamesAndDevices) {
    char dir_template[] = "/tmp/zk-sysfs-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const fs::path root = dir_template;
    // The product file sits in the USB device folder, two levels above the tty folder that the
    // device link resolves to.
    const fs::path usb = root / "sys/devices/pci0000:00/usb1/1-2";
    fs::create_directories(usb / "1-2:1.0/ttyUSB0");
    std::ofstream(usb / "product") << "FT232R USB UART\n";
    fs::create_directories(root / "sys/class/tty/ttyS0");
    fs::create_directories(root / "sys/class/tty/ttyUSB0");
    fs::create_directory_symlink(usb / "1-2:1.0/ttyUSB0", root / "sys/class/tty/ttyUSB0/device");
    fs::create_directories(root / "dev/serial/by-id");
    std::ofstream(root / "dev/ttyUSB0");
    std::ofstream(root / "dev/ttyS0");
    const fs::path by_id = root / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X1-if00-port0";
    // The relative target resolves to dev/ttyUSB0 under the fake root, so the by-id name and the
    // direct path should give the same product.
    fs::create_symlink("../../ttyUSB0", by_id);
    const std::string tty_dir = (root / "sys/class/tty").string();

    EXPECT_EQ(usb_product_text(by_id.string(), tty_dir), "FT232R USB UART");
    EXPECT_EQ(usb_product_text((root / "dev/ttyUSB0").string(), tty_dir), "FT232R USB UART");
    // ttyS0 has a class folder but no device link, so it has no product text.
    EXPECT_EQ(usb_product_text((root / "dev/ttyS0").string(), tty_dir), "") << "no device behind it";
    EXPECT_EQ(usb_product_text((root / "dev/missing").string(), tty_dir), "");

    PortChoiceList list = port_choice_list({(root / "dev/ttyS0").string(), by_id.string()}, "COM1");
    describe_port_choices(list, tty_dir);
    ASSERT_EQ(list.entries.size(), 2U);
    // The entries keep the order in which the paths were given.
    EXPECT_EQ(list.entries[0].description, "");
    EXPECT_EQ(list.entries[1].description, "FT232R USB UART");
    fs::remove_all(root);
}

}  // namespace
}  // namespace zk
