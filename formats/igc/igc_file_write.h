// Writes a whole file atomically: the bytes go to a temporary file in the same
// folder, are flushed, and only then take the final name. A failure never
// leaves a truncated file behind and never touches an existing one.
#pragma once

#include <string>
#include <string_view>

namespace zk {

enum class IgcWriteStage { None, Open, Write };

struct IgcWriteFailure {
    IgcWriteStage stage = IgcWriteStage::None;
    int error_code = 0;  // errno
};

// replace: an existing file is replaced; otherwise it must not exist (EEXIST,
// reported as an Open failure). Returns 0, or -1 with failure filled in.
int igc_write_file(const std::string& path, std::string_view bytes, bool replace, IgcWriteFailure& failure);

bool igc_file_exists(const std::string& path);

}  // namespace zk
