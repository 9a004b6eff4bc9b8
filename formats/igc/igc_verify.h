// The check of the program's own security record in an IGC file.
#pragma once

#include <string_view>

#include "formats/igc/igc_key.h"

namespace zk {

struct App;

enum class IgcSecurity { Passed, Failed, NoRecord };

// Checks text (which ends at its first zero byte, if any). A, B, I, HF and LX
// lines count; other H and L lines are skipped; anything else fails.
IgcSecurity igc_check_security(std::string_view text, const IgcKey& key);

// "&Verify IGC log from Zentrak": asks for a file and shows the result
// (caption "Security check").
void igc_verify(App& app);

}  // namespace zk
