// The OpenAir reader: turns CTR text into CTR records.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ctr.h"

namespace zk::airspace {

inline constexpr std::string_view kParseCaption = "Parsing CTR buffer";

// Called for each DY record with the start line of the CTR it drops.
using DyNotice = std::function<void(int start_line)>;

// Parses the whole text (it ends at its end or at a NUL byte). Returns the
// number of CTRs opened, with the records in out; on failure returns -1,
// leaves out empty and puts the message (without caption) in message.
int parse_openair(std::string_view text, std::vector<Ctr>& out, std::string& message,
                  const DyNotice& dy_notice = {});

// One coordinate of a position ("DD.dd", "DD:MM.mm" or "DD:MM:SS.s", then a
// hemisphere letter). Returns the offset after the letter, or -1.
int parse_openair_coordinate(std::string_view text, bool latitude, double& degrees);

}  // namespace zk::airspace
