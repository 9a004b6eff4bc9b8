/*
 * Writes files so that a reader sees either the old content or the complete new content. The bytes
 * go to a hidden temporary file in the target's folder, are synced, and then the file is renamed
 * into place. In create-new mode it is linked or renamed without replacing, so an existing file is
 * never overwritten. Descriptor and TemporaryName close and remove on every early return.
 * read_whole_file reads regular files only, up to a size limit, and new_file_mode uses it for
 * /proc.
 */
#include "formats/common/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/app/file_errors.h"

namespace zk {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    // The descriptor is set to -1 after closing, so the destructor does not close it again; the
    // return value lets a caller check for a close error.
    int close() {
        const int r = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryName {
public:
    explicit TemporaryName(std::string path) : path_(std::move(path)) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    // In create-new mode keep() is never called. After a successful link(), this removes the
    // temporary second name and leaves only path.
    ~TemporaryName() {
        if (!kept_) ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

ssize_t plain_write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

// The new file gets the permissions of an ordinary new file: 0666 minus the
// process's umask, read from /proc (umask() itself would change it).
mode_t new_file_mode() {
    // A umask of 0022 gives 0644; 0644 is also used when the umask cannot be read.
    std::string status;
    if (read_whole_file("/proc/self/status", status) == 0) {
        const std::size_t at = status.find("Umask:");
        if (at != std::string::npos) {
            const unsigned long mask = std::strtoul(status.c_str() + at + 6, nullptr, 8);
            return static_cast<mode_t>(0666 & ~mask);
        }
    }
    return 0644;
}

// Moves the finished temporary file to path unless path exists.
int place_new_file(const std::string& temporary, const std::string& path) {
    // link fails with EEXIST when path exists, and that error is returned as it stands.
    if (::link(temporary.c_str(), path.c_str()) == 0) {
        return 0;
    }
    // Only these errors mean the file system has no hard links and justify trying other ways.
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS) {
        return errno;
    }
    // File systems without hard links.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    struct stat st{};
    // The last fallback refuses when path exists, then does a plain rename.
    if (::stat(path.c_str(), &st) == 0) {
        return EEXIST;
    }
    return ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

const FileOps& system_file_ops() {
    static const FileOps ops{plain_write};
    return ops;
}

// "a/b" gives "a", "b" gives "." and "/b" gives "/".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

FileResult write_file_atomically(const std::string& path, std::string_view bytes, ReplaceMode mode,
                                 const FileOps& ops) {
    struct stat existing{};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (mode == ReplaceMode::CreateNew && exists) {
        return {FileStage::Create, EEXIST};
    }
    // The temporary file sits in the target's folder, so the final rename stays within one file
    // system.
    std::string pattern = folder_of(path) + "/.zk-write-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    Descriptor file(::mkostemp(name.data(), O_CLOEXEC));
    if (file.get() < 0) {
        return {FileStage::Create, errno};
    }
    TemporaryName temporary(name.data());
    // Keep the old file's permissions; a new file gets the usual ones.
    ::fchmod(file.get(), exists ? (existing.st_mode & 07777) : new_file_mode());

    // A caller can supply its own write function; without one, plain ::write is used.
    const auto& write = ops.write ? ops.write : system_file_ops().write;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 is reported as ENOSPC so the loop cannot spin.
            return {FileStage::Write, n < 0 ? errno : ENOSPC};
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is synced and the file closed before the rename, so the new name never points at
    // unwritten data.
    if (::fsync(file.get()) != 0 || file.close() != 0) {
        return {FileStage::Write, errno};
    }
    if (mode == ReplaceMode::CreateNew) {
        // A file created meanwhile under the same name is never replaced.
        if (const int error = place_new_file(temporary.path(), path); error != 0) {
            // An existing target is reported at the Create stage, other errors at the Write stage.
            return {error == EEXIST ? FileStage::Create : FileStage::Write, error};
        }
        return {};
    }
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
        return {FileStage::Write, errno};
    }
    // After the rename the temporary name no longer exists, so the guard must not unlink it.
    temporary.keep();
    return {};
}

int read_whole_file(const std::string& path, std::string& text) {
    text.clear();
    // Non-blocking, so that opening a FIFO without a writer returns at once;
    // only regular files are read, and never more than kMaxReadFileSize.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        return errno;
    }
    struct stat st{};
    if (::fstat(file.get(), &st) != 0) {
        return errno;
    }
    // The descriptor is closed on every return path.
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return kErrorNotRegularFile;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxReadFileSize) return kErrorFileTooLarge;
    const int flags = ::fcntl(file.get(), F_GETFL);
    // Blocking mode is restored once the file is known to be regular.
    if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    try {
        // Sized from the file; files of /proc report 0 and are read to their end.
        text.resize(static_cast<std::size_t>(st.st_size) + 4096);
        std::size_t done = 0;
        while (true) {
            // The buffer doubles when full, and reading stops with kErrorFileTooLarge once it has
            // passed the limit.
            if (done == text.size()) {
                if (done > kMaxReadFileSize) {
                    text.clear();
                    return kErrorFileTooLarge;
                }
                text.resize(text.size() * 2);
            }
            const ssize_t n = ::read(file.get(), text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int error = errno;
                text.clear();
                return error;
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done > kMaxReadFileSize) {
            text.clear();
            return kErrorFileTooLarge;
        }
        text.resize(done);
    } catch (const std::bad_alloc&) {
        text.clear();
        return ENOMEM;
    }
    return 0;
}

}  // namespace zk
