#include "formats/igc/igc_file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace zk {

namespace {

// Closes the descriptor and removes the temporary file unless released.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    int open_beside(const std::string& target) {
        static std::atomic<unsigned> counter{0};
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = folder + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(counter.fetch_add(1));
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                path_ = candidate;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    int write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        if (::fsync(fd_) != 0) return errno;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return errno;
        return 0;
    }

    // A replaced file keeps its permission bits.
    void copy_mode_of(const std::string& existing) {
        struct stat st{};
        if (::stat(existing.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
    }

    const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    int fd_ = -1;
    std::string path_;
};

// Moves from to to without replacing an existing file. Returns 0 or an errno.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // File systems without the flag: a hard link also refuses an existing name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) return errno;
    if (igc_file_exists(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

bool igc_file_exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

int igc_write_file(const std::string& path, std::string_view bytes, bool replace, IgcWriteFailure& failure) {
    failure = IgcWriteFailure{};
    if (!replace && igc_file_exists(path)) {
        failure = {IgcWriteStage::Open, EEXIST};
        return -1;
    }
    TempFile temp;
    if (const int e = temp.open_beside(path); e != 0) {
        failure = {IgcWriteStage::Open, e};
        return -1;
    }
    if (replace) temp.copy_mode_of(path);
    if (const int e = temp.write_all(bytes); e != 0) {
        failure = {IgcWriteStage::Write, e};
        return -1;
    }
    const int e = replace ? (::rename(temp.path().c_str(), path.c_str()) == 0 ? 0 : errno)
                          : rename_no_replace(temp.path(), path);
    if (e != 0) {
        failure = {e == EEXIST || e == EISDIR ? IgcWriteStage::Open : IgcWriteStage::Write, e};
        return -1;
    }
    temp.release();
    return 0;
}

}  // namespace zk
