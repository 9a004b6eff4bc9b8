/*
 * Turns a failed open of a serial port into advice a user can act on. For a busy port,
 * find_port_holder tries three sources in turn under the roots it is given, and reports the first
 * holder it finds with its command name. The sources are flock() entries in the proc lock table
 * matched by device number and inode, then a UUCP lock file whose pid names a live process other
 * than this one, then the fd links of every process it may read. For a refused port,
 * port_denied_advice reads the device's owner, group and mode and picks one message. A read that
 * fails leads to the next source or to a plainer message; nothing here changes the system.
 */
#include "core/serial/port_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace zk {

namespace fs = std::filesystem;

namespace {

// Accepts only when the whole text is a number: "12" gives 12, but "12a" or "" gives false because
// from_chars stops short or fails. Base 16 is used for the device numbers of the lock table.
bool parse_int(std::string_view text, int& out, int base = 10) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
    return ec == std::errc() && ptr == end;
}

// Same whole-text rule as parse_int, for inode numbers that may not fit an int.
bool parse_u64(std::string_view text, std::uint64_t& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// The first line of <proc>/<pid>/comm. The name is empty when the file cannot be read, and
// port_busy_advice then shows the bare pid.
std::string process_name(const PortAccessRoots& roots, int pid) {
    std::ifstream in(roots.proc + "/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// A live process is one with a directory under the proc root. A pid of 0 or below, as left by an
// unreadable lock file, never counts.
bool process_alive(const PortAccessRoots& roots, int pid) {
    std::error_code ec;
    return pid > 0 && fs::is_directory(roots.proc + "/" + std::to_string(pid), ec);
}

PortHolder holder(const PortAccessRoots& roots, int pid) {
    return PortHolder{pid, process_name(roots, pid)};
}

// /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:05:123 0 EOF"; waiters
// ("1: -> FLOCK ...") hold nothing.
std::optional<PortHolder> lock_table_holder(const struct stat& st, const PortAccessRoots& roots) {
    std::ifstream in(roots.proc + "/locks");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string word; fields >> word;) {
            f.push_back(word);
        }
        // Fewer than six words is no lock line. A "->" second word marks a waiter, whose fields
        // are shifted by one and which holds nothing.
        if (f.size() < 6 || f[1] == "->") {
            continue;
        }
        int pid = 0;
        // With f[0]="1:" and f[1]="FLOCK", the owner's pid is the fifth word, f[4].
        if (!parse_int(f[4], pid) || pid <= 0) {
            continue;
        }
        const std::string& id = f[5];  // major:minor:inode, the first two in hex
        const std::size_t a = id.find(':');
        // When the first colon is missing, searching from npos also yields npos, so both misses
        // are rejected together below.
        const std::size_t b = id.find(':', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos || b == std::string::npos) {
            continue;
        }
        int major_no = 0;
        int minor_no = 0;
        std::uint64_t inode = 0;
        const std::string_view v(id);
        // For "00:05:123", a=2 and b=5: major "00" is 0 and minor "05" is 5 (both hex), and inode
        // "123" is read as decimal.
        if (!parse_int(v.substr(0, a), major_no, 16) || !parse_int(v.substr(a + 1, b - a - 1), minor_no, 16) ||
            !parse_u64(v.substr(b + 1), inode)) {
            continue;
        }
        // A match needs both parts of the stat'ed path's identity: the major and minor of its
        // st_dev, and its inode.
        if (static_cast<unsigned>(major_no) == ::major(st.st_dev) &&
            static_cast<unsigned>(minor_no) == ::minor(st.st_dev) && inode == st.st_ino) {
            return holder(roots, pid);
        }
    }
    return std::nullopt;
}

// A process with the device among its open descriptors; others' are visible
// only to root or to their owner.
std::optional<PortHolder> open_descriptor_holder(const fs::path& real, const PortAccessRoots& roots) {
    std::error_code ec;
    // Errors end the scan quietly. An unreadable proc root yields nothing, and a process that
    // vanishes or hides its fd folder just adds no match.
    for (fs::directory_iterator it(roots.proc, ec), end; !ec && it != end; it.increment(ec)) {
        int pid = 0;
        if (!parse_int(it->path().filename().string(), pid) || pid <= 0) {
            continue;
        }
        std::error_code fd_ec;
        for (fs::directory_iterator fd(it->path() / "fd", fd_ec), fd_end; !fd_ec && fd != fd_end;
             fd.increment(fd_ec)) {
            std::error_code link_ec;
            // Each fd entry is a link to the open file. Comparing it to the canonical path means a
            // by-id link or other alias of the port still matches the /dev node.
            const fs::path target = fs::read_symlink(fd->path(), link_ec);
            if (!link_ec && target == real) {
                return holder(roots, pid);
            }
        }
    }
    return std::nullopt;
}

std::string user_name(uid_t uid) {
    // getpwuid_r stores the record's strings in this buffer. A failure or an unknown uid gives an
    // empty name, which callers replace with "root" or "$USER".
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return {};
}

std::string group_name(gid_t gid) {
    // An unknown gid falls back to its number as text, so the advice always names something.
    std::vector<char> buffer(65536);
    group gr{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->gr_name;
    }
    return std::to_string(gid);
}

// Checks the groups this process actually runs with: the effective gid, then the supplementary
// list, whose size the first getgroups(0, nullptr) call returns.
bool in_process_groups(gid_t gid) {
    if (::getegid() == gid) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    // Only the first got entries are searched, since the second call may fill fewer than were
    // allocated.
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Membership as the group database has it, which a login picks up only when it starts.
bool in_group_database(const std::string& user, gid_t gid) {
    if (user.empty()) {
        return false;
    }
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return false;
    }
    if (found->pw_gid == gid) {
        return true;
    }
    // getgrouplist writes at most count ids. When it returns -1 it has set count to the number
    // needed, so the list is resized once and asked again.
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(user.c_str(), found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user.c_str(), found->pw_gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    // After success, count holds the ids actually written, which may be fewer than 64.
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

std::string mode_text(mode_t mode) {
    char text[8];
    // Permission and special bits as four octal digits: a character device with mode 020660 gives
    // "0660".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

std::optional<PortHolder> uucp_lock_holder(const std::string& device, const PortAccessRoots& roots) {
    std::error_code ec;
    // canonical follows a /dev/serial/by-id link to the real node, because lock files are named
    // after the node (LCK..ttyUSB0). When it fails, the given name is used as is.
    const fs::path real = fs::canonical(device, ec);
    const std::string name = (ec ? fs::path(device) : real).filename().string();
    if (name.empty()) {
        return std::nullopt;
    }
    std::ifstream in(roots.lock_dir + "/LCK.." + name, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int pid = 0;
    // A four-byte file is read as a raw 32-bit pid in host byte order. Any other size is read as
    // text such as "      1234\n", where >> skips leading blanks; a non-number leaves pid at 0.
    if (content.size() == sizeof(std::int32_t)) {
        std::int32_t binary = 0;  // the old binary form
        std::copy(content.begin(), content.end(), reinterpret_cast<char*>(&binary));
        pid = binary;
    } else {
        std::istringstream text(content);
        text >> pid;
    }
    // A file left by a dead process, or one naming this program itself, means no other holder.
    if (!process_alive(roots, pid) || pid == ::getpid()) {
        return std::nullopt;
    }
    return holder(roots, pid);
}

std::optional<PortHolder> find_port_holder(const std::string& device, const PortAccessRoots& roots) {
    struct stat st {};
    // The lock table needs the stat result. A device that cannot be stat'ed skips straight to the
    // lock file.
    if (::stat(device.c_str(), &st) == 0) {
        if (auto found = lock_table_holder(st, roots)) {
            return found;
        }
    }
    if (auto found = uucp_lock_holder(device, roots)) {
        return found;
    }
    std::error_code ec;
    // The descriptor scan walks every process, so it runs last and only when the path resolves.
    const fs::path real = fs::canonical(device, ec);
    if (!ec) {
        return open_descriptor_holder(real, roots);
    }
    return std::nullopt;
}

std::string port_denied_advice(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) {
        return "Permission denied on " + device + ".";
    }
    if (st.st_uid == ::getuid()) {  // the owner's bits alone count for the owner
        return "Permission denied on " + device + ": you own it, but its mode (" + mode_text(st.st_mode) +
               ") does not let its owner read and write it.";
    }
    const std::string owner = user_name(st.st_uid);
    // Group access needs both the read and write bits; mode 0640 counts as no group access.
    const bool group_may = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    const std::string udev_hint =
        ". A udev rule that gives the port to a group (usually \"dialout\") lets other users in.";
    if (!group_may) {
        return "Permission denied on " + device + ": only its owner (" + (owner.empty() ? "root" : owner) +
               ") may open it (mode " + mode_text(st.st_mode) + ")" + udev_hint;
    }
    if (st.st_gid == 0) {  // joining root's group is no advice to give
        return "Permission denied on " + device + ": only root may open it (group root, mode " +
               mode_text(st.st_mode) + ")" + udev_hint;
    }
    const std::string group = group_name(st.st_gid);
    const std::string me = user_name(::getuid());
    // Order matters. Already running with the group means the group is not the cause. A membership
    // in the database that is not yet in effect means a new login is needed. Only otherwise is
    // joining advised.
    if (in_process_groups(st.st_gid)) {
        return "Permission denied on " + device + " although you are in its group \"" + group + "\" (mode " +
               mode_text(st.st_mode) + ").";
    }
    if (in_group_database(me, st.st_gid)) {
        return "Permission denied on " + device + ": you are a member of the group \"" + group +
               "\" that owns the port, but this login started before you joined it. Log out and log in again.";
    }
    // For group "dialout" and user u this suggests sudo usermod -a -G dialout u. With no user
    // name, $USER is left for the shell to fill in.
    return "Permission denied on " + device + ": the port belongs to the group \"" + group +
           "\". Join it with \"sudo usermod -a -G " + group + " " + (me.empty() ? "$USER" : me) +
           "\", then log out and log in again.";
}

std::string port_busy_advice(const std::string& device, const PortAccessRoots& roots) {
    const std::optional<PortHolder> found = find_port_holder(device, roots);
    if (!found) {
        return "The port " + device + " is busy: another program has it open or locked.";
    }
    // Names the holder as "minicom (process 812)", or as "process 812" when its command name could
    // not be read.
    const std::string who = found->name.empty() ? "process " + std::to_string(found->pid)
                                                : found->name + " (process " + std::to_string(found->pid) + ")";
    return "The port " + device + " is busy: it is held by another program, " + who +
           ". Close that program and try again.";
}

}  // namespace zk
