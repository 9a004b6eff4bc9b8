// Which device job a batch job starts: access function, protocol and parameter
// for each job kind and GPS type, and the refusals of impossible combinations.
#pragma once

#include <string_view>

#include "core/app/batch_record.h"

namespace zk {

struct JobTarget {
    int access = -1;  // -1: the job talks to no instrument
    int protocol = 0;
    int parameter = 0;
};

// The device job for record.job with record.gps and record.usb. Returns 0, or
// -1 with the refusal message in message (caption "Parsing command line").
int batch_job_target(const BatchRecord& record, JobTarget& target, std::string_view& message);

// GPS type by its upper-cased name; -1 when unknown.
int gps_type_from_name(std::string_view upper_name);
std::string_view gps_type_name(int gps);

}  // namespace zk
