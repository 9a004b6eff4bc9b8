/*
 * Refuses the conversion jobs of the parser. It shows the job's missing-feature message, or a
 * general one when the job has none, and returns -1, so no KML file is written.
 */
#include "core/batch/conversions.h"

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/batch/batch_features.h"
#include "core/batch/command_line.h"

namespace zk {

int run_parser_conversion(App& app, const BatchRecord& record) {
    const std::string_view missing = missing_batch_feature(record.job);
    error_box(app, missing.empty() ? "Conversion is not available in this build" : missing, kParseCaption);
    return -1;
}

}  // namespace zk
