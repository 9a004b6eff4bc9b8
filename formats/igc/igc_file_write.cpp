#include "formats/igc/igc_file_write.h"

#include <sys/stat.h>

#include <cerrno>

#include "formats/common/atomic_file.h"

namespace zk {

bool igc_file_exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

int igc_write_file(const std::string& path, std::string_view bytes, bool replace, IgcWriteFailure& failure) {
    failure = IgcWriteFailure{};
    if (!replace && igc_file_exists(path)) {  // a dangling link too
        failure = {IgcWriteStage::Open, EEXIST};
        return -1;
    }
    const FileResult result =
        write_file_atomically(path, bytes, replace ? ReplaceMode::Replace : ReplaceMode::CreateNew);
    if (result.ok()) return 0;
    // A name taken by another file or a folder counts as an opening failure.
    const bool at_open = result.stage == FileStage::Create || result.error == EEXIST || result.error == EISDIR;
    failure = {at_open ? IgcWriteStage::Open : IgcWriteStage::Write, result.error};
    return -1;
}

}  // namespace zk
