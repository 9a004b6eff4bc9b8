#include "formats/igc/igc_batch.h"

namespace zk {

int igc_batch_save(App&, const IgcBatchSave&, std::span<const TrackPoint>) { return kIgcBatchFailed; }

}  // namespace zk
