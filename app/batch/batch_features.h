// Which batch jobs this build can carry out. A job whose reader, writer or
// protocol code is not part of the build is refused before anything starts,
// with a message that says so.
#pragma once

#include <string_view>

namespace zk {

// The refusal for job, or an empty text when the build can run it.
std::string_view missing_batch_feature(int job);

}  // namespace zk
