#include "app/batch/batch_features.h"

#include "core/app/batch_record.h"

namespace zk {

// Every batch job's code is part of this build now; a job whose family or
// format is left out of a build names itself here.
std::string_view missing_batch_feature(int /*job*/) { return {}; }

}  // namespace zk
