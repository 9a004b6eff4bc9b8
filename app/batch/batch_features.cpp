#include "app/batch/batch_features.h"

#include "core/app/batch_record.h"

namespace zk {

std::string_view missing_batch_feature(int job) {
    switch (job) {
    case kJobCompLog:
        return "Competition downloads are not available in this build";
    default:
        return {};
    }
}

}  // namespace zk
