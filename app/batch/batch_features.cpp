#include "app/batch/batch_features.h"

#include "core/app/batch_record.h"

namespace zk {

std::string_view missing_batch_feature(int job) {
    switch (job) {
    case kJobWriteCtr:
        return "CTR files are not available in this build";
    case kJobUserName:
        return "The Flymaster user name write is not available in this build";
    default:
        return {};
    }
}

}  // namespace zk
