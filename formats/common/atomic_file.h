// Writing a whole file so that a reader never sees it half written: the bytes
// go to a temporary file in the same folder, which replaces the target only
// after a complete write. A failed write leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zk {

// The one call of the writer that tests replace to simulate a full disk or a
// failing device. Defaults to ::write.
struct FileOps {
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
};
const FileOps& system_file_ops();

enum class ReplaceMode {
    CreateNew,  // fails with EEXIST when the target exists
    Replace,    // an existing target is replaced
};

enum class FileStage {
    Done,
    Create,  // the temporary file could not be made, or the target exists (CreateNew)
    Write,   // writing, flushing or renaming failed
};

struct FileResult {
    FileStage stage = FileStage::Done;
    int error = 0;  // errno of the failure
    bool ok() const { return stage == FileStage::Done; }
};

FileResult write_file_atomically(const std::string& path, std::string_view bytes, ReplaceMode mode,
                                 const FileOps& ops = system_file_ops());

// The largest file any reader takes: far above every real track, waypoint or
// logbook file, far below what would exhaust memory.
inline constexpr uint64_t kMaxReadFileSize = 512ULL * 1024 * 1024;

// Reads a whole regular file. Returns 0, or the errno of the failure: EISDIR
// for a folder, kErrorNotRegularFile (core/app/file_errors.h) for a FIFO, device or
// socket, kErrorFileTooLarge beyond kMaxReadFileSize. Never blocks on a FIFO.
int read_whole_file(const std::string& path, std::string& text);

// The folder of a path ("." for a bare name) and the name after the last '/'.
std::string folder_of(const std::string& path);

}  // namespace zk
